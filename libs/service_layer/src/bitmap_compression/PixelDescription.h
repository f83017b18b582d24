#pragma once
// service::bmp_processing::PixelDescription: what the tile classifier knows
// of one pixel of a 16×16 square; an array of 256 in row order describes
// the square. cloudIndex is the palette index of the pixel's cloud in the
// classifier's cloud set (its index table), which the palette tiles follow
// when they are filled from the square.
//
// PixelColorCount: the expected colour and pixel count of one adaptive
// palette slot, for the palette's consistency check and for summing up the
// pixels of tiles; the colour EMPTY_STAMP means "not checked" or "take the
// palette's colour".
#include <cstdint>

namespace service::bmp_processing {

struct PixelDescription {
  std::uint32_t colour = 0;
  std::int32_t edgeEnergy = 0;
  std::int32_t cloudIndex = 0;
  bool edge = false;
};

struct PixelColorCount {
  std::uint32_t colour = 0;
  std::uint32_t count = 0;
};

}  // namespace service::bmp_processing
