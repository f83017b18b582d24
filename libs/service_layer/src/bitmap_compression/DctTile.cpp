#include "bitmap_compression/DctTile.h"

#include "Crc16.h"
#include "bitmap_compression/CpuFeatures.h"

#include <cstdio>
#include <cstring>
#include <jpeglib.h>

namespace service::bmp_processing {

namespace {

// Blocks across and down one tile for each component: 2×2 luminance, 1×1
// chroma. Any other strip would not fit the tile's six blocks.
constexpr int kBlocksAcross[3] = {2, 1, 1};
constexpr int kBlocksDown[3] = {2, 1, 1};
// Where each component's blocks start in the tile.
constexpr int kFirstBlock[3] = {0, 4, 5};

bool stripFits(const jpeg_component_info* components, int count, int column, int row, bool fromHeader,
               JDIMENSION width, JDIMENSION height)
{
  if (components == nullptr || count != 3 || column < 0 || row < 0 || width == 0 || height == 0) return false;
  for (int c = 0; c < 3; ++c) {
    const jpeg_component_info& info = components[c];
    int across = info.h_samp_factor, down = info.v_samp_factor;
    if (fromHeader) {
      // The blocks per tile as a strip's own header gives them.
      across = static_cast<int>(info.width_in_blocks * 16 / width);
      down = static_cast<int>(info.height_in_blocks * 16 / height);
    }
    if (across != kBlocksAcross[c] || down != kBlocksDown[c]) return false;
    if (static_cast<long long>(column + 1) * across > info.width_in_blocks) return false;
    if (static_cast<long long>(row + 1) * down > info.height_in_blocks) return false;
  }
  return true;
}

#if defined(NORVALE_X86_VECTORS)
// The copy and the range test in one pass over the coefficients: whole
// vectors of minima and maxima instead of a test per value.
__attribute__((target("avx2"))) bool copyWithin1023Avx2(const std::int16_t* in, std::int16_t* out)
{
  static_assert(DctTile::kCoefficients % 32 == 0);
  __m256i high = _mm256_set1_epi16(-32768), low = _mm256_set1_epi16(32767);
  for (int k = 0; k < DctTile::kCoefficients; k += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + k));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + k + 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k + 16), b);
    high = _mm256_max_epi16(high, _mm256_max_epi16(a, b));
    low = _mm256_min_epi16(low, _mm256_min_epi16(a, b));
  }
  const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi16(high, _mm256_set1_epi16(1023)),
                                          _mm256_cmpgt_epi16(_mm256_set1_epi16(-1023), low));
  return _mm256_testz_si256(outside, outside) != 0;
}

__attribute__((target("avx512f,avx512bw"))) bool copyWithin1023Avx512(const std::int16_t* in, std::int16_t* out)
{
  static_assert(DctTile::kCoefficients % 64 == 0);
  __m512i high = _mm512_set1_epi16(-32768), low = _mm512_set1_epi16(32767);
  for (int k = 0; k < DctTile::kCoefficients; k += 64) {
    const __m512i a = _mm512_loadu_si512(in + k), b = _mm512_loadu_si512(in + k + 32);
    _mm512_storeu_si512(out + k, a);
    _mm512_storeu_si512(out + k + 32, b);
    high = _mm512_max_epi16(high, _mm512_max_epi16(a, b));
    low = _mm512_min_epi16(low, _mm512_min_epi16(a, b));
  }
  return (_mm512_cmpgt_epi16_mask(high, _mm512_set1_epi16(1023)) |
          _mm512_cmpgt_epi16_mask(_mm512_set1_epi16(-1023), low)) == 0;
}
#endif

}  // namespace

DctTile::DctTile() { std::memset(mCoefficients, 0, sizeof mCoefficients); }

DctTile::DctTile(const std::int16_t* coefficients) { std::memcpy(mCoefficients, coefficients, sizeof mCoefficients); }

void DctTile::CopyOut(std::uint32_t*, int, const TileMask&, const hx::ColorFilter&) const {}

bool DctTile::equals(const MicroTile& other, const TileMask&) const
{
  if (other.GetType() != DCT_COEFFICIENTS) return false;
  return std::memcmp(mCoefficients, static_cast<const DctTile&>(other).mCoefficients, sizeof mCoefficients) == 0;
}

MicroTile* DctTile::Clone() const
{
  auto* copy = new DctTile;
  std::memcpy(copy->mCoefficients, mCoefficients, sizeof mCoefficients);
  return copy;
}

void DctTile::UpdateHash(hx::Crc16& crc) const
{
  unsigned char bytes[2 * kCoefficients];
  for (int i = 0; i < kCoefficients; ++i) {
    const auto v = static_cast<std::uint16_t>(mCoefficients[i]);
    bytes[2 * i] = static_cast<unsigned char>(v);
    bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
  }
  crc.crc16_update(bytes, sizeof bytes);
}

