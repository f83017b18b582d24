#include "bitmap_compression/TrueColorTile.h"

#include "bitmap_compression/CpuFeatures.h"
#include "bitmap_compression/TileHash.h"
#include "bitmap_compression/PixelBlend.h"
#include "bitmap_compression/PixelMask.h"
#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace service::bmp_processing {

namespace {

bool validRow(int row) { return row >= 0 && row < 16; }

#if defined(NORVALE_X86_VECTORS)
// The whole tile with the identity filter, a row (one 64-byte line) per
// step: a row whose 16 pixels all have alpha 0 is stored as it is, which is
// what blending gives such pixels; a row with any other alpha is blended
// pixel by pixel.
__attribute__((target("avx2"))) void copyOutOpaqueAvx2(std::uint32_t* destination, int stride,
                                                      const std::uint32_t* pixels)
{
  for (int y = 0; y < 16; ++y) PixelBlend::blendRow16Avx2(destination + static_cast<long>(stride) * y, pixels + 16 * y);
}
#endif

#if defined(NORVALE_X86_VECTORS)
// The JPEG strips move every lossy tile through rows of packed red, green,
// blue bytes: one byte shuffle per four pixels instead of a byte at a time.
bool hasSsse3()
{
  static const bool has = __builtin_cpu_supports("ssse3") != 0;
  return has;
}

// Four pixels (blue, green, red, alpha in memory) to twelve bytes red,
// green, blue; the last four bytes of the vector are zero.
__attribute__((target("ssse3"))) __m128i packedRgb(const std::uint32_t* in)
{
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), order);
}

__attribute__((target("ssse3"))) void copyOut24Ssse3(unsigned char* buffer, const std::uint32_t* in)
{
  // Each store's four zero bytes are overwritten by the next one; the last
  // group is stored as eight bytes and four, so that nothing past the 48
  // bytes of the row is written.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer), packedRgb(in));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + 12), packedRgb(in + 4));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + 24), packedRgb(in + 8));
  const __m128i last = packedRgb(in + 12);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(buffer + 36), last);
  const auto tail = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(last, 8)));
  std::memcpy(buffer + 44, &tail, sizeof tail);
}

__attribute__((target("ssse3"))) void copyIn24Ssse3(std::uint32_t* out, const unsigned char* buffer)
{
  // Twelve bytes red, green, blue from the given start to four pixels of
  // alpha 0; the last load starts four bytes early, so that no byte past the
  // row's 48 is read.
  const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m128i lastOrder = _mm_setr_epi8(6, 5, 4, -1, 9, 8, 7, -1, 12, 11, 10, -1, 15, 14, 13, -1);
  auto* o = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(o, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer)), order));
  _mm_storeu_si128(o + 1, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + 12)), order));
  _mm_storeu_si128(o + 2, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + 24)), order));
  _mm_storeu_si128(o + 3,
                   _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + 32)), lastOrder));
}

// A tile's 16 rows in one call: the strips move thousands of tiles.
__attribute__((target("ssse3"))) void copyOut24RowsSsse3(unsigned char* buffer, long rowBytes, const std::uint32_t* in)
{
  for (int r = 0; r < 16; ++r) copyOut24Ssse3(buffer + rowBytes * r, in + 16 * r);
}

__attribute__((target("ssse3"))) void copyIn24RowsSsse3(std::uint32_t* out, const unsigned char* buffer, long rowBytes)
{
  for (int r = 0; r < 16; ++r) copyIn24Ssse3(out + 16 * r, buffer + rowBytes * r);
}

// A whole square in, alpha cleared: two vectors a row. Every lossy tile of
// a frame is filled this way.
__attribute__((target("avx2"))) void copyInOpaqueAvx2(std::uint32_t* out, const std::uint32_t* pixels, long stride)
{
  const __m256i colour = _mm256_set1_epi32(0x00ffffff);
  for (int y = 0; y < 16; ++y) {
    const auto* row = reinterpret_cast<const __m256i*>(pixels + stride * y);
    auto* to = reinterpret_cast<__m256i*>(out + 16 * y);
    _mm256_storeu_si256(to, _mm256_and_si256(_mm256_loadu_si256(row), colour));
    _mm256_storeu_si256(to + 1, _mm256_and_si256(_mm256_loadu_si256(row + 1), colour));
  }
}
#endif

// libjpeg's RGB to YCbCr constants: FIX(x) = x · 2^16 rounded.
constexpr std::int32_t fix(double x) { return static_cast<std::int32_t>(x * 65536 + 0.5); }
constexpr std::int32_t kYr = fix(0.29900), kYg = fix(0.58700), kYb = fix(0.11400);
constexpr std::int32_t kCbR = fix(0.16874), kCbG = fix(0.33126), kHalf = fix(0.50000);
constexpr std::int32_t kCrG = fix(0.41869), kCrB = fix(0.08131);
// Luminance rounds half up; chroma adds its centre 128 and rounds with
// 0.5 − epsilon, so that it never reaches 256.
constexpr std::int32_t kYRound = 1 << 15, kChromaRound = (128 << 16) + (1 << 15) - 1;

