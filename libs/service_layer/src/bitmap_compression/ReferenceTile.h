#pragma once
// service::bmp_processing::ReferenceTile: a 2-bit luminance fingerprint of
// one 16×16 square (kind 7), by which the classifier skips squares that have
// not changed. Pixel (x, y) keeps bits 2k+1 and 2k of its luminance
// L = (blue + 4·green + 2·red) >> 3, k = (x + y) mod 4, so four neighbours of
// a row hold all 8 bits of one luminance byte. Row y is one 32-bit word,
// pixel x in bits 31−2x and 30−2x.
#include "bitmap_compression/CpuFeatures.h"
#include "bitmap_compression/MicroTile.h"
#include "mem/CachingAllocator.h"

#include <cstdint>
#include <typeinfo>

namespace hx {
class Rect;
}

namespace service::bmp_processing {

class ReferenceTile final : public MicroTile, public hx::mem::CachingAllocator<ReferenceTile, 8, 32700> {
public:
  using hx::mem::CachingAllocator<ReferenceTile, 8, 32700>::operator new;
  using hx::mem::CachingAllocator<ReferenceTile, 8, 32700>::operator delete;

  // All slices 0.
  ReferenceTile();

  // Inline: the classifier takes them for every pixel it looks at.
  static std::uint32_t Luminance(std::uint32_t colour)
  {
    return ((colour & 0xff) + 4 * ((colour >> 8) & 0xff) + 2 * ((colour >> 16) & 0xff)) >> 3;
  }
  static std::uint32_t SliceOf(std::uint32_t colour, int x, int y)
  {
    return (Luminance(colour) >> (2 * ((x + y) & 3))) & 3u;
  }

  // The tile as a reference tile; null for another kind or null. Asked for
  // every square of a following frame, so the dynamic type is compared
  // instead of asking the tile its kind through a virtual call (the class is
  // final: no other class has its type).
  static const ReferenceTile* of(const MicroTile* tile)
  {
    return tile != nullptr && typeid(*tile) == typeid(ReferenceTile) ? static_cast<const ReferenceTile*>(tile)
                                                                     : nullptr;
  }

  // The selected pixels take their slices; the others keep theirs.
  void CopyIn(const std::uint32_t* pixels, int stride, const TileMask& mask) override;
  // As CopyIn of a whole square all of this colour, without reading one:
  // its rows repeat every four, each row a byte repeated.
  void CopyInColour(std::uint32_t colour);
  // Each group of four pixels of a row painted with the grey its slices
  // rebuild (alpha 0), unfiltered.
  void CopyOut(std::uint32_t* destination, int stride, const TileMask& mask,
               const hx::ColorFilter& filter) const override;
  // True when any mask bit is set; with no bit set, true when the other is
  // a reference tile with the same rows.
  bool equals(const MicroTile& other, const TileMask& mask) const override;
  MicroTile* Clone() const override;
  COLOR_GROUP GetType() const override { return REFERENCE; }
  void UpdateHash(hx::Crc16& crc) const override;
  bool checkConsistency() const override { return true; }

  // The pixels of the rectangle (tile coordinates, clipped to the tile)
  // compared by their slices; an empty rectangle gives true.
  bool equals(const std::uint32_t* pixels, int stride, const hx::Rect& rect) const;

  // Whole squares side by side along one band of 16 rows: square t, its
  // top-left pixel at pixels + 16·t, against references[t], as the rectangle
  // form of equals compares a whole square; same[t] takes the answer (false
  // where references[t] is null). Each square's 16 rows are read side by
  // side, 16 streams under way at once, with the lines of the squares ahead
  // asked for: a following frame's classification spends most of its time
  // finding the unchanged squares.
  static void equalsAcross(const std::uint32_t* pixels, int stride, const ReferenceTile* const* references, int count,
                           bool* same, VectorForm form = widestVectorForm());

  std::uint32_t slice(int x, int y) const { return (mRows[y] >> (30 - 2 * x)) & 3u; }
  const std::uint32_t* rows() const { return mRows; }

private:
  std::uint32_t mRows[16];
};

}  // namespace service::bmp_processing
