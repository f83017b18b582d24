#pragma once
// Helpers of the layered-bitmap tests: tiles made from their records (the
// way a receiver makes them), list bytes, and a colour table whose entry i
// is a colour of its own.
#include "bitmap_compression/ColorStamps.h"
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteBasedTile.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "bitmap_compression/TrueColorTile.h"
#include "mem/MemoryAtomList.h"
#include "support/AtomBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace bmp_testing {

using namespace service::bmp_processing;

inline std::vector<unsigned> colourTable()
{
  std::vector<unsigned> table(kColorTableSize);
  for (unsigned i = 0; i < table.size(); ++i) table[i] = 0x00010307u * (i + 1) & 0x00ffffffu;
  table[kSeeThroughIndex] = TRANSPARENT_STAMP;
  return table;
}

// Gives the bitmap's colour table the colours of the table.
inline void usePalette(LayeredBitmapEx& bitmap, const std::vector<unsigned>& table)
{
  PaletteUpdate fill;
  for (unsigned i = 0; i < kColorTableSize; ++i) fill.mFirstMap[i] = table[i];
  bitmap.UpdatePalette(fill);
}

using service::testing::bytesOf;

// A single-colour tile of the palette index.
inline MicroTile* singleColour(unsigned index, const std::vector<unsigned>& table)
{
  auto* tile = static_cast<PaletteBasedTile*>(MicroTile::Create(SINGLE_COLOR));
  const auto byte = static_cast<unsigned char>(index);
  hx::mem::MemoryAtomList record(&byte, 1);
  EXPECT_TRUE(tile->deserialize(record, table));
  return tile;
}

// A two-colour palette tile: the left half index a, the right half b.
inline MicroTile* twoColours(unsigned a, unsigned b, const std::vector<unsigned>& table)
{
  auto* tile = static_cast<PaletteBasedTile*>(MicroTile::Create(PALETTE_2_COLORS));
  unsigned char indices[256];
  for (int i = 0; i < 256; ++i) indices[i] = static_cast<unsigned char>(i % 16 < 8 ? a : b);
  hx::mem::MemoryAtomList record(indices, 256);
  EXPECT_TRUE(tile->deserialize(record, table));
  return tile;
}

// A true-colour tile whose pixel (x, y) is base + x + 16·y (alpha 0).
inline TrueColorTile* gradient(std::uint32_t base)
{
  auto* tile = new TrueColorTile;
  for (int i = 0; i < 256; ++i) tile->pixels()[i] = (base + static_cast<std::uint32_t>(i)) & 0x00ffffffu;
  return tile;
}

inline TrueColorTile* flat(std::uint32_t colour)
{
  auto* tile = new TrueColorTile;
  for (int i = 0; i < 256; ++i) tile->pixels()[i] = colour;
  return tile;
}

// A DCT tile whose coefficients follow the seed (small values a JPEG codes).
inline DctTile* coefficients(int seed)
{
  auto* tile = new DctTile;
  for (int k = 0; k < DctTile::kCoefficients; ++k)
    tile->coefficients()[k] = static_cast<std::int16_t>((k % 64 < 6) ? ((seed * 7 + k * 3) % 41) - 20 : 0);
  return tile;
}

}  // namespace bmp_testing
