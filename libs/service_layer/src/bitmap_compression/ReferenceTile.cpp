#include "bitmap_compression/ReferenceTile.h"

#include "bitmap_compression/CpuFeatures.h"
#include "bitmap_compression/TileHash.h"
#include "bitmap_compression/PixelMask.h"
#include "graphic/Rect.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace service::bmp_processing {

namespace {

// rowWord: the slices of one whole row of 16 pixels as the row's word. The
// classifier takes it for every row of every tile of a frame before it
// knows which tiles changed, so most of an incremental frame's time is
// spent here.
#if defined(__SSE2__)
// Eight pixels of a row in 16-bit lanes: lane i is pixel i of a half row,
// whose slice k = (i + y) mod 4 goes to bit 14 − 2i of the half's 16 bits
// (pixel x of the row to bit 30 − 2x of the word). Per phase y mod 4: the
// mask of the slice in the luminance, and the power of two that moves it
// into place, as a left shift (mullo) or a right shift (the high half of a
// product, mulhi); the other multiplier of the lane is 0.
struct RowPhases {
  std::uint16_t mask[4][8];
  std::uint16_t left[4][8];
  std::uint16_t right[4][8];
  constexpr RowPhases() : mask{}, left{}, right{}
  {
    for (int q = 0; q < 4; ++q)
      for (int i = 0; i < 8; ++i) {
        const int k = (i + q) & 3;
        const int d = 14 - 2 * i - 2 * k;
        mask[q][i] = static_cast<std::uint16_t>(3 << (2 * k));
        left[q][i] = static_cast<std::uint16_t>(d >= 0 ? 1 << d : 0);
        right[q][i] = static_cast<std::uint16_t>(d < 0 ? 1 << (16 + d) : 0);
      }
  }
};
constexpr RowPhases kPhases;

// Luminance (blue + 4·green + 2·red) >> 3 of eight pixels as 16-bit lanes.
__m128i luminances(const std::uint32_t* pixels)
{
  const __m128i low8 = _mm_set1_epi32(0xff), green4 = _mm_set1_epi32(0x3fc), red2 = _mm_set1_epi32(0x1fe);
  const auto sums = [&](__m128i v) {
    return _mm_add_epi32(_mm_add_epi32(_mm_and_si128(v, low8), _mm_and_si128(_mm_srli_epi32(v, 6), green4)),
                         _mm_and_si128(_mm_srli_epi32(v, 15), red2));
  };
  const __m128i a = sums(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)));
  const __m128i b = sums(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4)));
  // Sums stay below 1786, so the signed pack keeps them.
  return _mm_srli_epi16(_mm_packs_epi32(a, b), 3);
}

std::uint32_t rowWord(const std::uint32_t* row, int y)
{
  const int q = y & 3;
  const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPhases.mask[q]));
  const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPhases.left[q]));
  const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPhases.right[q]));
  const auto placed = [&](__m128i l) {
    const __m128i m = _mm_and_si128(l, mask);
    return _mm_or_si128(_mm_mullo_epi16(m, left), _mm_mulhi_epu16(m, right));
  };
  const __m128i high = placed(luminances(row)), low = placed(luminances(row + 8));
  // The lanes' bits do not overlap: or them together, within each half.
  __m128i t = _mm_or_si128(_mm_unpacklo_epi64(high, low), _mm_unpackhi_epi64(high, low));
  t = _mm_or_si128(t, _mm_srli_epi64(t, 32));
  t = _mm_or_si128(t, _mm_srli_epi64(t, 16));
  const auto high16 = static_cast<std::uint32_t>(_mm_extract_epi16(t, 0));
  return high16 << 16 | static_cast<std::uint32_t>(_mm_extract_epi16(t, 4));
}
#else
std::uint32_t rowWord(const std::uint32_t* row, int y)
{
  std::uint32_t word = 0;
  for (int x = 0; x < 16; ++x) word |= ReferenceTile::SliceOf(row[x], x, y) << (30 - 2 * x);
  return word;
}
#endif

// The squares of a band compared in one pass (their word pointers on the
// stack), and how many squares ahead along a row its line is asked for.
constexpr int kBandSquares = 256;
constexpr int kAheadSquares = 6;

