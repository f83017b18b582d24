#include "recording/flash/SwfBitset.h"

#include "graphic/Rect.h"

namespace flash {

void SwfBitset::PushBits(std::uint32_t value, int n)
{
  if (n <= 0) return;
  if (n > 32) n = 32;
  while (n > 0) {
    const unsigned used = mBitCount % 8;
    if (used == 0) mBytes.push_back(0);
    const int room = 8 - static_cast<int>(used);
    const int take = n < room ? n : room;
    // The next `take` bits of value, from its bit n-1 down.
    const std::uint32_t bits = (value >> (n - take)) & ((1u << take) - 1u);
    mBytes.back() = static_cast<std::uint8_t>(mBytes.back() | (bits << (room - take)));
    mBitCount += static_cast<std::uint32_t>(take);
    n -= take;
  }
}

int SwfBitset::SignedWidth(std::initializer_list<std::int32_t> values)
{
  int width = 1;
  for (std::int32_t v : values) {
    // A signed number of w bits holds -2^(w-1) .. 2^(w-1)-1.
    const std::int64_t magnitude = v < 0 ? -static_cast<std::int64_t>(v) - 1 : v;
    int w = 1;
    while (w < 31 && (magnitude >> (w - 1)) != 0) ++w;
    if (w > width) width = w;
  }
  return width;
}

RECT::RECT(const hx::Rect& rect)
{
  const int n = SignedWidth({rect.left, rect.right, rect.top, rect.bottom});
  PushBits(static_cast<std::uint32_t>(n), 5);
  for (std::int32_t v : {rect.left, rect.right, rect.top, rect.bottom}) PushBits(static_cast<std::uint32_t>(v), n);
}

}  // namespace flash
