#pragma once
// The VNC helper benchmarks' pictures: gradients with a little noise, each
// frame differing from the others in every pixel, so that the encoders
// have real work.
//
// Thread rule: pure function; `seed` is the caller's.
#include <cstdint>

namespace nvnc::bench {

// Pixel (x, y) of frame f of a width x height picture, as 0x00RRGGBB;
// `seed` moves on by one step per pixel.
inline std::uint32_t noisyPixel(int f, int x, int y, int width, int height, std::uint32_t& seed)
{
  seed = seed * 1103515245u + 12345u;
  const std::uint32_t noise = (seed >> 16) & 0x3;
  const std::uint32_t r = ((x + 61 * f) * 255 / (width + 200) + noise + 1 + 50 * f) & 0xFF;
  const std::uint32_t g = ((y + 37 * f) * 255 / (height + 200) + 1 + 40 * f) & 0xFF;
  const std::uint32_t b = ((x + y) / 16 * 8 + 30 * f + 1) & 0xFF;
  return (r << 16) | (g << 8) | b;
}

}  // namespace nvnc::bench
