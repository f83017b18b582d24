#pragma once
// Shared by the layered-bitmap fuzz targets: a receiver whose every
// position holds tiles, the check that nothing outside a region changed,
// and the check that the shared JPEG coder still decodes a good strip.
#include "bitmap_compression/ColorStamps.h"
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteBasedTile.h"
#include "bitmap_compression/PixelMask.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/BitArray.h"
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace fuzz_layered {

using namespace service::bmp_processing;

constexpr int kGrid = 6;

inline DctTile* dctTile(int seed)
{
  auto* tile = new DctTile;
  for (int k = 0; k < DctTile::kCoefficients; ++k)
    tile->coefficients()[k] = static_cast<std::int16_t>(k % 64 < 4 ? (seed * 5 + k) % 31 - 15 : 0);
  return tile;
}

// Every position of the palette, true-colour and DCT layers filled.
inline std::unique_ptr<LayeredBitmapEx> filledReceiver()
{
  auto bitmap = std::make_unique<LayeredBitmapEx>(hx::Point(kGrid, kGrid));
  std::vector<unsigned> table(kColorTableSize, 0x00102030u);
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) {
      auto* single = static_cast<PaletteBasedTile*>(MicroTile::Create(SINGLE_COLOR));
      const unsigned char index = 7;
      hx::mem::MemoryAtomList record(&index, 1);
      single->deserialize(record, table);
      bitmap->SetTile(hx::Point(x, y), PALETTE_LAYER, single);
      auto* colour = new TrueColorTile;
      colour->pixels()[0] = static_cast<std::uint32_t>(x + 16 * y);
      bitmap->SetTile(hx::Point(x, y), TRUECOLOR_LAYER, colour);
      bitmap->SetTile(hx::Point(x, y), DCT_LAYER, dctTile(x + y));
    }
  return bitmap;
}

// Aborts when a tile outside the region differs from the reference copy or
// is marked as changed, or when a marked position holds no tile.
inline void checkOutside(const LayeredBitmapEx& before, const LayeredBitmapEx& after, const hx::Region& region,
                         const hx::BitArray& changed, LAYER layer)
{
  for (int y = 0; y < after.size().y; ++y)
    for (int x = 0; x < after.size().x; ++x) {
      const bool inside = region.PointInRegion(hx::Point(x, y));
      const bool marked = x < changed.width() && y < changed.height() && changed.test(x, y);
      if (marked && (!inside || after.getTile(x, y, layer) == nullptr)) std::abort();
      if (inside || x >= kGrid || y >= kGrid) continue;
      for (int l = 0; l < 3; ++l) {
        const MicroTile* a = before.getTile(x, y, static_cast<LAYER>(l));
        const MicroTile* b = after.getTile(x, y, static_cast<LAYER>(l));
        if (a == nullptr || b == nullptr || !a->equals(*b, service::PixelMask<16, 16>::full())) std::abort();
      }
    }
}

// A good one-tile DCT section must still read back exactly.
inline void checkCoderServes()
{
  LayeredBitmapEx sender(hx::Point(1, 1)), receiver(hx::Point(1, 1));
  sender.SetTile(hx::Point(0, 0), DCT_LAYER, dctTile(3));
  hx::mem::MemoryAtomList map, payload;
  sender.serializeDctLayer(map, payload, hx::Region(hx::Rect(0, 0, 1, 1)), nullptr, false, nullptr, nullptr);
  hx::BitArray changed;
  receiver.deserializeDctLayer(hx::Region(hx::Rect(0, 0, 1, 1)), false, map, payload, changed);
  if (!receiver.equals(sender, DCT_LAYER, REFERENCE_LAYER)) std::abort();
}

}  // namespace fuzz_layered
