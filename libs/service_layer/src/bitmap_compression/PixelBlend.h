#pragma once
// Filtering and blending one pixel into a bitmap, shared by the tiles'
// filtered copies. A pixel's alpha byte is a transparency: 0 covers the
// destination, 255 leaves it almost unchanged; the result has alpha 0.
#include "graphic/ColorFilter.h"

#include <algorithm>
#include <cstdint>

namespace service::bmp_processing {

class PixelBlend {
public:
  explicit PixelBlend(const hx::ColorFilter& filter)
  {
    for (int c = 0; c < 4; ++c) {
      mOffsets[c] = filter.offset(static_cast<hx::ColorFilter::Channel>(c));
      mScales[c] = filter.scale(static_cast<hx::ColorFilter::Channel>(c));
      if (mOffsets[c] != 0 || mScales[c] != hx::ColorFilter::kUnitScale) mIdentity = false;
    }
  }

  bool identity() const { return mIdentity; }

  // Each channel: the offset added in 16 bits and held to 0..255, then the
  // scale (1/256 units) applied and held to 255. The filter's own switches
  // are not looked at.
  std::uint32_t filter(std::uint32_t colour) const
  {
    if (mIdentity) return colour;
    std::uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
      const auto sum = static_cast<std::int16_t>(static_cast<std::uint16_t>((colour >> (8 * c)) & 0xff) +
                                                 static_cast<std::uint16_t>(mOffsets[c]));
      const std::uint32_t v = static_cast<std::uint32_t>(std::clamp<int>(sum, 0, 255));
      out |= std::min<std::uint32_t>((v * mScales[c]) >> 8, 255) << (8 * c);
    }
    return out;
  }

  static void blend(std::uint32_t& destination, std::uint32_t colour)
  {
    const std::uint32_t a = colour >> 24;
    if (a == 0) {
      destination = colour;
      return;
    }
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t d = (destination >> (8 * c)) & 0xff;
      const std::uint32_t s = (colour >> (8 * c)) & 0xff;
      out |= ((d * a + s * (255 - a)) >> 8) << (8 * c);
    }
    destination = out;
  }

  void apply(std::uint32_t& destination, std::uint32_t colour) const { blend(destination, filter(colour)); }

private:
  std::int16_t mOffsets[4] = {0, 0, 0, 0};
  std::uint16_t mScales[4] = {256, 256, 256, 256};
  bool mIdentity = true;
};

}  // namespace service::bmp_processing
