#include "graphic/RectlistFormat.h"

#include "graphic/WrapArithmetic.h"
#include "mem/MemoryAtomList.h"

#include <algorithm>

namespace hx {
namespace {

constexpr std::size_t kGroupRects = 12;
constexpr unsigned kMoreFollows = 13;
constexpr std::uint16_t kFirstContinuedHead = 0xD000;
constexpr std::int64_t kMaxDelta = 31;
constexpr std::int64_t kMaxHeight = 15;
constexpr std::uint16_t kRefused = 0xFFFF;

std::int64_t distance(std::int32_t a, std::int32_t b) { return static_cast<std::int64_t>(a) - b; }

std::int32_t signExtend6(unsigned v) { return static_cast<std::int32_t>(v & 0x3F) - ((v & 0x20) ? 64 : 0); }

std::int32_t low16(std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

void putWord(unsigned char*& p, std::uint16_t w)
{
  *p++ = static_cast<unsigned char>(w);
  *p++ = static_cast<unsigned char>(w >> 8);
}

bool takeWords(mem::MemoryAtomList& in, std::uint16_t* words, unsigned count)
{
  unsigned char bytes[8];
  if (in.size() < count * 2) return false;
  in.pop_front(bytes, count * 2);
  for (unsigned i = 0; i < count; ++i) words[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return true;
}

}  // namespace

std::uint16_t RectlistFormat::EncodeDeltaRect(const Rect& previous, const Rect& rect)
{
  if (rect.top != previous.bottom) return kRefused;
  const bool horizontallyEmpty = rect.left >= rect.right;
  const std::int64_t grow = distance(rect.bottom, previous.bottom);
  if (!horizontallyEmpty && grow > kMaxHeight) return kRefused;
  const std::int64_t dL = distance(previous.left, rect.left);
  const std::int64_t dR = distance(previous.right, rect.right);
  if (dL < -kMaxDelta || dL > kMaxDelta || dR < -kMaxDelta || dR > kMaxDelta) return kRefused;
  const unsigned h = !horizontallyEmpty && grow > 0 ? static_cast<unsigned>(grow) : 0;
  return static_cast<std::uint16_t>((h << 12) | ((static_cast<unsigned>(dL) & 0x3F) << 6) | (static_cast<unsigned>(dR) & 0x3F));
}

Rect RectlistFormat::DecodeDeltaRect(const Rect& previous, std::uint16_t word)
{
  const auto h = static_cast<std::int32_t>(word >> 12);
  return Rect(wrapSub(previous.left, signExtend6(word >> 6)), previous.bottom,
              wrapSub(previous.right, signExtend6(word)), wrapAdd(previous.bottom, h));
}

void RectlistFormat::serialize(const Rect* rects, std::size_t count, mem::MemoryAtomList& out)
{
  Rect previous;
  std::size_t next = 0;
  do {
    const std::size_t n = std::min(count - next, kGroupRects);
    unsigned char block[2 + kGroupRects * 8];
    unsigned char* p = block + 2;
    unsigned mask = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Rect& r = rects[next + i];
      mask <<= 1;
      const std::uint16_t word = EncodeDeltaRect(previous, r);
      if (word != kRefused) {
        putWord(p, word);
        mask |= 1;
        previous = DecodeDeltaRect(previous, word);
      } else {
        for (std::int32_t v : {r.left, r.top, r.right, r.bottom}) putWord(p, static_cast<std::uint16_t>(v));
        previous = Rect(low16(r.left), low16(r.top), low16(r.right), low16(r.bottom));
      }
    }
    next += n;
    const unsigned head = ((next < count ? kMoreFollows : static_cast<unsigned>(n)) << 12) | mask;
    unsigned char* h = block;
    putWord(h, static_cast<std::uint16_t>(head));
    out.push_back(block, static_cast<unsigned>(p - block));
  } while (next < count);
}

bool RectlistFormat::deserialize(mem::MemoryAtomList& in, std::vector<Rect>& out)
{
  Rect previous;
  while (true) {
    std::uint16_t head;
    if (!takeWords(in, &head, 1)) return false;
    const bool more = head >= kFirstContinuedHead;
    const unsigned n = more ? static_cast<unsigned>(kGroupRects) : head >> 12;
    out.reserve(out.size() + n);
    for (unsigned i = 0; i < n; ++i) {
      std::uint16_t words[4];
      if ((head >> (n - 1 - i)) & 1) {
        if (!takeWords(in, words, 1)) return false;
        previous = DecodeDeltaRect(previous, words[0]);
      } else {
        if (!takeWords(in, words, 4)) return false;
        previous = Rect(static_cast<std::int16_t>(words[0]), static_cast<std::int16_t>(words[1]),
                        static_cast<std::int16_t>(words[2]), static_cast<std::int16_t>(words[3]));
      }
      out.push_back(previous);
    }
    if (!more) return true;
  }
}

}  // namespace hx
