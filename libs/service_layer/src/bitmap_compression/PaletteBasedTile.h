#pragma once
// service::bmp_processing::PaletteBasedTile: the base of the tiles whose
// pixels name palette slots (kinds 0 to 3). Each slot has a colour and an
// entry: the entry's low 16 bits are a palette index, its high 16 bits the
// number of the tile's pixels in the slot. While the indices are pending
// (after CopyIn from a classified square) they are cycle indices of the
// adaptive palette; FinishPaletteIndizes turns them into colour-table
// indices, which equal the adaptive palette's slots. When some pixels show
// the layer below, the tile's last slot is the see-through slot: index 253,
// colour TRANSPARENT_STAMP.
//
// A tile filled by CopyIn holds a reference to the adaptive palette and
// takes its counted pixels out of it when it is destroyed (or read anew).
// A tile read by deserialize holds no reference and counts no pixels.
//
// Colour tables are a layered bitmap's 255 colours (indices 0 to 254). The
// operations never read or write outside the tables and arrays they are
// given: a record or remap that names an index past the colour table, or
// more colours than the tile has slots, is refused (false), and indices
// that a table does not hold are left alone. Used by one thread at a time.
#include "bitmap_compression/MicroTile.h"
#include "delegate/SmartPtr.h"

#include <cstdint>
#include <vector>

namespace hx::mem {
class MemoryAtomList;
}

namespace service::bmp_processing {

class SortedPixelClouds;
class TrueColorTile;
struct PixelDescription;
struct PixelColorCount;

class PaletteBasedTile : public MicroTile {
public:
  using MicroTile::CopyIn;
  using MicroTile::CopyOut;
  using ColorTable = std::vector<unsigned>;

  static constexpr std::uint32_t kNoRemap = 0xffffffffu;

  static std::uint32_t IndexOf(std::uint32_t entry) { return entry & 0xffffu; }
  static std::uint32_t CountOf(std::uint32_t entry) { return entry >> 16; }
  static std::uint32_t MakeEntry(std::uint32_t index, std::uint32_t count) { return (index & 0xffffu) | count << 16; }

  // Paints the tile over the layer below: see-through pixels take the second
  // source's pixel (its alpha or-ed with the see-through colour's), every
  // selected pixel is filtered and blended. A null second source paints the
  // see-through colour instead.
  virtual void CopyOut(std::uint32_t* destination, int stride, const std::uint32_t* second, int secondStride,
                       const TileMask& mask, const hx::ColorFilter& filter) const = 0;
  // The kind's record; deserialize reads it and takes the colours from the
  // colour table. A refused record leaves the tile empty (no slots, no
  // see-through slot, no adaptive palette).
  virtual void serialize(hx::mem::MemoryAtomList& out) const = 0;
  virtual bool deserialize(hx::mem::MemoryAtomList& in, const ColorTable& colours) = 0;
  // The 16 index bytes of one tile row; a row outside 0..15 appends nothing.
  virtual void SerializeRow(hx::mem::MemoryAtomList& out, int row) const = 0;
  // Fills the tile from a classified square (256 descriptions in row order):
  // the tile set's clouds rated for the palette layer go into the adaptive
  // palette. False, with nothing changed, without an adaptive palette or
  // when the rated clouds do not fit the tile's slots.
  virtual bool CopyIn(TrueColorTile* lossy, const PixelDescription* pixels,
                      const hx::smart_ptr::SmartPtr<SortedPixelClouds>& adaptivePalette, SortedPixelClouds& tileSet,
                      std::uint32_t fillColour) = 0;
  // Renumbers the used slots by the index map (kNoRemap: unchanged), then
  // takes the colours from the table. A target past the colour table is
  // refused: false, nothing changed.
  virtual bool ExchangeColorTable(const ColorTable& indexMap, const ColorTable& colours) = 0;
  virtual void UpdateColorTable(const ColorTable& colours) = 0;
  // Writes the slots' colours at their indices (253 for see-through) and
  // returns the highest index written (0 when none).
  virtual std::uint16_t ExportColorTable(ColorTable& colours) const;
  virtual void FinishPaletteIndizes();
  // Adds the slots' pixels to the entries of their indices (255 entries);
  // returns the pixels counted.
  virtual int SummarizePixels(PixelColorCount* counts) const = 0;

  int seeThroughSlot() const { return mSeeThroughSlot; }
  int usedEntries() const { return mUsedEntries; }
  bool indicesPending() const { return mIndicesPending; }
  const hx::smart_ptr::SmartPtr<SortedPixelClouds>& adaptivePalette() const { return mAdaptivePalette; }

protected:
  PaletteBasedTile() = default;
  PaletteBasedTile(const PaletteBasedTile&) = default;
  ~PaletteBasedTile() = default;

  // The slots an operation walks: the palette tiles' arrays, or the
  // single-colour tile's one colour and entry. A fixed count stands for the
  // entries' own pixel counts.
  struct Slots {
    std::uint32_t* colours;
    std::uint32_t* entries;
    int used;
    int seeThrough;
    std::uint32_t fixedCount;  // 0: the entries' counts
    SortedPixelClouds* palette;
    bool pending;
  };
  std::uint32_t countOf(const Slots& s, int slot) const
  {
    return s.fixedCount != 0 ? s.fixedCount : CountOf(s.entries[slot]);
  }
  // Each used slot's pixels out of the palette, last to first.
  void releaseFrom(const Slots& s) const;
  bool exchange(const Slots& s, const ColorTable& indexMap) const;
  void update(const Slots& s, const ColorTable& colours) const;
  std::uint16_t exportTo(const Slots& s, ColorTable& colours) const;
  void finish(const Slots& s) const;
  int summarize(const Slots& s, PixelColorCount* counts) const;

  hx::smart_ptr::SmartPtr<SortedPixelClouds> mAdaptivePalette;
  std::int32_t mSeeThroughSlot = -1;
  std::int32_t mUsedEntries = 0;
  bool mIndicesPending = false;
};

}  // namespace service::bmp_processing