void yccOfPixel(std::uint32_t p, int& y, int& cb, int& cr)
{
  const auto r = static_cast<std::int32_t>((p >> 16) & 0xff), g = static_cast<std::int32_t>((p >> 8) & 0xff),
             b = static_cast<std::int32_t>(p & 0xff);
  y = (kYr * r + kYg * g + kYb * b + kYRound) >> 16;
  cb = (-kCbR * r - kCbG * g + kHalf * b + kChromaRound) >> 16;
  cr = (kHalf * r - kCrG * g - kCrB * b + kChromaRound) >> 16;
}

void copyOutYccPortable(const std::uint32_t* pixels, unsigned char* y, long yStride, unsigned char* cb,
                        unsigned char* cr, long chromaStride)
{
  for (int row = 0; row < 16; row += 2) {
    int cbSum[8] = {}, crSum[8] = {};
    for (int r = row; r < row + 2; ++r)
      for (int x = 0; x < 16; ++x) {
        int luminance, blue, red;
        yccOfPixel(pixels[16 * r + x], luminance, blue, red);
        y[yStride * r + x] = static_cast<unsigned char>(luminance);
        cbSum[x / 2] += blue;
        crSum[x / 2] += red;
      }
    for (int c = 0; c < 8; ++c) {
      const int bias = 1 + (c & 1);
      cb[chromaStride * (row / 2) + c] = static_cast<unsigned char>((cbSum[c] + bias) >> 2);
      cr[chromaStride * (row / 2) + c] = static_cast<unsigned char>((crSum[c] + bias) >> 2);
    }
  }
}

#if defined(NORVALE_X86_VECTORS)
// Eight pixels' luminance and full-resolution chroma, 32 bits each.
struct YccLanes {
  __m256i y, cb, cr;
};

// Two 16-bit coefficients, one for each word of a 32-bit lane.
__attribute__((target("avx2"))) __m256i wordPair(std::int32_t low, std::int32_t high)
{
  return _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(low & 0xffff) |
                                                     static_cast<std::uint32_t>(high) << 16));
}

// The products are summed as libjpeg sums them, with 16-bit multiply-adds
// over two word pairs of each lane: (blue, red) and (green, alpha), alpha's
// coefficient 0. Green's luminance coefficient (0.587 · 2^16) is beyond 16
// bits, so its half multiplies twice the green. The chroma sums are formed
// negated, so that the 0.5 · B and 0.5 · R terms become the coefficient
// −2^15, which fits a word, and are subtracted from the rounding constant.
__attribute__((target("avx2"))) YccLanes yccAvx2(__m256i p)
{
  const __m256i blueRed = _mm256_and_si256(p, _mm256_set1_epi32(0x00ff00ff));
  const __m256i greenAlpha = _mm256_and_si256(_mm256_srli_epi32(p, 8), _mm256_set1_epi32(0x00ff00ff));
  const __m256i twiceGreen = _mm256_add_epi16(greenAlpha, greenAlpha);
  static_assert(kYg % 2 == 0 && kYg / 2 < 32768 && kHalf == 32768 && kCbG < 32768 && kCrG < 32768);
  YccLanes out;
  out.y = _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(blueRed, wordPair(kYb, kYr)),
                                        _mm256_madd_epi16(twiceGreen, wordPair(kYg / 2, 0))),
                       _mm256_set1_epi32(kYRound)),
      16);
  out.cb = _mm256_srli_epi32(
      _mm256_sub_epi32(_mm256_set1_epi32(kChromaRound),
                       _mm256_add_epi32(_mm256_madd_epi16(blueRed, wordPair(-kHalf, kCbR)),
                                        _mm256_madd_epi16(greenAlpha, wordPair(kCbG, 0)))),
      16);
  out.cr = _mm256_srli_epi32(
      _mm256_sub_epi32(_mm256_set1_epi32(kChromaRound),
                       _mm256_add_epi32(_mm256_madd_epi16(blueRed, wordPair(kCrB, -kHalf)),
                                        _mm256_madd_epi16(greenAlpha, wordPair(kCrG, 0)))),
      16);
  return out;
}

// Sixteen 32-bit values below 256 to sixteen bytes, in order.
__attribute__((target("avx2"))) __m128i yccBytesAvx2(__m256i low, __m256i high)
{
  const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8);
  return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

// The means of the 2×2 squares of two rows of sixteen values (each row two
// vectors of eight), with the bias 1, 2, 1, 2 ...: eight 32-bit values.
__attribute__((target("avx2"))) __m256i chromaMeansAvx2(__m256i top0, __m256i top1, __m256i bottom0, __m256i bottom1)
{
  const __m256i pairs = _mm256_hadd_epi32(_mm256_add_epi32(top0, bottom0), _mm256_add_epi32(top1, bottom1));
  const __m256i sums = _mm256_permute4x64_epi64(pairs, 0xD8);
  return _mm256_srli_epi32(_mm256_add_epi32(sums, _mm256_setr_epi32(1, 2, 1, 2, 1, 2, 1, 2)), 2);
}

