#pragma once
// service::bmp_processing::TrueColorTile: 256 pixels of 32 bits in row
// order, blue in the least significant byte, then green, red and alpha.
// Kinds 4 and 5 (GetType answers 4). Own records:
//   tile record: 512 bytes, per pixel a 16-bit little-endian value with bit
//     15 set for a non-zero alpha and red, green, blue >> 3 in bits 14-10,
//     9-5 and 4-0 (read back with the low three bits 0, alpha 0xff or 0);
//   RGB row: 48 bytes, red, green, blue per pixel (read with alpha 0);
//   RGBA row: 64 bytes, the pixels as stored (blue, green, red, alpha).
// Readers take their bytes from the front of the buffer; a buffer that
// holds too few leaves the tile unchanged and answers false. A row outside
// 0..15 writes and reads nothing.
#include "bitmap_compression/CpuFeatures.h"
#include "bitmap_compression/MicroTile.h"
#include "mem/CachingAllocator.h"

#include <cstdint>

namespace hx::mem {
class MemoryAtomList;
}

namespace service::bmp_processing {

class TrueColorTile final : public MicroTile, public hx::mem::CachingAllocator<TrueColorTile, 8, 32700> {
public:
  using hx::mem::CachingAllocator<TrueColorTile, 8, 32700>::operator new;
  using hx::mem::CachingAllocator<TrueColorTile, 8, 32700>::operator delete;

  // All pixels 0.
  TrueColorTile();
  // The 16 RGB rows of CopyIn24 (alpha 0), written once instead of after
  // zeroing.
  TrueColorTile(const unsigned char* buffer, int stride);
  // Memory left as it is, for a caller that fills every pixel next.
  struct Unfilled {};
  explicit TrueColorTile(Unfilled) {}

  // Full mask: every pixel with its alpha byte cleared; other masks: the
  // selected pixels with all 32 bits.
  void CopyIn(const std::uint32_t* pixels, int stride, const TileMask& mask) override;
  // Each selected pixel filtered and blended into the destination.
  void CopyOut(std::uint32_t* destination, int stride, const TileMask& mask,
               const hx::ColorFilter& filter) const override;
  // False for another kind; else the selected pixels compared (none: true).
  bool equals(const MicroTile& other, const TileMask& mask) const override;
  MicroTile* Clone() const override;
  COLOR_GROUP GetType() const override { return TRUE_COLOR; }
  void UpdateHash(hx::Crc16& crc) const override;
  bool checkConsistency() const override { return true; }

  // The selected pixels of the bitmap compared with ours, all 32 bits.
  bool equals(const std::uint32_t* pixels, int stride, const TileMask& mask) const;

  void serialize(hx::mem::MemoryAtomList& out) const;
  bool deserialize(hx::mem::MemoryAtomList& in);
  void SerializeRgbRow(hx::mem::MemoryAtomList& out, int row) const;
  bool DeserializeRgbRow(int row, hx::mem::MemoryAtomList& in);
  void SerializeRgbaRow(hx::mem::MemoryAtomList& out, int row) const;
  bool DeserializeRgbaRow(int row, hx::mem::MemoryAtomList& in);
  // One RGB row (48 bytes) or RGBA row (64 bytes) between tile and buffer.
  void copyOut24(unsigned char* buffer, int row) const;
  void copyIn24(int row, const unsigned char* buffer);
  void copyOut32(unsigned char* buffer, int row) const;
  void copyIn32(int row, const unsigned char* buffer);
  // All 16 rows as RGB rows; row r starts r × stride 32-bit units after the
  // buffer's start.
  void CopyOut24(unsigned char* buffer, int stride) const;
  void CopyIn24(const unsigned char* buffer, int stride);
  // The tile as the JPEG coder's colour conversion and 2×2 chroma
  // downsampling make it of the RGB rows CopyOut24 writes: 16 rows of 16
  // luminance bytes (row r at y + r × yStride) and 8 rows of 8 bytes of each
  // chroma component (at cb and cr + r × chromaStride). libjpeg's integer
  // arithmetic: Y = (19595 R + 38470 G + 7471 B + 2^15) >> 16, Cb and Cr
  // with their 0.5 − epsilon rounding, each chroma sample the mean of its
  // four with the rounding bias 1, 2, 1, 2 ... along the row. `vectors`
  // false takes the portable path instead of the processor's vectors.
  void CopyOutYcc(unsigned char* y, int yStride, unsigned char* cb, unsigned char* cr, int chromaStride,
                  bool vectors = true) const;

  // The pixels libjpeg's decoding to RGB makes of one tile's samples, alpha
  // 0: 16 rows of 16 luminance bytes (row r at y + r × yStride) and 8 rows of
  // 8 bytes of each chroma component (at cb and cr + r × chromaStride), each
  // chroma row with its neighbouring columns at [-1] and [8] (the next
  // tiles' samples, or the edge sample repeated at a strip's ends). Chroma
  // is upsampled with libjpeg's triangle filter (its "fancy" 2×2
  // upsampling; the rows above the first and below the last repeat them)
  // and converted with its fixed-point YCbCr to RGB. `form` picks the loop
  // (a form the processor lacks falls back to the next narrower one); every
  // form gives the same pixels.
  void CopyInYcc(const unsigned char* y, int yStride, const unsigned char* cb, const unsigned char* cr,
                 int chromaStride, VectorForm form = widestVectorForm());

  std::uint32_t* pixels() { return mPixels; }
  const std::uint32_t* pixels() const { return mPixels; }
  std::uint32_t pixel(int x, int y) const { return mPixels[16 * y + x]; }

private:
  template <unsigned Size>
  void writeRow(hx::mem::MemoryAtomList& out, int row, void (TrueColorTile::*copyOut)(unsigned char*, int) const) const;
  template <unsigned Size>
  bool readRow(int row, hx::mem::MemoryAtomList& in, void (TrueColorTile::*copyIn)(int, const unsigned char*));

  std::uint32_t mPixels[256];
};

}  // namespace service::bmp_processing