bool DctTile::copyIn(CoefficientArrays arrays, jpeg_decompress_struct* decompressor, int column, bool add)
{
  if (arrays == nullptr || decompressor == nullptr) return false;
  if (!stripFits(decompressor->comp_info, decompressor->num_components, column, 0, true,
                 decompressor->image_width, decompressor->image_height))
    return false;
  for (int c = 0; c < 3; ++c) {
    const int across = kBlocksAcross[c];
    const JBLOCKARRAY rows = (*decompressor->mem->access_virt_barray)(
        reinterpret_cast<j_common_ptr>(decompressor), arrays[c], 0, static_cast<JDIMENSION>(kBlocksDown[c]), FALSE);
    for (int r = 0; r < kBlocksDown[c]; ++r) {
      for (int b = 0; b < across; ++b) {
        const JCOEF* block = rows[r][column * across + b];
        std::int16_t* tile = mCoefficients + 64 * (kFirstBlock[c] + r * across + b);
        for (int i = 0; i < 64; ++i)
          tile[i] = add ? static_cast<std::int16_t>(static_cast<std::uint16_t>(tile[i]) +
                                                    static_cast<std::uint16_t>(block[i]))
                        : static_cast<std::int16_t>(block[i]);
      }
    }
  }
  return true;
}

bool DctTile::CopyInCoeff(CoefficientArrays arrays, jpeg_decompress_struct* decompressor, int column)
{
  return copyIn(arrays, decompressor, column, false);
}

bool DctTile::CopyInDeltaCoeff(CoefficientArrays arrays, jpeg_decompress_struct* decompressor, int column)
{
  return copyIn(arrays, decompressor, column, true);
}

void DctTile::writeOut(CoefficientArrays arrays, jpeg_compress_struct* compressor, int column, int row,
                       const std::int16_t* values) const
{
  for (int c = 0; c < 3; ++c) {
    const int across = kBlocksAcross[c], down = kBlocksDown[c];
    const JBLOCKARRAY rows = (*compressor->mem->access_virt_barray)(
        reinterpret_cast<j_common_ptr>(compressor), arrays[c], static_cast<JDIMENSION>(row * down),
        static_cast<JDIMENSION>(down), TRUE);
    for (int r = 0; r < down; ++r)
      for (int b = 0; b < across; ++b)
        std::memcpy(rows[r][column * across + b], values + 64 * (kFirstBlock[c] + r * across + b),
                    64 * sizeof(JCOEF));
  }
}

bool DctTile::CopyOutCoeff(CoefficientArrays arrays, jpeg_compress_struct* compressor, int column, int row) const
{
  if (arrays == nullptr || compressor == nullptr) return false;
  if (!stripFits(compressor->comp_info, compressor->num_components, column, row, false, compressor->image_width,
                 compressor->image_height))
    return false;
  writeOut(arrays, compressor, column, row, mCoefficients);
  return true;
}

bool DctTile::CopyOutDeltaCoeff(CoefficientArrays arrays, jpeg_compress_struct* compressor,
                                const DctTile* reference, int column, int row, int* differing, int* equal) const
{
  if (arrays == nullptr || compressor == nullptr || reference == nullptr) return false;
  if (!stripFits(compressor->comp_info, compressor->num_components, column, row, false, compressor->image_width,
                 compressor->image_height))
    return false;
  std::int16_t delta[kCoefficients];
  int differences = 0, pairs = 0, nonZero = 0;
  for (int i = 0; i < kCoefficients; ++i) {
    const std::int16_t t = mCoefficients[i], r = reference->mCoefficients[i];
    if (t != 0) ++nonZero;
    if (t == 0 && r == 0) {
      delta[i] = 0;
      continue;
    }
    delta[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(t) - static_cast<std::uint16_t>(r));
    if (t != r)
      ++differences;
    else
      ++pairs;
  }
  if (differing != nullptr) *differing += differences;
  if (equal != nullptr) *equal += pairs;
  writeOut(arrays, compressor, column, row, nonZero < differences ? mCoefficients : delta);
  return true;
}

bool DctTile::CheckInput(const std::int16_t* block) const
{
  if (block == nullptr) return false;
  for (int i = 0; i < 64; ++i)
    if (block[i] > 1023 || block[i] < -1023) return false;
  return true;
}

bool DctTile::CopyCoefficientsWithin1023(std::int16_t* out, VectorForm form) const
{
#if defined(NORVALE_X86_VECTORS)
  if (form == VectorForm::Avx512 && vectorFormRuns(form)) return copyWithin1023Avx512(mCoefficients, out);
  if (form != VectorForm::Plain && vectorFormRuns(VectorForm::Avx2)) return copyWithin1023Avx2(mCoefficients, out);
#else
  (void)form;
#endif
  std::memcpy(out, mCoefficients, sizeof mCoefficients);
  int outside = 0;
  for (const std::int16_t c : mCoefficients) outside |= c > 1023 || c < -1023 ? 1 : 0;
  return outside == 0;
}

}  // namespace service::bmp_processing
