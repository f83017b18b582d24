#pragma once
// Filtering and blending one pixel into a bitmap, shared by the tiles'
// filtered copies. A pixel's alpha byte is a transparency: 0 covers the
// destination, 255 leaves it almost unchanged; the result has alpha 0.
#include "bitmap_compression/CpuFeatures.h"
#include "graphic/ColorFilter.h"

#include <algorithm>
#include <cstdint>

namespace service::bmp_processing {

class PixelBlend {
public:
  // Made once per tile painted: the two answers come from whole comparisons
  // instead of a test per channel.
  explicit PixelBlend(const hx::ColorFilter& filter)
  {
    for (int c = 0; c < 4; ++c) {
      mOffsets[c] = filter.offset(static_cast<hx::ColorFilter::Channel>(c));
      mScales[c] = filter.scale(static_cast<hx::ColorFilter::Channel>(c));
    }
    constexpr std::uint16_t unit = hx::ColorFilter::kUnitScale;
    mColoursKept = (mOffsets[0] | mOffsets[1] | mOffsets[2]) == 0 &&
                   ((mScales[0] ^ unit) | (mScales[1] ^ unit) | (mScales[2] ^ unit)) == 0;
    mIdentity = mColoursKept && mOffsets[3] == 0 && mScales[3] == unit;
  }

  bool identity() const { return mIdentity; }

  // Each channel: the offset added in 16 bits and held to 0..255, then the
  // scale (1/256 units) applied and held to 255. The filter's own switches
  // are not looked at.
  std::uint32_t filter(std::uint32_t colour) const
  {
    if (mIdentity) return colour;
    // A transparency filter leaves the colour channels as they are (offset
    // 0 and unit scale give each value back), so only alpha is worked out.
    if (mColoursKept) return (colour & 0x00ffffffu) | channel(3, colour >> 24) << 24;
    std::uint32_t out = 0;
    for (int c = 0; c < 4; ++c) out |= channel(c, (colour >> (8 * c)) & 0xff) << (8 * c);
    return out;
  }

  // (d x a + s x (255 - a)) >> 8 per channel, a the colour's alpha. Red and
  // blue are mixed in one multiplication: each product stays below 2^16, so
  // the two lanes never carry into each other.
  static void blend(std::uint32_t& destination, std::uint32_t colour)
  {
    const std::uint32_t a = colour >> 24;
    if (a == 0) {
      destination = colour;
      return;
    }
    const std::uint32_t keep = 255 - a;
    const std::uint32_t d = destination;
    const std::uint32_t redBlue = (((d & 0x00ff00ffu) * a + (colour & 0x00ff00ffu) * keep) >> 8) & 0x00ff00ffu;
    const std::uint32_t green = (((d & 0x0000ff00u) * a + (colour & 0x0000ff00u) * keep) >> 8) & 0x0000ff00u;
    destination = redBlue | green;
  }

  void apply(std::uint32_t& destination, std::uint32_t colour) const { blend(destination, filter(colour)); }

#if defined(NORVALE_X86_VECTORS)
  // blend() over a row of 16 pixels: a row whose pixels all have alpha 0,
  // each of a received picture's, is stored whole (one 64-byte line).
  __attribute__((target("avx2"))) static void blendRow16Avx2(std::uint32_t* out, const std::uint32_t* in)
  {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 8));
    if (_mm256_testz_si256(_mm256_or_si256(a, b), _mm256_set1_epi32(static_cast<int>(0xff000000u)))) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), a);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), b);
      return;
    }
    for (int x = 0; x < 16; ++x) blend(out[x], in[x]);
  }
#endif

  // Whether the filter changes at most the alpha channel.
  bool keepsColours() const { return mColoursKept; }
  // The alpha byte filter() gives a colour of that alpha.
  std::uint32_t filteredAlpha(std::uint32_t alpha) const { return channel(3, alpha & 0xff); }

  // blend(out[x], (in[x] & 0xffffff) | alpha << 24) for count pixels. Each
  // byte is mixed on its own in 16 bits (the products stay below 2^16), a
  // form the compiler turns into vector code, and the alpha bytes are
  // cleared afterwards; a pixel's own alpha byte is not read.
  static void blendRow(std::uint32_t* out, const std::uint32_t* in, int count, std::uint32_t alpha)
  {
    if (alpha == 0) {
      for (int x = 0; x < count; ++x) out[x] = in[x] & 0x00ffffffu;
      return;
    }
    const auto a = static_cast<std::uint16_t>(alpha), keep = static_cast<std::uint16_t>(255 - alpha);
    auto* o = reinterpret_cast<unsigned char*>(out);
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    for (int i = 0; i < 4 * count; ++i)
      o[i] = static_cast<unsigned char>(static_cast<std::uint16_t>(o[i] * a + s[i] * keep) >> 8);
    for (int x = 0; x < count; ++x) out[x] &= 0x00ffffffu;
  }

private:
  std::uint32_t channel(int c, std::uint32_t value) const
  {
    const auto sum = static_cast<std::int16_t>(static_cast<std::uint16_t>(value) + static_cast<std::uint16_t>(mOffsets[c]));
    const std::uint32_t v = static_cast<std::uint32_t>(std::clamp<int>(sum, 0, 255));
    return std::min<std::uint32_t>((v * mScales[c]) >> 8, 255);
  }

  std::int16_t mOffsets[4] = {0, 0, 0, 0};
  std::uint16_t mScales[4] = {256, 256, 256, 256};
  bool mIdentity = true;
  bool mColoursKept = true;
};

}  // namespace service::bmp_processing