__attribute__((target("avx2"))) void copyOutYccAvx2(const std::uint32_t* pixels, unsigned char* y, long yStride,
                                                    unsigned char* cb, unsigned char* cr, long chromaStride)
{
  for (int row = 0; row < 16; row += 2) {
    const auto* in = reinterpret_cast<const __m256i*>(pixels + 16 * row);
    const YccLanes a = yccAvx2(_mm256_loadu_si256(in)), b = yccAvx2(_mm256_loadu_si256(in + 1));
    const YccLanes c = yccAvx2(_mm256_loadu_si256(in + 2)), d = yccAvx2(_mm256_loadu_si256(in + 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y + yStride * row), yccBytesAvx2(a.y, b.y));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y + yStride * (row + 1)), yccBytesAvx2(c.y, d.y));
    const __m128i chroma = yccBytesAvx2(chromaMeansAvx2(a.cb, b.cb, c.cb, d.cb), chromaMeansAvx2(a.cr, b.cr, c.cr, d.cr));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + chromaStride * (row / 2)), chroma);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + chromaStride * (row / 2)), _mm_srli_si128(chroma, 8));
  }
}
#endif

// libjpeg's YCbCr to RGB in fixed point: red and blue each add a rounded
// FIX(k) · (chroma − 128) to the luminance; green adds the sum of its two
// products, rounded by one shift. The results are clamped to 0..255.
constexpr std::int32_t kRCr = fix(1.40200), kBCb = fix(1.77200), kGCb = fix(0.34414), kGCr = fix(0.71414);

struct RgbOfYcc {
  std::int32_t redOfCr[256], blueOfCb[256], greenOfCb[256], greenOfCr[256];
  RgbOfYcc()
  {
    for (int i = 0; i < 256; ++i) {
      const std::int32_t x = i - 128;
      redOfCr[i] = (kRCr * x + kYRound) >> 16;
      blueOfCb[i] = (kBCb * x + kYRound) >> 16;
      greenOfCb[i] = -kGCb * x;
      greenOfCr[i] = -kGCr * x + kYRound;
    }
  }
};

const RgbOfYcc& rgbOfYcc()
{
  static const RgbOfYcc tables;
  return tables;
}

std::uint32_t clampedByte(std::int32_t v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// One row's sixteen chroma values from the nearest chroma row and the next
// nearest (above for an even row, below for an odd one): three quarters and
// a quarter, vertically and then horizontally, with libjpeg's biases 8 and 7.
void upsampledRow(const unsigned char* nearest, const unsigned char* next, int out[16])
{
  int sums[10];
  for (int c = -1; c <= 8; ++c) sums[c + 1] = 3 * nearest[c] + next[c];
  for (int c = 0; c < 8; ++c) {
    out[2 * c] = (3 * sums[c + 1] + sums[c] + 8) >> 4;
    out[2 * c + 1] = (3 * sums[c + 1] + sums[c + 2] + 7) >> 4;
  }
}

void copyInYccPortable(std::uint32_t* pixels, const unsigned char* y, long yStride, const unsigned char* cb,
                       const unsigned char* cr, long chromaStride)
{
  const RgbOfYcc& t = rgbOfYcc();
  for (int row = 0; row < 16; ++row) {
    const int nearest = row / 2, next = (row & 1) == 0 ? std::max(nearest - 1, 0) : std::min(nearest + 1, 7);
    int blue[16], red[16];
    upsampledRow(cb + chromaStride * nearest, cb + chromaStride * next, blue);
    upsampledRow(cr + chromaStride * nearest, cr + chromaStride * next, red);
    for (int x = 0; x < 16; ++x) {
      const std::int32_t luminance = y[yStride * row + x];
      pixels[16 * row + x] = clampedByte(luminance + t.redOfCr[red[x]]) << 16 |
                             clampedByte(luminance + ((t.greenOfCb[blue[x]] + t.greenOfCr[red[x]]) >> 16)) << 8 |
                             clampedByte(luminance + t.blueOfCb[blue[x]]);
    }
  }
}

#if defined(NORVALE_X86_VECTORS)
#define NORVALE_YCC_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Eight chroma samples from p on, as words.
NORVALE_YCC_AVX2 __m128i chromaWords(const unsigned char* p)
{
  return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Three times the nearest row plus the next nearest, for eight columns
// from `offset` on: the row above in the low half, the row below in the
// high half.
NORVALE_YCC_AVX2 __m256i columnSums(const unsigned char* nearest, const unsigned char* above,
                                    const unsigned char* below, int offset)
{
  const __m128i n = chromaWords(nearest + offset);
  const __m128i n3 = _mm_add_epi16(n, _mm_add_epi16(n, n));
  return _mm256_add_epi16(_mm256_set_m128i(n3, n3),
                          _mm256_set_m128i(chromaWords(below + offset), chromaWords(above + offset)));
}

// Rows 2k and 2k + 1 of one chroma component upsampled at once. The two
// share their nearest chroma row k; each vector holds row 2k in its low
// half and row 2k + 1 in its high half, so the filter runs once for both.
// Only columns −1 to 8 of the rows are read.
NORVALE_YCC_AVX2 void upsampledPairAvx2(const unsigned char* nearest, const unsigned char* above,
                                        const unsigned char* below, __m256i& even, __m256i& odd)
{
  const __m256i left = columnSums(nearest, above, below, -1), centre = columnSums(nearest, above, below, 0),
                right = columnSums(nearest, above, below, 1);
  const __m256i centre3 = _mm256_add_epi16(centre, _mm256_add_epi16(centre, centre));
  const __m256i toLeft =
      _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(centre3, left), _mm256_set1_epi16(8)), 4);
  const __m256i toRight =
      _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(centre3, right), _mm256_set1_epi16(7)), 4);
  const __m256i low = _mm256_unpacklo_epi16(toLeft, toRight), high = _mm256_unpackhi_epi16(toLeft, toRight);
  even = _mm256_permute2x128_si256(low, high, 0x20);
  odd = _mm256_permute2x128_si256(low, high, 0x31);
}

