#include "recording/flash/MATRIX.h"

#include "mem/MemoryAtomList.h"
#include "recording/flash/SwfBitset.h"

#include <cmath>

namespace flash {
namespace {

std::int32_t fixed16(float value)
{
  const double scaled = std::floor(static_cast<double>(value) * 65536.0);
  if (!(scaled >= -2147483648.0)) return INT32_MIN;
  if (scaled > 2147483647.0) return INT32_MAX;
  return static_cast<std::int32_t>(scaled);
}

void pushPair(SwfBitset& bits, std::int32_t a, std::int32_t b)
{
  const int n = SwfBitset::SignedWidth({a, b});
  bits.PushBits(static_cast<std::uint32_t>(n), 5);
  bits.PushBits(static_cast<std::uint32_t>(a), n);
  bits.PushBits(static_cast<std::uint32_t>(b), n);
}

}  // namespace

void MATRIX::serialize(hx::mem::MemoryAtomList& list) const
{
  SwfBitset bits;
  bits.PushBits(hasScale ? 1 : 0, 1);
  if (hasScale) pushPair(bits, fixed16(scaleX), fixed16(scaleY));
  bits.PushBits(hasRotate ? 1 : 0, 1);
  if (hasRotate) pushPair(bits, fixed16(rotateSkew0), fixed16(rotateSkew1));
  if (hasTranslate)
    pushPair(bits, translateX, translateY);
  else
    bits.PushBits(0, 5);
  list.push_back(bits.bytes().data(), static_cast<unsigned>(bits.bytes().size()));
}

}  // namespace flash
