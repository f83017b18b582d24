#include "bitmap_compression/TrueColorTile.h"

#include "bitmap_compression/TileHash.h"
#include "bitmap_compression/PixelBlend.h"
#include "bitmap_compression/PixelMask.h"
#include "mem/MemoryAtomList.h"

#include <bit>
#include <cstring>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define NORVALE_TRUECOLOR_SSSE3 1
#endif

namespace service::bmp_processing {

namespace {

bool validRow(int row) { return row >= 0 && row < 16; }

#if defined(NORVALE_TRUECOLOR_SSSE3)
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

bool trueColourHasAvx2()
{
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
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

#if defined(NORVALE_TRUECOLOR_SSSE3)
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

// The products are summed as libjpeg sums them, with 16-bit multiply-adds:
// blue and red share a lane's two words, green fills both words of the
// other, so that a coefficient beyond 16 bits (0.587 · 2^16) is split in two
// halves; the 0.5 · B and 0.5 · R terms are shifts.
__attribute__((target("avx2"))) YccLanes yccAvx2(__m256i p)
{
  const __m256i blueRed = _mm256_and_si256(p, _mm256_set1_epi32(0x00ff00ff));
  const __m256i green = _mm256_and_si256(_mm256_srli_epi32(p, 8), _mm256_set1_epi32(0xff));
  const __m256i greens = _mm256_or_si256(green, _mm256_slli_epi32(green, 16));
  const __m256i halfBlue = _mm256_slli_epi32(_mm256_and_si256(p, _mm256_set1_epi32(0xff)), 15);
  const __m256i halfRed = _mm256_slli_epi32(_mm256_srli_epi32(blueRed, 16), 15);
  static_assert(kYg % 2 == 0 && kYg / 2 < 32768 && kCbG / 2 + 1 < 32768 && kCrG / 2 + 1 < 32768);
  YccLanes out;
  out.y = _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(blueRed, wordPair(kYb, kYr)),
                                        _mm256_madd_epi16(greens, wordPair(kYg / 2, kYg / 2))),
                       _mm256_set1_epi32(kYRound)),
      16);
  out.cb = _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(blueRed, wordPair(0, -kCbR)),
                                        _mm256_madd_epi16(greens, wordPair(-(kCbG / 2), -(kCbG - kCbG / 2)))),
                       _mm256_add_epi32(halfBlue, _mm256_set1_epi32(kChromaRound))),
      16);
  out.cr = _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(blueRed, wordPair(-kCrB, 0)),
                                        _mm256_madd_epi16(greens, wordPair(-(kCrG / 2), -(kCrG - kCrG / 2)))),
                       _mm256_add_epi32(halfRed, _mm256_set1_epi32(kChromaRound))),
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

TrueColorTile::TrueColorTile(const unsigned char* buffer, int stride) { CopyIn24(buffer, stride); }

void TrueColorTile::CopyIn(const std::uint32_t* pixels, int stride, const TileMask& mask)
{
  if (mask.isFull()) {
#if defined(NORVALE_TRUECOLOR_SSSE3)
    if (trueColourHasAvx2()) {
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
#if defined(NORVALE_TRUECOLOR_SSSE3)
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
#if defined(NORVALE_TRUECOLOR_SSSE3)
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
#if defined(NORVALE_TRUECOLOR_SSSE3)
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
#if defined(NORVALE_TRUECOLOR_SSSE3)
  if (vectors && trueColourHasAvx2()) {
    copyOutYccAvx2(mPixels, y, yStride, cb, cr, chromaStride);
    return;
  }
#endif
  copyOutYccPortable(mPixels, y, yStride, cb, cr, chromaStride);
}

void TrueColorTile::CopyIn24(const unsigned char* buffer, int stride)
{
#if defined(NORVALE_TRUECOLOR_SSSE3)
  if (hasSsse3()) {
    copyIn24RowsSsse3(mPixels, buffer, 4L * stride);
    return;
  }
#endif
  for (int r = 0; r < 16; ++r) copyIn24(r, buffer + 4L * stride * r);
}

}  // namespace service::bmp_processing