// Sixteen pixels of one row from their luminance bytes and upsampled
// chroma words. The constants beyond 16 bits are split: FIX(1.402) =
// 2^16 + 26345, FIX(1.772) = 2^17 − 2 · 7471, −FIX(0.71414) = −2^16 + 18734,
// so each product is a whole multiple of the chroma plus a 16-bit one.
// (a · 26345 + 2^15) >> 16 is the high half of 2a · 26345, plus one,
// halved; (−2 · 7471 · a + 2^15) >> 16 is the rounded high product of a
// and −7471 at 15 bits.
NORVALE_YCC_AVX2 void rgbRowAvx2(std::uint32_t* out, const unsigned char* y, __m256i cb, __m256i cr)
{
  static_assert(kRCr - 65536 == 26345 && 131072 - kBCb == 2 * 7471 && 65536 - kGCr == 18734 && kGCb == 22554);
  const __m256i luminance = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
  const __m256i centre = _mm256_set1_epi16(128);
  const __m256i b = _mm256_sub_epi16(cb, centre), r = _mm256_sub_epi16(cr, centre);
  const __m256i r2 = _mm256_add_epi16(r, r);
  const __m256i redOffset = _mm256_add_epi16(
      r, _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(r2, _mm256_set1_epi16(26345)), _mm256_set1_epi16(1)), 1));
  const __m256i blueOffset = _mm256_add_epi16(_mm256_add_epi16(b, b), _mm256_mulhrs_epi16(b, _mm256_set1_epi16(-7471)));
  const __m256i factors = _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(-kGCb & 0xffff) |
                                                                      static_cast<std::uint32_t>(18734) << 16));
  const __m256i half = _mm256_set1_epi32(kYRound);
  const __m256i greenLow =
      _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(b, r), factors), half), 16);
  const __m256i greenHigh =
      _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(b, r), factors), half), 16);
  const __m256i greenOffset = _mm256_sub_epi16(_mm256_packs_epi32(greenLow, greenHigh), r);
  // Saturating packs clamp to 0..255 as libjpeg's range limit does; within
  // each half: blue and red bytes, green and zero bytes, then per pixel
  // blue, green, red, 0.
  const __m256i blueRed = _mm256_packus_epi16(_mm256_add_epi16(luminance, blueOffset), _mm256_add_epi16(luminance, redOffset));
  const __m256i greenZero = _mm256_packus_epi16(_mm256_add_epi16(luminance, greenOffset), _mm256_setzero_si256());
  const __m256i blueGreen = _mm256_unpacklo_epi8(blueRed, greenZero), redZero = _mm256_unpackhi_epi8(blueRed, greenZero);
  const __m256i low = _mm256_unpacklo_epi16(blueGreen, redZero), high = _mm256_unpackhi_epi16(blueGreen, redZero);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(low, high, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_permute2x128_si256(low, high, 0x31));
}

__attribute__((target("avx2"))) void copyInYccAvx2(std::uint32_t* pixels, const unsigned char* y, long yStride,
                                                   const unsigned char* cb, const unsigned char* cr,
                                                   long chromaStride)
{
  for (int k = 0; k < 8; ++k) {
    const long above = chromaStride * std::max(k - 1, 0), nearest = chromaStride * k,
               below = chromaStride * std::min(k + 1, 7);
    __m256i blueEven, blueOdd, redEven, redOdd;
    upsampledPairAvx2(cb + nearest, cb + above, cb + below, blueEven, blueOdd);
    upsampledPairAvx2(cr + nearest, cr + above, cr + below, redEven, redOdd);
    rgbRowAvx2(pixels + 32 * k, y + yStride * 2 * k, blueEven, redEven);
    rgbRowAvx2(pixels + 32 * k + 16, y + yStride * (2 * k + 1), blueOdd, redOdd);
  }
}
#undef NORVALE_YCC_AVX2

