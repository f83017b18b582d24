#pragma once
// flash::SwfBitset: the bit-packed records of the SWF format are built in
// it, most significant bit of each byte first; the unused low bits of the
// last byte stay zero. flash::RECT is one encoded RECT record. Plain values;
// one thread at a time.
#include <cstdint>
#include <vector>

namespace hx {
class Rect;
}

namespace flash {

class SwfBitset {
public:
  // Adds the low n bits of value, most significant first; nothing for n <= 0
  // (n above 32 is taken as 32).
  void PushBits(std::uint32_t value, int n);

  std::uint32_t bitCount() const { return mBitCount; }
  const std::vector<std::uint8_t>& bytes() const { return mBytes; }

  // The smallest width, at least 1, in which every value fits as a signed
  // two's-complement number; at most 31, what the 5-bit width field holds.
  static int SignedWidth(std::initializer_list<std::int32_t> values);

private:
  std::uint32_t mBitCount = 0;
  std::vector<std::uint8_t> mBytes;
};

// The RECT record: NBits (5 bits), then Xmin = left, Xmax = right,
// Ymin = top, Ymax = bottom in NBits bits each.
class RECT : public SwfBitset {
public:
  explicit RECT(const hx::Rect& rect);
};

}  // namespace flash