// Whole rows top..bottom of a square against their words.
bool wholeRowsEqual(const std::uint32_t* pixels, long stride, const std::uint32_t* words, int top, int bottom)
{
  for (int y = top; y < bottom; ++y)
    if (rowWord(pixels + stride * y, y) != words[y]) return false;
  return true;
}

#if defined(NORVALE_X86_VECTORS)
// With AVX2 (chosen at run time; the program itself assumes SSE2 only) a
// row is two vectors of eight pixels whose lanes shift their slices into
// place by their own amounts, and the row's word is compared lane by lane,
// without gathering it: half the work of the SSE2 row word.
struct Avx2Phases {
  // Per phase y mod 4: lane j's luminance shift, 3 + 2·((j + y) mod 4) (the
  // sum's three low bits and the lower slices).
  std::int32_t shift[4][8];
  constexpr Avx2Phases() : shift{}
  {
    for (int q = 0; q < 4; ++q)
      for (int j = 0; j < 8; ++j) shift[q][j] = 3 + 2 * ((j + q) & 3);
  }
};
constexpr Avx2Phases kAvx2Phases;

__attribute__((target("avx2"))) inline __m256i slicesAvx2(__m256i v, __m256i shift, __m256i place)
{
  // blue + 4·green and 2·red + 0·alpha as 16-bit pairs (at most 1275), then
  // the pairs' sum.
  const __m256i pairs = _mm256_maddubs_epi16(v, _mm256_set1_epi32(0x00020401));
  const __m256i sum = _mm256_madd_epi16(pairs, _mm256_set1_epi16(1));
  return _mm256_sllv_epi32(_mm256_and_si256(_mm256_srlv_epi32(sum, shift), _mm256_set1_epi32(3)), place);
}

// Lane j holds pixel j at bits 30 − 2j and pixel j + 8 at bits 14 − 2j.
struct Avx2Row {
  __m256i first, second, lanes;
};

__attribute__((target("avx2"))) inline Avx2Row avx2Row()
{
  const __m256i first = _mm256_setr_epi32(30, 28, 26, 24, 22, 20, 18, 16);
  const __m256i second = _mm256_setr_epi32(14, 12, 10, 8, 6, 4, 2, 0);
  return {first, second,
          _mm256_or_si256(_mm256_sllv_epi32(_mm256_set1_epi32(3), first),
                          _mm256_sllv_epi32(_mm256_set1_epi32(3), second))};
}

// The lanes in which a row of 16 pixels differs from its word: none set when
// every slice is the same.
__attribute__((target("avx2"))) inline __m256i rowDifferAvx2(const std::uint32_t* row, __m256i shift,
                                                             std::uint32_t word, const Avx2Row& lanes)
{
  const __m256i slices =
      _mm256_or_si256(slicesAvx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)), shift, lanes.first),
                      slicesAvx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 8)), shift, lanes.second));
  return _mm256_xor_si256(slices, _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(word)), lanes.lanes));
}

__attribute__((target("avx2"))) bool wholeRowsEqualAvx2(const std::uint32_t* pixels, long stride,
                                                        const std::uint32_t* words, int top, int bottom)
{
  const Avx2Row lanes = avx2Row();
  __m256i differ = _mm256_setzero_si256();
  for (int y = top; y < bottom; ++y) {
    const __m256i shift = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kAvx2Phases.shift[y & 3]));
    differ = _mm256_or_si256(differ, rowDifferAvx2(pixels + stride * y, shift, words[y], lanes));
  }
  return _mm256_testz_si256(differ, differ) != 0;
}

// A band's squares, kBandSquares at most, one square after another, all 16
// rows of each. Sixteen rows read side by side are sixteen streams that the
// memory brings in at once; a band read a row at a time across its squares
// is one stream at a time, and the vector work between its loads leaves
// fewer of them under way. Each row asks for its line kAheadSquares squares
// on, where the next squares' rows continue.
__attribute__((target("avx2"))) void equalsAcrossAvx2(const std::uint32_t* pixels, long stride,
                                                      const std::uint32_t* const* words, int count, bool* same)
{
  const Avx2Row lanes = avx2Row();
  __m256i shifts[4];
  for (int q = 0; q < 4; ++q) shifts[q] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kAvx2Phases.shift[q]));
  for (int t = 0; t < count; ++t) {
    const std::uint32_t* const square = pixels + 16 * t;
    const std::uint32_t* const rows = words[t];
    __m256i differ = _mm256_setzero_si256();
    for (int y = 0; y < 16; ++y) {
      const std::uint32_t* row = square + stride * y;
      // (A hint: it never faults, also past the picture.)
      _mm_prefetch(reinterpret_cast<const char*>(row + 16 * kAheadSquares), _MM_HINT_T0);
      differ = _mm256_or_si256(differ, rowDifferAvx2(row, shifts[y & 3], rows[y], lanes));
    }
    same[t] = _mm256_testz_si256(differ, differ) != 0;
  }
}