// GCC 12's 512-bit intrinsics pass an "undefined" placeholder vector that
// its own flow analysis then takes for an uninitialised read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#define NORVALE_YCC_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"), always_inline)) inline

// The byte permutes of the 512-bit form. A chroma source holds, a 16-byte
// lane each, columns −1 to 8 of the chroma rows above, at and below a
// chroma row k (lane bytes 0 to 9). The permutes lay out, for output rows
// 2k (words 0 to 15) and 2k + 1 (words 16 to 31), pixel p's two byte pairs:
// the nearest and the next nearest row at the pixel's own column p / 2, and
// the same at its side column (p / 2 − 1 for an even pixel, + 1 for an odd
// one). One multiply-add of each pair with (9, 3) and (3, 1) gives three
// times the vertical sum at the own column and the sum at the side column.
struct YccPermutes {
  alignas(64) unsigned char own[64];
  alignas(64) unsigned char side[64];
  alignas(64) std::int16_t bias[32];
  constexpr YccPermutes() : own(), side(), bias()
  {
    for (int w = 0; w < 32; ++w) {
      const int p = w % 16, column = p / 2, sideColumn = (p & 1) == 0 ? column - 1 : column + 1;
      const int next = w < 16 ? 0 : 32;  // the row above for row 2k, below for 2k + 1
      own[2 * w] = static_cast<unsigned char>(16 + column + 1);
      own[2 * w + 1] = static_cast<unsigned char>(next + column + 1);
      side[2 * w] = static_cast<unsigned char>(16 + sideColumn + 1);
      side[2 * w + 1] = static_cast<unsigned char>(next + sideColumn + 1);
      bias[w] = static_cast<std::int16_t>((p & 1) == 0 ? 8 : 7);
    }
  }
};
constexpr YccPermutes kYccPermutes;

// Columns −1 to 8 of the three chroma rows, a lane each; the loads read no
// byte beyond them.
NORVALE_YCC_AVX512 __m512i chromaRows512(const unsigned char* above, const unsigned char* nearest,
                                         const unsigned char* below)
{
  const __m512i first = _mm512_zextsi128_si512(_mm_maskz_loadu_epi8(0x3ff, above - 1));
  const __m512i second = _mm512_inserti32x4(first, _mm_maskz_loadu_epi8(0x3ff, nearest - 1), 1);
  return _mm512_inserti32x4(second, _mm_maskz_loadu_epi8(0x3ff, below - 1), 2);
}

// One chroma component of rows 2k and 2k + 1 upsampled, as 32 words in
// the pixels' order.
NORVALE_YCC_AVX512 __m512i upsampledPair512(__m512i rows)
{
  const __m512i own = _mm512_permutexvar_epi8(_mm512_load_si512(kYccPermutes.own), rows);
  const __m512i side = _mm512_permutexvar_epi8(_mm512_load_si512(kYccPermutes.side), rows);
  const __m512i sum = _mm512_add_epi16(_mm512_maddubs_epi16(own, _mm512_set1_epi16(0x0309)),
                                       _mm512_maddubs_epi16(side, _mm512_set1_epi16(0x0103)));
  return _mm512_srli_epi16(_mm512_add_epi16(sum, _mm512_load_si512(kYccPermutes.bias)), 4);
}

// rgbRowAvx2's arithmetic for two rows at once: row 2k in the low half of
// each vector, row 2k + 1 in the high half.
NORVALE_YCC_AVX512 void rgbRows512(std::uint32_t* out, const unsigned char* y0, const unsigned char* y1, __m512i cb,
                                   __m512i cr)
{
  const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y0))),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(y1)), 1);
  const __m512i luminance = _mm512_cvtepu8_epi16(bytes);
  const __m512i centre = _mm512_set1_epi16(128);
  const __m512i b = _mm512_sub_epi16(cb, centre), r = _mm512_sub_epi16(cr, centre);
  const __m512i r2 = _mm512_add_epi16(r, r);
  const __m512i redOffset = _mm512_add_epi16(
      r, _mm512_srai_epi16(_mm512_add_epi16(_mm512_mulhi_epi16(r2, _mm512_set1_epi16(26345)), _mm512_set1_epi16(1)), 1));
  const __m512i blueOffset = _mm512_add_epi16(_mm512_add_epi16(b, b), _mm512_mulhrs_epi16(b, _mm512_set1_epi16(-7471)));
  const __m512i factors = _mm512_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(-kGCb & 0xffff) |
                                                                      static_cast<std::uint32_t>(18734) << 16));
  const __m512i half = _mm512_set1_epi32(kYRound);
  const __m512i greenLow =
      _mm512_srai_epi32(_mm512_add_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi16(b, r), factors), half), 16);
  const __m512i greenHigh =
      _mm512_srai_epi32(_mm512_add_epi32(_mm512_madd_epi16(_mm512_unpackhi_epi16(b, r), factors), half), 16);
  const __m512i greenOffset = _mm512_sub_epi16(_mm512_packs_epi32(greenLow, greenHigh), r);
  const __m512i blueRed =
      _mm512_packus_epi16(_mm512_add_epi16(luminance, blueOffset), _mm512_add_epi16(luminance, redOffset));
  const __m512i greenZero = _mm512_packus_epi16(_mm512_add_epi16(luminance, greenOffset), _mm512_setzero_si512());
  const __m512i blueGreen = _mm512_unpacklo_epi8(blueRed, greenZero), redZero = _mm512_unpackhi_epi8(blueRed, greenZero);
  // Each 128-bit lane holds eight pixels of a row; the low interleave has
  // the first four of each lane, the high one the last four.
  const __m512i low = _mm512_unpacklo_epi16(blueGreen, redZero), high = _mm512_unpackhi_epi16(blueGreen, redZero);
  _mm512_storeu_si512(out, _mm512_permutex2var_epi64(low, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), high));
  _mm512_storeu_si512(out + 16, _mm512_permutex2var_epi64(low, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), high));
}

