#include "bitmap_compression/PaletteBasedTile.h"

#include "bitmap_compression/ColorStamps.h"
#include "bitmap_compression/PixelDescription.h"
#include "bitmap_compression/SortedPixelClouds.h"

#include <algorithm>

namespace service::bmp_processing {

std::uint16_t PaletteBasedTile::ExportColorTable(ColorTable&) const { return 0; }

void PaletteBasedTile::FinishPaletteIndizes() {}

void PaletteBasedTile::releaseFrom(const Slots& s) const
{
  if (s.palette == nullptr) return;
  for (int slot = s.used - 1; slot >= 0; --slot) {
    const std::uint32_t count = countOf(s, slot);
    if (count == 0) continue;
    int paletteSlot = static_cast<int>(IndexOf(s.entries[slot]));
    // Pending indices are cycle indices: the cloud they lead to has the slot.
    if (s.pending) {
      const PixelCloud* cloud = s.palette->cloudOfIndex(paletteSlot);
      if (cloud == nullptr) continue;
      paletteSlot = cloud->mSlot;
    }
    s.palette->RemovePixels(paletteSlot, static_cast<int>(count));
  }
}

bool PaletteBasedTile::exchange(const Slots& s, const ColorTable& indexMap) const
{
  for (int slot = 0; slot < s.used; ++slot) {
    const std::uint32_t index = IndexOf(s.entries[slot]);
    if (index >= indexMap.size()) continue;
    const std::uint32_t target = indexMap[index];
    if (target != kNoRemap && target >= kColorTableSize) return false;
  }
  for (int slot = 0; slot < s.used; ++slot) {
    const std::uint32_t index = IndexOf(s.entries[slot]);
    if (index >= indexMap.size() || indexMap[index] == kNoRemap) continue;
    s.entries[slot] = MakeEntry(indexMap[index], CountOf(s.entries[slot]));
  }
  return true;
}

void PaletteBasedTile::update(const Slots& s, const ColorTable& colours) const
{
  for (int slot = 0; slot < s.used; ++slot) {
    const std::uint32_t index = IndexOf(s.entries[slot]);
    if (index < colours.size()) s.colours[slot] = colours[index];
  }
  if (s.seeThrough >= 0) s.colours[s.seeThrough] = TRANSPARENT_STAMP;
}

std::uint16_t PaletteBasedTile::exportTo(const Slots& s, ColorTable& colours) const
{
  std::uint32_t highest = 0;
  for (int slot = 0; slot < s.used; ++slot) {
    const std::uint32_t index = IndexOf(s.entries[slot]);
    if (index >= colours.size()) continue;
    colours[index] = s.colours[slot];
    highest = std::max(highest, index);
  }
  if (s.seeThrough >= 0 && kSeeThroughIndex < colours.size()) {
    colours[kSeeThroughIndex] = TRANSPARENT_STAMP;
    highest = std::max<std::uint32_t>(highest, kSeeThroughIndex);
  }
  return static_cast<std::uint16_t>(highest);
}

void PaletteBasedTile::finish(const Slots& s) const
{
  if (s.palette == nullptr || !s.pending) return;
  for (int slot = 0; slot < s.used; ++slot) {
    const PixelCloud* cloud = s.palette->cloudOfIndex(static_cast<int>(IndexOf(s.entries[slot])));
    if (cloud == nullptr) continue;
    s.entries[slot] = MakeEntry(static_cast<std::uint32_t>(cloud->mSlot), CountOf(s.entries[slot]));
    s.colours[slot] = cloud->mPaletteColor;
  }
  if (s.seeThrough >= 0) s.colours[s.seeThrough] = TRANSPARENT_STAMP;
}

int PaletteBasedTile::summarize(const Slots& s, PixelColorCount* counts) const
{
  if (counts == nullptr) return 0;
  int total = 0;
  for (int slot = 0; slot < s.used; ++slot) {
    const std::uint32_t index = IndexOf(s.entries[slot]);
    if (index >= kColorTableSize) continue;
    PixelColorCount& e = counts[index];
    if (e.colour == EMPTY_STAMP && s.palette != nullptr)
      if (const PixelCloud* cloud = s.palette->cloudAt(static_cast<int>(index))) e.colour = cloud->mPaletteColor;
    const std::uint32_t count = countOf(s, slot);
    e.count += count;
    total += static_cast<int>(count);
  }
  return total;
}

}  // namespace service::bmp_processing
