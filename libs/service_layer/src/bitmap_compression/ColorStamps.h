#pragma once
// The stamp colours of the tile codec's palettes. Palette index 253 of an
// adaptive palette is see-through and carries TRANSPARENT_STAMP; EMPTY_STAMP
// marks a palette entry whose colour comes from the adaptive palette; a real
// colour equal to either stamp becomes STAMP_REPLACEMENT before it enters a
// palette, so that no real colour can be taken for a stamp.
#include <cstdint>

namespace service::bmp_processing {

constexpr std::uint32_t TRANSPARENT_STAMP = 0xff55ffu;
constexpr std::uint32_t EMPTY_STAMP = 0xff56ffu;
constexpr std::uint32_t STAMP_REPLACEMENT = 0xff57ffu;

// The palette index of see-through pixels, and the size of the colour table
// of a layered bitmap (indices 0 to 254).
constexpr unsigned kSeeThroughIndex = 253;
constexpr unsigned kColorTableSize = 255;

}  // namespace service::bmp_processing