__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void copyInYcc512(
    std::uint32_t* pixels, const unsigned char* y, long yStride, const unsigned char* cb, const unsigned char* cr,
    long chromaStride)
{
  for (int k = 0; k < 8; ++k) {
    const long above = chromaStride * std::max(k - 1, 0), nearest = chromaStride * k,
               below = chromaStride * std::min(k + 1, 7);
    const __m512i blue = upsampledPair512(chromaRows512(cb + above, cb + nearest, cb + below));
    const __m512i red = upsampledPair512(chromaRows512(cr + above, cr + nearest, cr + below));
    rgbRows512(pixels + 32 * k, y + yStride * 2 * k, y + yStride * (2 * k + 1), blue, red);
  }
}
#undef NORVALE_YCC_AVX512
#pragma GCC diagnostic pop
#endif

std::uint16_t packed(std::uint32_t p)
{
  const std::uint32_t red = (p >> 16) & 0xff, green = (p >> 8) & 0xff, blue = p & 0xff;
  return static_cast<std::uint16_t>(((p >> 24) != 0 ? 0x8000u : 0u) | (red >> 3) << 10 | (green >> 3) << 5 |
                                    (blue >> 3));
}

std::uint32_t unpacked(std::uint16_t v)
{
  const std::uint32_t red = ((v >> 10) & 0x1f) << 3, green = ((v >> 5) & 0x1f) << 3, blue = (v & 0x1f) << 3;
  return ((v & 0x8000u) != 0 ? 0xff000000u : 0u) | red << 16 | green << 8 | blue;
}

}  // namespace

TrueColorTile::TrueColorTile() { std::memset(mPixels, 0, sizeof mPixels); }

void TrueColorTile::CopyIn(const std::uint32_t* pixels, int stride, const TileMask& mask)
{
  if (mask.isFull()) {
#if defined(NORVALE_X86_VECTORS)
    if (cpuHasAvx2()) {
      copyInOpaqueAvx2(mPixels, pixels, stride);
      return;
    }
#endif
    for (int y = 0; y < 16; ++y) {
      const std::uint32_t* row = pixels + static_cast<long>(stride) * y;
      std::uint32_t* out = mPixels + 16 * y;
      for (int x = 0; x < 16; ++x) out[x] = row[x] & 0x00ffffffu;
    }
    return;
  }
  // Row by row: whole rows at once, and only the selected pixels of the
  // others read (the rest may lie outside the picture).
  for (int y = 0; y < 16; ++y) {
    const unsigned bits = mask.rowBits(y);
    if (bits == 0) continue;
    const std::uint32_t* row = pixels + static_cast<long>(stride) * y;
    std::uint32_t* out = mPixels + 16 * y;
    if (bits == 0xffffu) {
      std::memmove(out, row, 16 * sizeof(std::uint32_t));
      continue;
    }
    for (unsigned rest = bits; rest != 0; rest &= rest - 1) {
      const int x = std::countr_zero(rest);
      out[x] = row[x];
    }
  }
}

