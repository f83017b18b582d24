// Base64 and checksums of hx::mem::MemoryAtomList, slice by slice.
#include "Crc16.h"
#include "Crc32.h"
#include "mem/Base64.h"
#include "mem/MemoryAtomList.h"

namespace hx::mem {
namespace {

constexpr int kLineLength = 72;

}  // namespace

void MemoryAtomList::base64(MemoryAtomList& out, const MemoryAtomList& in)
{
  if (in.mSize == 0) return;
  if (&out == &in) {
    const MemoryAtomList view(in);
    return base64(out, view);
  }
  Base64 coder;
  char text[Base64::estimate_encoded_size(kMemoryBlockSize, kLineLength)];
  for (const MemoryAtom* a = in.mFirst.get(); a; a = a->mNext.get()) {
    if (a->mLength == 0) continue;
    const int n = coder.encode_block(reinterpret_cast<const char*>(a->mData), static_cast<int>(a->mLength), text, kLineLength);
    out.push_back(text, static_cast<unsigned>(n));
  }
  const int n = coder.encode_blockend(text);
  out.push_back(text, static_cast<unsigned>(n));
}

void MemoryAtomList::base64()
{
  MemoryAtomList encoded;
  base64(encoded, *this);
  pop_front(mSize);
  push_back(encoded);
}

void MemoryAtomList::unbase64(MemoryAtomList& out, const MemoryAtomList& in)
{
  if (&out == &in) {
    const MemoryAtomList view(in);
    return unbase64(out, view);
  }
  Base64 coder;
  char bytes[kMemoryBlockSize * 3 / 4 + 2];
  for (const MemoryAtom* a = in.mFirst.get(); a; a = a->mNext.get()) {
    if (a->mLength == 0) continue;
    const int n = coder.decode_block(reinterpret_cast<const char*>(a->mData), static_cast<int>(a->mLength), bytes);
    out.push_back(bytes, static_cast<unsigned>(n));
  }
}

void MemoryAtomList::unbase64()
{
  MemoryAtomList decoded;
  unbase64(decoded, *this);
  pop_front(mSize);
  push_back(decoded);
}

void MemoryAtomList::crc16(hx::Crc16& crc) const
{
  for (const MemoryAtom* a = mFirst.get(); a; a = a->mNext.get())
    if (a->mLength) crc.crc16_update(a->mData, a->mLength);
}

void MemoryAtomList::crc32(hx::Crc32& crc) const
{
  for (const MemoryAtom* a = mFirst.get(); a; a = a->mNext.get())
    if (a->mLength) crc.crc32_update(a->mData, a->mLength);
}

std::uint16_t MemoryAtomList::crc16() const
{
  hx::Crc16 crc;
  crc16(crc);
  return crc.value();
}

std::uint32_t MemoryAtomList::crc32() const
{
  hx::Crc32 crc;
  crc32(crc);
  return crc.value();
}

}  // namespace hx::mem
