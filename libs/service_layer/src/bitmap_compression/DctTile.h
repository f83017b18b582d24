#pragma once
// service::bmp_processing::DctTile: the quantised DCT coefficients of one
// 16×16 square of a baseline JPEG with 2×2 luminance sampling: 384 signed
// 16-bit values, six blocks of 64 in libjpeg's block layout (the four
// luminance blocks top left, top right, bottom left, bottom right, then Cb,
// then Cr). Kind 6. DCT tiles travel as JPEG coefficients: a strip holds
// tiles side by side, one per 16-pixel column, and these operations move a
// tile between the strip's virtual coefficient arrays and the tile.
//
// Every exchange first checks that the strip has three components with 2×2
// luminance and 1×1 chroma blocks per tile and that the tile's blocks lie
// inside the arrays; otherwise it answers false and touches neither the
// tile nor the arrays. The arrays must have been realised (after
// jpeg_read_coefficients or jpeg_write_coefficients), and the tile rows of a
// strip being written must be written from the top: libjpeg reports a
// skipped row through the coder's error manager.
#include "bitmap_compression/CpuFeatures.h"
#include "bitmap_compression/MicroTile.h"
#include "mem/CachingAllocator.h"

#include <cstdint>

struct jpeg_compress_struct;
struct jpeg_decompress_struct;
struct jvirt_barray_control;

namespace service::bmp_processing {

class DctTile final : public MicroTile, public hx::mem::CachingAllocator<DctTile, 8, 32700> {
public:
  using hx::mem::CachingAllocator<DctTile, 8, 32700>::operator new;
  using hx::mem::CachingAllocator<DctTile, 8, 32700>::operator delete;
  using CoefficientArrays = jvirt_barray_control**;

  static constexpr int kCoefficients = 384;

  // All coefficients 0.
  DctTile();
  // A copy of the kCoefficients values (a tile read from a strip is written
  // once, not zeroed first).
  explicit DctTile(const std::int16_t* coefficients);
  // Coefficients not yet set: the JPEG coder writes all of them before the
  // tile is stored or read.
  struct Unfilled {};
  explicit DctTile(Unfilled) {}

  // Nothing: a DCT tile is painted once it is turned into true colour.
  void CopyOut(std::uint32_t* destination, int stride, const TileMask& mask,
               const hx::ColorFilter& filter) const override;
  // Same kind and all coefficients equal; the mask is not consulted.
  bool equals(const MicroTile& other, const TileMask& mask) const override;
  MicroTile* Clone() const override;
  COLOR_GROUP GetType() const override { return DCT_COEFFICIENTS; }
  void UpdateHash(hx::Crc16& crc) const override;
  bool checkConsistency() const override { return true; }

  // The tile at the column of the strip's top tile row, copied in.
  bool CopyInCoeff(CoefficientArrays arrays, jpeg_decompress_struct* decompressor, int column);
  // The same positions, each value added to the tile's (16-bit wrap).
  bool CopyInDeltaCoeff(CoefficientArrays arrays, jpeg_decompress_struct* decompressor, int column);
  // The tile written at the column and tile row of the strip.
  bool CopyOutCoeff(CoefficientArrays arrays, jpeg_compress_struct* compressor, int column, int row) const;
  // The difference to the reference written at the same place (0 where both
  // are 0); differing and equal coefficient pairs are added to the counts
  // (either may be null). When the tile has fewer non-zero coefficients
  // than there are differences it is written plainly instead.
  bool CopyOutDeltaCoeff(CoefficientArrays arrays, jpeg_compress_struct* compressor, const DctTile* reference,
                         int column, int row, int* differing, int* equal) const;
  // True when every magnitude of the 64 values is at most 1023.
  bool CheckInput(const std::int16_t* block) const;
  // The kCoefficients values copied to `out`; true when every one of them,
  // DC terms included, lies within ±1023 (then no AC term needs a closer
  // look before it is Huffman coded). Every form gives the same answer.
  bool CopyCoefficientsWithin1023(std::int16_t* out, VectorForm form = widestVectorForm()) const;

  std::int16_t* coefficients() { return mCoefficients; }
  const std::int16_t* coefficients() const { return mCoefficients; }

private:
  bool copyIn(CoefficientArrays arrays, jpeg_decompress_struct* decompressor, int column, bool add);
  void writeOut(CoefficientArrays arrays, jpeg_compress_struct* compressor, int column, int row,
                const std::int16_t* values) const;

  std::int16_t mCoefficients[kCoefficients];
};

}  // namespace service::bmp_processing