void TrueColorTile::CopyOut(std::uint32_t* destination, int stride, const TileMask& mask,
                            const hx::ColorFilter& filter) const
{
  if (mask.isEmpty()) return;
  const PixelBlend blend(filter);
  const bool full = mask.isFull();
#if defined(NORVALE_X86_VECTORS)
  if (full && blend.identity() && cpuHasAvx2()) {
    copyOutOpaqueAvx2(destination, stride, mPixels);
    return;
  }
#endif
  if (full && blend.keepsColours()) {
    // A whole tile of one alpha (a received picture has alpha 0 throughout)
    // is blended with one weight, row by row.
    std::uint32_t any = 0, all = 0xffffffffu;
    for (int n = 0; n < 256; ++n) {
      any |= mPixels[n];
      all &= mPixels[n];
    }
    if (((any ^ all) >> 24) == 0) {
      const std::uint32_t alpha = blend.filteredAlpha(mPixels[0] >> 24);
      for (int y = 0; y < 16; ++y)
        PixelBlend::blendRow(destination + static_cast<long>(stride) * y, mPixels + 16 * y, 16, alpha);
      return;
    }
  }
  for (int y = 0; y < 16; ++y) {
    std::uint32_t* out = destination + static_cast<long>(stride) * y;
    const std::uint32_t* in = mPixels + 16 * y;
    if (full && blend.identity()) {
      // Opaque pixels are copied unchanged; only the others are blended.
      std::uint32_t alphas = 0;
      for (int x = 0; x < 16; ++x) alphas |= in[x];
      if ((alphas & 0xff000000u) == 0) {
        std::memcpy(out, in, 16 * sizeof(std::uint32_t));
        continue;
      }
      for (int x = 0; x < 16; ++x) {
        if ((in[x] >> 24) == 0)
          out[x] = in[x];
        else
          PixelBlend::blend(out[x], in[x]);
      }
      continue;
    }
    unsigned row = 0xffffu;
    if (!full) {
      row = 0;
      for (int x = 0; x < 16; ++x)
        if (mask.testBit(16 * y + x)) row |= 1u << x;
      if (row == 0) continue;
    }
    if (blend.keepsColours()) {
      // One run of pixels of one alpha (a clip cuts a tile's rows into one
      // run each) is blended with one weight.
      const int first = __builtin_ctz(row);
      const unsigned run = row >> first;
      const int length = 32 - __builtin_clz(run);
      std::uint32_t any = 0, all = 0xffffffffu;
      for (int x = 0; x < 16; ++x) {
        any |= in[x];
        all &= in[x];
      }
      if ((run & (run + 1)) == 0 && ((any ^ all) >> 24) == 0) {
        PixelBlend::blendRow(out + first, in + first, length, blend.filteredAlpha(in[0] >> 24));
        continue;
      }
    }
    for (int x = 0; x < 16; ++x)
      if (((row >> x) & 1u) != 0) blend.apply(out[x], in[x]);
  }
}

bool TrueColorTile::equals(const std::uint32_t* pixels, int stride, const TileMask& mask) const
{
  if (mask.isFull()) {
    for (int y = 0; y < 16; ++y)
      if (std::memcmp(mPixels + 16 * y, pixels + static_cast<long>(stride) * y, 16 * sizeof(std::uint32_t)) != 0)
        return false;
    return true;
  }
  if (mask.isEmpty()) return true;
  for (int n = 0; n < 256; ++n)
    if (mask.testBit(n) && mPixels[n] != pixels[static_cast<long>(stride) * (n >> 4) + (n & 15)]) return false;
  return true;
}

bool TrueColorTile::equals(const MicroTile& other, const TileMask& mask) const
{
  if (other.GetType() != TRUE_COLOR) return false;
  return equals(static_cast<const TrueColorTile&>(other).mPixels, 16, mask);
}

MicroTile* TrueColorTile::Clone() const
{
  auto* copy = new TrueColorTile;
  std::memcpy(copy->mPixels, mPixels, sizeof mPixels);
  return copy;
}

void TrueColorTile::UpdateHash(hx::Crc16& crc) const { hashWords(crc, mPixels, 256); }

void TrueColorTile::serialize(hx::mem::MemoryAtomList& out) const
{
  unsigned char bytes[512];
  for (int n = 0; n < 256; ++n) {
    const std::uint16_t v = packed(mPixels[n]);
    bytes[2 * n] = static_cast<unsigned char>(v);
    bytes[2 * n + 1] = static_cast<unsigned char>(v >> 8);
  }
  out.push_back(bytes, sizeof bytes);
}

bool TrueColorTile::deserialize(hx::mem::MemoryAtomList& in)
{
  unsigned char bytes[512];
  if (in.size() < sizeof bytes) return false;
  in.pop_front(bytes, sizeof bytes);
  for (int n = 0; n < 256; ++n)
    mPixels[n] = unpacked(static_cast<std::uint16_t>(bytes[2 * n] | bytes[2 * n + 1] << 8));
  return true;
}

void TrueColorTile::copyOut24(unsigned char* buffer, int row) const
{
  if (!validRow(row)) return;
  const std::uint32_t* in = mPixels + 16 * row;
#if defined(NORVALE_X86_VECTORS)
  if (hasSsse3()) {
    copyOut24Ssse3(buffer, in);
    return;
  }
#endif
  for (int x = 0; x < 16; ++x) {
    buffer[3 * x] = static_cast<unsigned char>(in[x] >> 16);
    buffer[3 * x + 1] = static_cast<unsigned char>(in[x] >> 8);
    buffer[3 * x + 2] = static_cast<unsigned char>(in[x]);
  }
}