// With AVX-512 a row of 16 pixels is one vector. Each lane keeps its
// pixel's weighted sum blue + 4·green + 2·red, whose bits 3 + 2k and 4 + 2k
// are the slice (k = (x + y) mod 4); the row's word, rotated per lane, puts
// the stored slice of pixel x (bits 30 − 2x) on the same two bits, and only
// those two bits are tested.
struct Avx512Phases {
  std::int32_t rotate[4][16];
  std::uint32_t mask[4][16];
  constexpr Avx512Phases() : rotate{}, mask{}
  {
    for (int q = 0; q < 4; ++q)
      for (int x = 0; x < 16; ++x) {
        const int to = 3 + 2 * ((x + q) & 3), from = 30 - 2 * x;
        rotate[q][x] = ((to - from) % 32 + 32) % 32;
        mask[q][x] = 3u << to;
      }
  }
};
constexpr Avx512Phases kAvx512Phases;

__attribute__((target("avx512f,avx512bw"))) void equalsAcrossAvx512(const std::uint32_t* pixels, long stride,
                                                                    const std::uint32_t* const* words, int count,
                                                                    bool* same)
{
  const __m512i weights = _mm512_set1_epi32(0x00020401), ones = _mm512_set1_epi16(1);
  __m512i rotate[4], mask[4];
  for (int q = 0; q < 4; ++q) {
    rotate[q] = _mm512_loadu_si512(kAvx512Phases.rotate[q]);
    mask[q] = _mm512_loadu_si512(kAvx512Phases.mask[q]);
  }
  // Square after square, as the AVX2 form.
  for (int t = 0; t < count; ++t) {
    const std::uint32_t* const square = pixels + 16 * t;
    const std::uint32_t* const rows = words[t];
    __m512i differ = _mm512_setzero_si512();
    for (int y = 0; y < 16; ++y) {
      const std::uint32_t* row = square + stride * y;
      _mm_prefetch(reinterpret_cast<const char*>(row + 16 * kAheadSquares), _MM_HINT_T0);  // as there
      const __m512i sums = _mm512_madd_epi16(_mm512_maddubs_epi16(_mm512_loadu_si512(row), weights), ones);
      // (The zero-masked form: the plain one trips a false "uninitialized"
      // warning in GCC 12's own header.)
      const __m512i stored = _mm512_maskz_rolv_epi32(0xffff, _mm512_set1_epi32(static_cast<int>(rows[y])), rotate[y & 3]);
      // differ | ((sums ^ stored) & mask): the slices' bits that differ.
      differ = _mm512_ternarylogic_epi32(differ, _mm512_xor_si512(sums, stored), mask[y & 3], 0xf8);
    }
    same[t] = _mm512_test_epi32_mask(differ, differ) == 0;
  }
}

// The words of all 16 rows: each row's lanes as above, or'ed together. A
// vector's lanes or'ed into one word is a chain of three shuffles and ors
// per row; eight rows' vectors are or'ed in a transposing tree instead, whose
// last vector holds the eight rows' words in order, at a third of the steps.
__attribute__((target("avx2"))) inline __m256i orAcrossPairs(__m256i a, __m256i b)
{
  return _mm256_or_si256(_mm256_unpacklo_epi32(a, b), _mm256_unpackhi_epi32(a, b));
}

