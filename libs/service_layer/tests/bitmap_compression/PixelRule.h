#pragma once
// The pixel rule the tiles' filtered copies and the layered bitmap's paint
// must follow, computed per channel from a colour filter's own offsets and
// scales, as the tests' yardstick.
#include "graphic/ColorFilter.h"

#include <algorithm>
#include <cstdint>

namespace bmp_testing {

// What a filtered pixel copy must give: each channel offset, held to
// 0..255, scaled and held to 255; then the destination mixed in by the
// colour's filtered alpha (0 covers it), the result's alpha 0.
struct PixelRule {
  short offsets[4];  // blue, green, red, alpha
  float scales[4];

  hx::ColorFilter filter() const
  {
    return hx::ColorFilter(offsets[2], scales[2], offsets[1], scales[1], offsets[0], scales[0], offsets[3], scales[3]);
  }
  std::uint32_t painted(std::uint32_t old, std::uint32_t colour) const
  {
    std::uint32_t channels[4];
    for (int c = 0; c < 4; ++c) {
      const int v = std::clamp(static_cast<int>(colour >> (8 * c) & 0xff) + offsets[c], 0, 255);
      channels[c] = std::min<std::uint32_t>(static_cast<std::uint32_t>(v) * static_cast<std::uint32_t>(scales[c] * 256) >> 8, 255);
    }
    const std::uint32_t a = channels[3];
    if (a == 0) return channels[0] | channels[1] << 8 | channels[2] << 16;
    std::uint32_t mixed = 0;
    for (int c = 0; c < 3; ++c) mixed |= ((old >> (8 * c) & 0xff) * a + channels[c] * (255 - a)) >> 8 << (8 * c);
    return mixed;
  }
};

}  // namespace bmp_testing
