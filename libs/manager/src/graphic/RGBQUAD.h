#pragma once
// hx::RGBQUAD: the 32-bit pixel value of every bitmap. Alpha lies in bits
// 24-31, red in 16-23, green in 8-15 and blue in 0-7, so in memory (little
// endian) the bytes read blue, green, red, alpha. The alpha byte is a
// transparency: 0 is opaque, 255 fully transparent.
//
// A plain value that converts to and from its 32-bit number; values compare
// and order by that number (ordered maps keyed by colour rely on it).
#include <cstdint>
#include <iosfwd>

namespace hx {

struct RGBQUAD {
  enum : std::uint32_t {
    BLACK_C = 0x00000000u,
    WHITE_C = 0x00FFFFFFu,
    RED_C = 0x00FF0000u,
    GREEN_C = 0x0000FF00u,
    BLUE_C = 0x000000FFu,
    TRANSPARENT_C = 0xFF000000u,
    OPAQUE_C = 0x00000000u,
    cMagicColor = 0x00BADF0Du,
  };

  std::uint32_t value = 0;

  constexpr RGBQUAD() = default;
  constexpr RGBQUAD(std::uint32_t v) : value(v) {}
  constexpr operator std::uint32_t() const { return value; }

  constexpr std::uint8_t blue() const { return static_cast<std::uint8_t>(value); }
  constexpr std::uint8_t green() const { return static_cast<std::uint8_t>(value >> 8); }
  constexpr std::uint8_t red() const { return static_cast<std::uint8_t>(value >> 16); }
  constexpr std::uint8_t alpha() const { return static_cast<std::uint8_t>(value >> 24); }

  // A colour below WHITE_C with alpha 0, mixed from three readings of the
  // process clock: (t1 ^ (t2 << 8) ^ (t3 << 16)) mod 0xFFFFFF.
  void SetRandomColor();

  // The squared distance of the colours, each channel first scaled by its
  // pixel's opacity weight (256 - alpha up to alpha 128, 255 - alpha above,
  // so a fully transparent pixel weighs 0).
  static std::uint32_t RgbSquareDistance(std::uint32_t a, std::uint32_t b);
  // RgbSquareDistance plus 3 x the squared difference of the two weights.
  static std::uint32_t ArgbSquareDistance(std::uint32_t a, std::uint32_t b);
  // out's red, blue and green := (|a - b| x factor) / 1024 per channel
  // (truncating toward zero, low 8 bits kept); out's alpha is unchanged.
  static void InterimValue(RGBQUAD& out, const RGBQUAD& a, const RGBQUAD& b, int factor);
  // Swaps the blue and red bytes of count values; nothing for count <= 0.
  static void FlipBGRAToRGBAArea(std::uint32_t* values, int count);
};

// "red: <r>, green: <g>, blue: <b>" in decimal.
std::ostream& operator<<(std::ostream& os, const RGBQUAD& c);

}  // namespace hx
