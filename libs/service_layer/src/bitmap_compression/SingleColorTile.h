#pragma once
// service::bmp_processing::SingleColorTile: a tile of one colour (kind 0),
// one entry whose index names the colour in the colour table; it always
// counts 256 pixels. It keeps its own adaptive-palette reference (the
// base's stays empty) and gives its 256 pixels back to that palette when it
// is destroyed.
//
// Record: 1 byte, the low byte of the entry's index. The index 255, past the
// colour table, and an empty buffer are refused.
#include "bitmap_compression/PaletteBasedTile.h"
#include "mem/CachingAllocator.h"

#include <cstdint>

namespace service::bmp_processing {

class SingleColorTile final : public PaletteBasedTile, public hx::mem::CachingAllocator<SingleColorTile, 8, 32700> {
public:
  using hx::mem::CachingAllocator<SingleColorTile, 8, 32700>::operator new;
  using hx::mem::CachingAllocator<SingleColorTile, 8, 32700>::operator delete;
  using PaletteBasedTile::CopyIn;
  using PaletteBasedTile::CopyOut;

  static constexpr std::uint32_t kPixels = 256;

  // Colour and entry 0, no adaptive palette.
  SingleColorTile();
  virtual ~SingleColorTile();

  // The colour, unfiltered, into every selected pixel.
  void CopyOut(std::uint32_t* destination, int stride, const TileMask& mask,
               const hx::ColorFilter& filter) const override;
  // Same kind and colour; the mask is not consulted.
  bool equals(const MicroTile& other, const TileMask& mask) const override;
  MicroTile* Clone() const override;
  COLOR_GROUP GetType() const override { return SINGLE_COLOR; }
  void UpdateHash(hx::Crc16& crc) const override;
  bool checkConsistency() const override { return true; }

  void CopyOut(std::uint32_t* destination, int stride, const std::uint32_t* second, int secondStride,
               const TileMask& mask, const hx::ColorFilter& filter) const override;
  void serialize(hx::mem::MemoryAtomList& out) const override;
  bool deserialize(hx::mem::MemoryAtomList& in, const ColorTable& colours) override;
  void SerializeRow(hx::mem::MemoryAtomList& out, int row) const override;
  // The first cloud rated for the palette layer, in key order, goes into the
  // adaptive palette; false (nothing changed) when there is none.
  bool CopyIn(TrueColorTile* lossy, const PixelDescription* pixels,
              const hx::smart_ptr::SmartPtr<SortedPixelClouds>& adaptivePalette, SortedPixelClouds& tileSet,
              std::uint32_t fillColour) override;
  bool ExchangeColorTable(const ColorTable& indexMap, const ColorTable& colours) override;
  void UpdateColorTable(const ColorTable& colours) override;
  std::uint16_t ExportColorTable(ColorTable& colours) const override;
  void FinishPaletteIndizes() override;
  int SummarizePixels(PixelColorCount* counts) const override;

  // Neither does anything: the tile's one colour comes from its entry.
  void Fill(std::uint32_t colour);
  void SetPixel(int x, int y, int slot);

  std::uint32_t colour() const { return mColour; }
  std::uint32_t entry() const { return mEntry; }
  const hx::smart_ptr::SmartPtr<SortedPixelClouds>& ownPalette() const { return mOwnPalette; }

private:
  Slots slots() const;
  void makeEmpty();

  std::uint32_t mColour = 0;
  std::uint32_t mEntry = 0;
  hx::smart_ptr::SmartPtr<SortedPixelClouds> mOwnPalette;
};

}  // namespace service::bmp_processing