void TrueColorTile::copyIn24(int row, const unsigned char* buffer)
{
  if (!validRow(row)) return;
  std::uint32_t* out = mPixels + 16 * row;
#if defined(NORVALE_X86_VECTORS)
  if (hasSsse3()) {
    copyIn24Ssse3(out, buffer);
    return;
  }
#endif
  for (int x = 0; x < 16; ++x)
    out[x] = static_cast<std::uint32_t>(buffer[3 * x]) << 16 | static_cast<std::uint32_t>(buffer[3 * x + 1]) << 8 |
             buffer[3 * x + 2];
}

void TrueColorTile::copyOut32(unsigned char* buffer, int row) const
{
  if (!validRow(row)) return;
  const std::uint32_t* in = mPixels + 16 * row;
  for (int x = 0; x < 16; ++x)
    for (int b = 0; b < 4; ++b) buffer[4 * x + b] = static_cast<unsigned char>(in[x] >> (8 * b));
}

void TrueColorTile::copyIn32(int row, const unsigned char* buffer)
{
  if (!validRow(row)) return;
  std::uint32_t* out = mPixels + 16 * row;
  for (int x = 0; x < 16; ++x) {
    std::uint32_t p = 0;
    for (int b = 0; b < 4; ++b) p |= static_cast<std::uint32_t>(buffer[4 * x + b]) << (8 * b);
    out[x] = p;
  }
}

// The two row records differ only in their size and their row copies.
template <unsigned Size>
void TrueColorTile::writeRow(hx::mem::MemoryAtomList& out, int row,
                             void (TrueColorTile::*copyOut)(unsigned char*, int) const) const
{
  if (!validRow(row)) return;
  unsigned char bytes[Size];
  (this->*copyOut)(bytes, row);
  out.push_back(bytes, Size);
}

template <unsigned Size>
bool TrueColorTile::readRow(int row, hx::mem::MemoryAtomList& in,
                            void (TrueColorTile::*copyIn)(int, const unsigned char*))
{
  unsigned char bytes[Size];
  if (!validRow(row) || in.size() < Size) return false;
  in.pop_front(bytes, Size);
  (this->*copyIn)(row, bytes);
  return true;
}

void TrueColorTile::SerializeRgbRow(hx::mem::MemoryAtomList& out, int row) const
{
  writeRow<48>(out, row, &TrueColorTile::copyOut24);
}

bool TrueColorTile::DeserializeRgbRow(int row, hx::mem::MemoryAtomList& in)
{
  return readRow<48>(row, in, &TrueColorTile::copyIn24);
}

void TrueColorTile::SerializeRgbaRow(hx::mem::MemoryAtomList& out, int row) const
{
  writeRow<64>(out, row, &TrueColorTile::copyOut32);
}

bool TrueColorTile::DeserializeRgbaRow(int row, hx::mem::MemoryAtomList& in)
{
  return readRow<64>(row, in, &TrueColorTile::copyIn32);
}

void TrueColorTile::CopyOut24(unsigned char* buffer, int stride) const
{
#if defined(NORVALE_X86_VECTORS)
  if (hasSsse3()) {
    copyOut24RowsSsse3(buffer, 4L * stride, mPixels);
    return;
  }
#endif
  for (int r = 0; r < 16; ++r) copyOut24(buffer + 4L * stride * r, r);
}

void TrueColorTile::CopyOutYcc(unsigned char* y, int yStride, unsigned char* cb, unsigned char* cr, int chromaStride,
                               bool vectors) const
{
#if defined(NORVALE_X86_VECTORS)
  if (vectors && cpuHasAvx2()) {
    copyOutYccAvx2(mPixels, y, yStride, cb, cr, chromaStride);
    return;
  }
#endif
  copyOutYccPortable(mPixels, y, yStride, cb, cr, chromaStride);
}

void TrueColorTile::CopyInYcc(const unsigned char* y, int yStride, const unsigned char* cb, const unsigned char* cr,
                              int chromaStride, VectorForm form)
{
#if defined(NORVALE_X86_VECTORS)
  if (form == VectorForm::Avx512 && vectorFormRuns(form)) {
    copyInYcc512(mPixels, y, yStride, cb, cr, chromaStride);
    return;
  }
  if (form != VectorForm::Plain && vectorFormRuns(VectorForm::Avx2)) {
    copyInYccAvx2(mPixels, y, yStride, cb, cr, chromaStride);
    return;
  }
#else
  (void)form;
#endif
  copyInYccPortable(mPixels, y, yStride, cb, cr, chromaStride);
}

void TrueColorTile::CopyIn24(const unsigned char* buffer, int stride)
{
#if defined(NORVALE_X86_VECTORS)
  if (hasSsse3()) {
    copyIn24RowsSsse3(mPixels, buffer, 4L * stride);
    return;
  }
#endif
  for (int r = 0; r < 16; ++r) copyIn24(r, buffer + 4L * stride * r);
}

}  // namespace service::bmp_processing