__attribute__((target("avx2"))) void rowWordsAvx2(const std::uint32_t* pixels, long stride, std::uint32_t* words)
{
  const __m256i first = _mm256_setr_epi32(30, 28, 26, 24, 22, 20, 18, 16);
  const __m256i second = _mm256_setr_epi32(14, 12, 10, 8, 6, 4, 2, 0);
  __m256i shifts[4];
  for (int q = 0; q < 4; ++q) shifts[q] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kAvx2Phases.shift[q]));
  for (int top = 0; top < 16; top += 8) {
    __m256i lanes[8];
    for (int r = 0; r < 8; ++r) {
      const std::uint32_t* row = pixels + stride * (top + r);
      const __m256i shift = shifts[(top + r) & 3];
      lanes[r] = _mm256_or_si256(slicesAvx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)), shift, first),
                                 slicesAvx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 8)), shift, second));
    }
    // Per 128-bit half: rows r and r + 1 interleaved, each lane two of the
    // row's four lanes there; then rows r to r + 3, each lane all four.
    const __m256i p01 = orAcrossPairs(lanes[0], lanes[1]), p23 = orAcrossPairs(lanes[2], lanes[3]);
    const __m256i p45 = orAcrossPairs(lanes[4], lanes[5]), p67 = orAcrossPairs(lanes[6], lanes[7]);
    const __m256i q0 = _mm256_or_si256(_mm256_unpacklo_epi64(p01, p23), _mm256_unpackhi_epi64(p01, p23));
    const __m256i q4 = _mm256_or_si256(_mm256_unpacklo_epi64(p45, p67), _mm256_unpackhi_epi64(p45, p67));
    // The two halves of rows 0 to 3 and of rows 4 to 7 together.
    const __m256i rows = _mm256_or_si256(_mm256_permute2x128_si256(q0, q4, 0x20), _mm256_permute2x128_si256(q0, q4, 0x31));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + top), rows);
  }
}
#endif

using RowWords = void (*)(const std::uint32_t*, long, std::uint32_t*);

void rowWords(const std::uint32_t* pixels, long stride, std::uint32_t* words)
{
  for (int y = 0; y < 16; ++y) words[y] = rowWord(pixels + stride * y, y);
}

// A new reference of every classified tile: the whole square's words.
RowWords rowWordsOfSquare()
{
#if defined(NORVALE_X86_VECTORS)
  if (cpuHasAvx2()) return &rowWordsAvx2;
#endif
  return &rowWords;
}

using WholeRowsCompare = bool (*)(const std::uint32_t*, long, const std::uint32_t*, int, int);

WholeRowsCompare wholeRowsCompare()
{
#if defined(NORVALE_X86_VECTORS)
  if (cpuHasAvx2()) return &wholeRowsEqualAvx2;
#endif
  return &wholeRowsEqual;
}

}  // namespace

ReferenceTile::ReferenceTile() { std::memset(mRows, 0, sizeof mRows); }

void ReferenceTile::CopyIn(const std::uint32_t* pixels, int stride, const TileMask& mask)
{
  const bool full = mask.isFull();
  if (full) {
    static const RowWords words = rowWordsOfSquare();
    words(pixels, stride, mRows);
    return;
  }
  // A cell cut by a region's edge mostly leaves rows whole or untouched; a
  // whole row is one word, and only the selected pixels of the others are
  // read (the rest may lie outside the picture).
  for (int y = 0; y < 16; ++y) {
    const unsigned bits = mask.rowBits(y);
    if (bits == 0) continue;
    const std::uint32_t* row = pixels + static_cast<long>(stride) * y;
    if (bits == 0xffffu) {
      mRows[y] = rowWord(row, y);
      continue;
    }
    std::uint32_t word = mRows[y];
    for (unsigned rest = bits; rest != 0; rest &= rest - 1) {
      const int x = std::countr_zero(rest);
      const int shift = 30 - 2 * x;
      word = (word & ~(3u << shift)) | SliceOf(row[x], x, y) << shift;
    }
    mRows[y] = word;
  }
}

void ReferenceTile::CopyInColour(std::uint32_t colour)
{
  const std::uint32_t luminance = Luminance(colour);
  std::uint32_t words[4];
  for (int q = 0; q < 4; ++q) {
    // Pixels 0 to 3 of a row of phase q, in the byte's bits 7-6 to 1-0.
    std::uint32_t byte = 0;
    for (int x = 0; x < 4; ++x) byte |= (luminance >> (2 * ((x + q) & 3)) & 3u) << (6 - 2 * x);
    words[q] = byte * 0x01010101u;
  }
  for (int y = 0; y < 16; ++y) mRows[y] = words[y & 3];
}

void ReferenceTile::CopyOut(std::uint32_t* destination, int stride, const TileMask& mask,
                            const hx::ColorFilter&) const
{
  const bool full = mask.isFull();
  if (!full && mask.isEmpty()) return;
  for (int y = 0; y < 16; ++y) {
    std::uint32_t* out = destination + static_cast<long>(stride) * y;
    for (int g = 0; g < 4; ++g) {
      std::uint32_t grey = 0;
      for (int x = 4 * g; x < 4 * g + 4; ++x) grey |= slice(x, y) << (2 * ((x + y) & 3));
      const std::uint32_t colour = grey | grey << 8 | grey << 16;
      for (int x = 4 * g; x < 4 * g + 4; ++x)
        if (full || mask.testBit(16 * y + x)) out[x] = colour;
    }
  }
}

bool ReferenceTile::equals(const MicroTile& other, const TileMask& mask) const
{
  if (!mask.isEmpty()) return true;
  // Another kind has no rows to compare.
  if (other.GetType() != REFERENCE) return false;
  return std::memcmp(mRows, static_cast<const ReferenceTile&>(other).mRows, sizeof mRows) == 0;
}

bool ReferenceTile::equals(const std::uint32_t* pixels, int stride, const hx::Rect& rect) const
{
  const int left = std::clamp(rect.left, 0, 16), right = std::clamp(rect.right, 0, 16);
  const int top = std::clamp(rect.top, 0, 16), bottom = std::clamp(rect.bottom, 0, 16);
  if (left >= right) return true;
  // Whole rows (every full tile, and the rows a frame's edge cuts off): the
  // row's 16 pixels can be read.
  if (left == 0 && right == 16) {
    static const WholeRowsCompare compare = wholeRowsCompare();
    return compare(pixels, stride, mRows, top, bottom);
  }
  // A row's slices as one word, compared in the rectangle's bits.
  std::uint32_t columns = 0;
  for (int x = left; x < right; ++x) columns |= 3u << (30 - 2 * x);
  for (int y = top; y < bottom; ++y) {
    const std::uint32_t* row = pixels + static_cast<long>(stride) * y;
    std::uint32_t word = 0;
    for (int x = left; x < right; ++x) word |= SliceOf(row[x], x, y) << (30 - 2 * x);
    if ((mRows[y] & columns) != word) return false;
  }
  return true;
}

void ReferenceTile::equalsAcross(const std::uint32_t* pixels, int stride, const ReferenceTile* const* references,
                                 int count, bool* same, VectorForm form)
{
  // A square without a fingerprint is compared with rows of zeros and
  // answered false afterwards.
  static constexpr std::uint32_t kNoRows[16] = {};
  const std::uint32_t* words[kBandSquares];
  for (int first = 0; first < count; first += kBandSquares) {
    const int n = std::min(kBandSquares, count - first);
    const std::uint32_t* const band = pixels + 16L * first;
    for (int t = 0; t < n; ++t) words[t] = references[first + t] != nullptr ? references[first + t]->mRows : kNoRows;
    bool* const answers = same + first;
#if defined(NORVALE_X86_VECTORS)
    if (form == VectorForm::Avx512 && vectorFormRuns(form))
      equalsAcrossAvx512(band, stride, words, n, answers);
    else if (form != VectorForm::Plain && vectorFormRuns(VectorForm::Avx2))
      equalsAcrossAvx2(band, stride, words, n, answers);
    else
#endif
      for (int t = 0; t < n; ++t) answers[t] = wholeRowsEqual(band + 16 * t, stride, words[t], 0, 16);
    for (int t = 0; t < n; ++t)
      if (references[first + t] == nullptr) answers[t] = false;
  }
}

MicroTile* ReferenceTile::Clone() const
{
  auto* copy = new ReferenceTile;
  std::memcpy(copy->mRows, mRows, sizeof mRows);
  return copy;
}

void ReferenceTile::UpdateHash(hx::Crc16& crc) const { hashWords(crc, mRows, 16); }

}  // namespace service::bmp_processing
