#include "bitmap_compression/ClassifyTile.h"

#include "applicationsharing/RefBitmap.h"
#include "bitmap_compression/CpuFeatures.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/MegaJpegCloud.h"
#include "bitmap_compression/PaletteBasedTile.h"
#include "bitmap_compression/PixelMask.h"
#include "bitmap_compression/PrefetchLines.h"
#include "bitmap_compression/ReferenceTile.h"
#include "bitmap_compression/SquaredDistances.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/BitArray.h"
#include "graphic/Bitmap.h"
#include "graphic/RGBQUAD.h"
#include "graphic/Rectlist.h"
#include "graphic/Region.h"
#include "log/FullLog.h"
#include "time/Clock.h"

#include <algorithm>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <atomic>
#include <cstring>
#include <bit>
#include <cstddef>
#include <utility>
#include <sstream>

namespace service::bmp_processing {

namespace {

// The source name of this module's log lines.
constexpr const char* kClassifyTileSource = "libs/service_layer/src/bitmap_compression/AnalyzeTile";
constexpr const char* kProfileType = "service_layer_SortedPixelClouds";

std::atomic<int> gProfileSessions{0};
std::atomic<bool> gProfileTypeLogged{false};

// RgbSquareDistance, with the common case of two colours without alpha
// (where it is the plain squared RGB distance) inline.
std::uint32_t distanceOf(std::uint32_t a, std::uint32_t b)
{
  if (a == b) return 0;  // flat areas, most of a screen
  if (((a | b) & 0xff000000u) != 0) return hx::RGBQUAD::RgbSquareDistance(a, b);
  const int dr = static_cast<int>((a >> 16) & 0xff) - static_cast<int>((b >> 16) & 0xff);
  const int dg = static_cast<int>((a >> 8) & 0xff) - static_cast<int>((b >> 8) & 0xff);
  const int db = static_cast<int>(a & 0xff) - static_cast<int>(b & 0xff);
  return static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
}

// The neighbour pairs of the edge energy: the step from a pixel to its
// right, lower, lower-right and lower-left neighbour, and for each pixel
// whether that neighbour lies inside the square (all bits) or not (0).
constexpr int kNeighbourStep[4] = {1, 16, 17, 15};

struct NeighbourValid {
  std::int32_t mask[4][256];
  constexpr NeighbourValid() : mask{}
  {
    for (int i = 0; i < 256; ++i) {
      const int x = i % 16, y = i / 16;
      mask[0][i] = x < 15 ? -1 : 0;
      mask[1][i] = y < 15 ? -1 : 0;
      mask[2][i] = x < 15 && y < 15 ? -1 : 0;
      mask[3][i] = x > 0 && y < 15 ? -1 : 0;
    }
  }
};
constexpr NeighbourValid kNeighbours;
constexpr const std::int32_t (&kNeighbourValid)[4][256] = kNeighbours.mask;

// The distance of every colour of the square to the one step pixels on
// (colours holds 256 + kColourPad entries), with the pairs that leave the
// square counted 0. Plain: no colour carries alpha, where the distance is
// the squared RGB distance, four pixels at a time.
void squaredDistances(const std::uint32_t* colours, int k, bool plain, std::int32_t* out)
{
  const int step = kNeighbourStep[k];
  const std::int32_t* valid = kNeighbourValid[k];
#if defined(__SSE2__)
  if (plain) {
    for (int i = 0; i < 256; i += 4) {
      const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(colours + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + i + step));
      const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(valid + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_and_si128(squaredDistances4(a, b), mask));
    }
    return;
  }
#endif
  for (int i = 0; i < 256; ++i)
    out[i] = static_cast<std::int32_t>(distanceOf(colours[i], colours[i + step])) & valid[i];
}

// The pad in front of each distance array, so that the sum reads the
// neighbour pairs one row and one pixel back (a multiple of 8 keeps the
// arrays aligned for whole vectors).
constexpr int kDistancePad = 24;

// A pixel's energy sums its distances to its left, upper-left, upper,
// right, lower-right, lower and lower-left neighbours (not the upper-right
// one). Each distance of a neighbour pair is taken once, to the right (H),
// below (V), below right (R) and below left (L) of every pixel, with the
// pairs that leave the square counted 0; the lower pixel of a below-left
// pair does not count it.
void sumEnergies(const std::int32_t (&d)[4][kDistancePad + 256], std::int32_t* out)
{
  const std::int32_t* h = d[0] + kDistancePad;
  const std::int32_t* v = d[1] + kDistancePad;
  const std::int32_t* r = d[2] + kDistancePad;
  const std::int32_t* l = d[3] + kDistancePad;
  for (int i = 0; i < 256; ++i) out[i] = h[i] + h[i - 1] + v[i] + v[i - 16] + r[i] + r[i - 17] + l[i];
}

void edgeEnergiesPortable(const std::uint32_t* colours, bool plain, std::int32_t* out)
{
  alignas(32) std::int32_t distances[4][kDistancePad + 256];
  for (int k = 0; k < 4; ++k) {
    std::fill(distances[k], distances[k] + kDistancePad, 0);
    squaredDistances(colours, k, plain, distances[k] + kDistancePad);
  }
  sumEnergies(distances, out);
}

#if defined(NORVALE_X86_VECTORS)
// squaredDistances8 of eight colours, already widened to 16-bit channels
// (low: the first two colours of each half, high: the other two), to eight
// others: the same sums.
__attribute__((target("avx2"))) inline __m256i squaredDistancesFrom8(__m256i aLow, __m256i aHigh, __m256i b)
{
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low = _mm256_sub_epi16(aLow, _mm256_unpacklo_epi8(b, zero));
  const __m256i high = _mm256_sub_epi16(aHigh, _mm256_unpackhi_epi8(b, zero));
  const __m256 lowSums = _mm256_castsi256_ps(_mm256_madd_epi16(low, low));
  const __m256 highSums = _mm256_castsi256_ps(_mm256_madd_epi16(high, high));
  const __m256i even = _mm256_castps_si256(_mm256_shuffle_ps(lowSums, highSums, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m256i odd = _mm256_castps_si256(_mm256_shuffle_ps(lowSums, highSums, _MM_SHUFFLE(3, 1, 3, 1)));
  return _mm256_add_epi32(even, odd);
}

// Those distances to the eight colours at b, with the pairs that leave the
// square (valid 0) counted 0.
__attribute__((target("avx2"))) inline __m256i pairsMasked(__m256i aLow, __m256i aHigh, const std::uint32_t* b,
                                                           const std::int32_t* valid)
{
  const __m256i d = squaredDistancesFrom8(aLow, aHigh, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
  return _mm256_and_si256(d, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(valid)));
}

// The same for colours without alpha, eight pixels at a time: each vector
// of colours is widened once for its four neighbour pairs, and the pairs
// below the last row, all outside the square, are not computed.
__attribute__((target("avx2"))) void edgeEnergiesAvx2(const std::uint32_t* colours, std::int32_t* out)
{
  alignas(32) std::int32_t distances[4][kDistancePad + 256];
  const __m256i zero = _mm256_setzero_si256();
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < kDistancePad; i += 8) _mm256_store_si256(reinterpret_cast<__m256i*>(distances[k] + i), zero);
  std::int32_t* const h = distances[0] + kDistancePad;
  std::int32_t* const v = distances[1] + kDistancePad;
  std::int32_t* const r = distances[2] + kDistancePad;
  std::int32_t* const l = distances[3] + kDistancePad;
  static_assert(kNeighbourStep[0] == 1 && kNeighbourStep[1] == 16 && kNeighbourStep[2] == 17 &&
                    kNeighbourStep[3] == 15,
                "the arrays hold the right, lower, lower-right and lower-left pairs");
  for (int i = 0; i < 256; i += 8) {
    const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(colours + i));
    const __m256i aLow = _mm256_unpacklo_epi8(a, zero), aHigh = _mm256_unpackhi_epi8(a, zero);
    const __m256i right = pairsMasked(aLow, aHigh, colours + i + 1, kNeighbourValid[0] + i);
    __m256i lower = zero, lowerRight = zero, lowerLeft = zero;
    if (i < 240) {
      // Rows 0 to 14: every lower pair lies inside.
      const __m256i below = _mm256_load_si256(reinterpret_cast<const __m256i*>(colours + i + 16));
      lower = squaredDistancesFrom8(aLow, aHigh, below);
      lowerRight = pairsMasked(aLow, aHigh, colours + i + 17, kNeighbourValid[2] + i);
      lowerLeft = pairsMasked(aLow, aHigh, colours + i + 15, kNeighbourValid[3] + i);
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(h + i), right);
    _mm256_store_si256(reinterpret_cast<__m256i*>(v + i), lower);
    _mm256_store_si256(reinterpret_cast<__m256i*>(r + i), lowerRight);
    _mm256_store_si256(reinterpret_cast<__m256i*>(l + i), lowerLeft);
  }
  for (int i = 0; i < 256; i += 8) {
    const auto* hi = reinterpret_cast<const __m256i*>(h + i);
    const auto* hl = reinterpret_cast<const __m256i*>(h + i - 1);
    const auto* vi = reinterpret_cast<const __m256i*>(v + i);
    const auto* vu = reinterpret_cast<const __m256i*>(v + i - 16);
    const auto* ri = reinterpret_cast<const __m256i*>(r + i);
    const auto* ru = reinterpret_cast<const __m256i*>(r + i - 17);
    const auto* li = reinterpret_cast<const __m256i*>(l + i);
    const __m256i across = _mm256_add_epi32(_mm256_load_si256(hi), _mm256_loadu_si256(hl));
    const __m256i down = _mm256_add_epi32(_mm256_load_si256(vi), _mm256_load_si256(vu));
    const __m256i diagonal = _mm256_add_epi32(_mm256_load_si256(ri), _mm256_loadu_si256(ru));
    const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(across, down), _mm256_add_epi32(diagonal, _mm256_load_si256(li)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), sum);
  }
}

#endif

#if defined(NORVALE_X86_VECTORS)
// Whether all 256 colours equal the first, and the or of all of them (whose
// top byte tells whether any carries alpha), eight colours at a time.
__attribute__((target("avx2"))) bool flatAndAlphaAvx2(const std::uint32_t* colours, std::uint32_t& alpha)
{
  const __m256i first = _mm256_set1_epi32(static_cast<int>(colours[0]));
  __m256i ored = _mm256_setzero_si256(), differ = _mm256_setzero_si256();
  for (int i = 0; i < 256; i += 8) {
    const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(colours + i));
    ored = _mm256_or_si256(ored, c);
    differ = _mm256_or_si256(differ, _mm256_xor_si256(c, first));
  }
  __m128i half = _mm_or_si128(_mm256_castsi256_si128(ored), _mm256_extracti128_si256(ored, 1));
  half = _mm_or_si128(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
  half = _mm_or_si128(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1)));
  alpha = static_cast<std::uint32_t>(_mm_cvtsi128_si32(half));
  return _mm256_testz_si256(differ, differ) != 0;
}

#endif

// The energies of the square's colours (256 + kColourPad of them, 32-byte
// aligned): 0 everywhere for a square of one colour, for which it returns
// true.
bool edgeEnergies(const std::uint32_t* colours, std::int32_t* out)
{
  std::uint32_t alpha = 0;
  bool flat = true;
#if defined(NORVALE_X86_VECTORS)
  if (cpuHasAvx2()) {
    flat = flatAndAlphaAvx2(colours, alpha);
  } else
#endif
#if defined(__SSE2__)
  {
    const __m128i first = _mm_set1_epi32(static_cast<int>(colours[0]));
    __m128i ored = _mm_setzero_si128(), equal = _mm_set1_epi32(-1);
    for (int i = 0; i < 256; i += 4) {
      const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(colours + i));
      ored = _mm_or_si128(ored, c);
      equal = _mm_and_si128(equal, _mm_cmpeq_epi32(c, first));
    }
    flat = _mm_movemask_epi8(equal) == 0xffff;
    ored = _mm_or_si128(ored, _mm_shuffle_epi32(ored, _MM_SHUFFLE(1, 0, 3, 2)));
    ored = _mm_or_si128(ored, _mm_shuffle_epi32(ored, _MM_SHUFFLE(2, 3, 0, 1)));
    alpha = static_cast<std::uint32_t>(_mm_cvtsi128_si32(ored));
  }
#else
  for (int i = 0; i < 256; ++i) {
    alpha |= colours[i];
    flat = flat && colours[i] == colours[0];
  }
#endif
  // A square of one colour, most of a screen, has no energy anywhere.
  if (flat) {
    std::fill(out, out + 256, 0);
    return true;
  }
  const bool plain = (alpha & 0xff000000u) == 0;
#if defined(NORVALE_X86_VECTORS)
  if (plain && cpuHasAvx2()) {
    edgeEnergiesAvx2(colours, out);
    return false;
  }
#endif
  edgeEnergiesPortable(colours, plain, out);
  return false;
}

// The set bits of a word, inline (the portable build has no popcount
// instruction, and the library call costs more than these steps).
int bitCount(std::uint64_t v)
{
  v = v - ((v >> 1) & 0x5555555555555555ull);
  v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
  v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return static_cast<int>((v * 0x0101010101010101ull) >> 56);
}

#if defined(NORVALE_X86_VECTORS)
// RunBits' masks eight pixels at a time.
__attribute__((target("avx2"))) void runBitsAvx2(const std::uint32_t* colours, const std::int32_t* energies,
                                                 std::int32_t edgeEnergy, std::uint64_t* ends, std::uint64_t* edges)
{
  const __m256i threshold = _mm256_set1_epi32(edgeEnergy);
  for (int w = 0; w < 4; ++w) {
    std::uint64_t end = 0, edge = 0;
    for (int j = 0; j < 64; j += 8) {
      const int i = 64 * w + j;
      const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(colours + i));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours + i + 1));
      const __m256i e = _mm256_load_si256(reinterpret_cast<const __m256i*>(energies + i));
      const auto same = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(a, b))));
      const auto above =
          static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(e, threshold))));
      end |= static_cast<std::uint64_t>(~same & 0xffu) << j;
      edge |= static_cast<std::uint64_t>(above) << j;
    }
    ends[w] = end;
    edges[w] = edge;
  }
}
#endif

// Bit i of the four words: pixel i ends a run of one colour (its right
// neighbour in row order differs, or it is the last), and pixel i is an
// edge pixel.
struct RunBits {
  std::uint64_t ends[4];
  std::uint64_t edges[4];

  RunBits(const std::uint32_t* colours, const std::int32_t* energies, std::int32_t edgeEnergy)
  {
#if defined(NORVALE_X86_VECTORS)
    if (cpuHasAvx2()) {
      runBitsAvx2(colours, energies, edgeEnergy, ends, edges);
      ends[3] |= std::uint64_t{1} << 63;
      return;
    }
#endif
#if defined(__SSE2__)
    const __m128i threshold = _mm_set1_epi32(edgeEnergy);
    for (int w = 0; w < 4; ++w) {
      std::uint64_t end = 0, edge = 0;
      for (int j = 0; j < 64; j += 4) {
        const int i = 64 * w + j;
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(colours + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + i + 1));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(energies + i));
        const auto same = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b))));
        const auto above = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(e, threshold))));
        end |= static_cast<std::uint64_t>(~same & 0xfu) << j;
        edge |= static_cast<std::uint64_t>(above) << j;
      }
      ends[w] = end;
      edges[w] = edge;
    }
#else
    for (int w = 0; w < 4; ++w) ends[w] = edges[w] = 0;
    for (int i = 0; i < 256; ++i) {
      if (i == 255 || colours[i] != colours[i + 1]) ends[i >> 6] |= std::uint64_t{1} << (i & 63);
      if (energies[i] > edgeEnergy) edges[i >> 6] |= std::uint64_t{1} << (i & 63);
    }
#endif
    // The pad behind the last pixel is no neighbour.
    ends[3] |= std::uint64_t{1} << 63;
  }

  // The words found before, by the constructor above.
  RunBits(const std::uint64_t* runEnds, const std::uint64_t* edgeBits)
  {
    std::memcpy(ends, runEnds, sizeof ends);
    std::memcpy(edges, edgeBits, sizeof edges);
  }

  int runs() const
  {
    return bitCount(ends[0]) + bitCount(ends[1]) + bitCount(ends[2]) + bitCount(ends[3]);
  }
  bool anyEdge() const { return (edges[0] | edges[1] | edges[2] | edges[3]) != 0; }
};

static_assert(sizeof(PixelDescription) == 16 && offsetof(PixelDescription, colour) == 0 &&
                  offsetof(PixelDescription, edgeEnergy) == 4 && offsetof(PixelDescription, cloudIndex) == 8 &&
                  offsetof(PixelDescription, edge) == 12 && sizeof(bool) == 1,
              "the descriptions are written as four 32-bit lanes");

// Fills the 256 descriptions from the colours, energies and cloud indices,
// four pixels (a 4×4 transpose) at a time: one store per description
// instead of one per field. The edge flag goes in as a 32-bit 0 or 1, which
// is the flag's byte followed by the zero padding.
#if defined(NORVALE_X86_VECTORS)
// Eight pixels at a time: the in-lane unpacks leave descriptions k and k + 4
// in the two halves of a vector, which the lane permutes put in order.
__attribute__((target("avx2"))) void writeDescriptionsAvx2(PixelDescription* out, const std::uint32_t* colours,
                                                           const std::int32_t* energies, const std::int32_t* indices,
                                                           std::int32_t edgeEnergy)
{
  const __m256i threshold = _mm256_set1_epi32(edgeEnergy), one = _mm256_set1_epi32(1);
  for (int i = 0; i < 256; i += 8) {
    const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(colours + i));
    const __m256i e = _mm256_load_si256(reinterpret_cast<const __m256i*>(energies + i));
    const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(indices + i));
    const __m256i f = _mm256_and_si256(_mm256_cmpgt_epi32(e, threshold), one);
    const __m256i ce0 = _mm256_unpacklo_epi32(c, e), xf0 = _mm256_unpacklo_epi32(x, f);
    const __m256i ce1 = _mm256_unpackhi_epi32(c, e), xf1 = _mm256_unpackhi_epi32(x, f);
    const __m256i d04 = _mm256_unpacklo_epi64(ce0, xf0), d15 = _mm256_unpackhi_epi64(ce0, xf0);
    const __m256i d26 = _mm256_unpacklo_epi64(ce1, xf1), d37 = _mm256_unpackhi_epi64(ce1, xf1);
    auto* p = reinterpret_cast<__m256i*>(out + i);
    _mm256_storeu_si256(p + 0, _mm256_permute2x128_si256(d04, d15, 0x20));
    _mm256_storeu_si256(p + 1, _mm256_permute2x128_si256(d26, d37, 0x20));
    _mm256_storeu_si256(p + 2, _mm256_permute2x128_si256(d04, d15, 0x31));
    _mm256_storeu_si256(p + 3, _mm256_permute2x128_si256(d26, d37, 0x31));
  }
}
#endif

// indices[first..last] := index, in steps of eight from first (which may
// write up to seven entries past last).
inline void fillEight(std::int32_t* indices, int first, int last, std::int32_t index)
{
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(index);
  int p = first;
  do {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(indices + p), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(indices + p + 4), v);
    p += 8;
  } while (p <= last);
#else
  std::fill(indices + first, indices + last + 1, index);
#endif
}

// The runs of a square (bit i of runEnds: pixel i ends one; the last
// pixel's bit is always set) go to the tile set in order, each with its
// first pixel's edge flag and the edge pixels behind it (edges), and each
// pixel's cloud index to indices. The run ends are walked a set bit at a
// time, and a run's edge pixels are the edges below its end minus those
// below its start, from prefix counts per word: no loop per run.
template <class Count>
inline void insertRuns(SortedPixelClouds& set, const std::uint32_t* colours, const std::uint64_t* runEnds,
                       const std::uint64_t* edges, std::int32_t* indices, Count count)
{
  int below[5] = {0};
  for (int w = 0; w < 4; ++w) below[w + 1] = below[w] + count(edges[w]);
  // Edge pixels among the pixels before n (1 ≤ n ≤ 256).
  const auto edgesBefore = [&](int n) {
    const int w = (n - 1) >> 6, bit = n - 64 * w;  // 1 ≤ bit ≤ 64
    return below[w] + count(edges[w] & (~std::uint64_t{0} >> (64 - bit)));
  };
  int first = 0, edgesBeforeFirst = 0;
  for (int w = 0; w < 4; ++w) {
    for (std::uint64_t ends = runEnds[w]; ends != 0; ends &= ends - 1) {
      const int last = 64 * w + std::countr_zero(ends);
      const int firstEdge = static_cast<int>(edges[first >> 6] >> (first & 63) & 1u);
      const int edgesThrough = edgesBefore(last + 1);
      const int index =
          set.InsertPixels(colours[first], firstEdge, edgesThrough - edgesBeforeFirst - firstEdge, last - first);
      // Eight indices at a time from the run's first pixel; the next run
      // overwrites those past this one's end. Most runs of a photo or of
      // antialiased text are one pixel long, the others mostly short: one
      // step, the same for all, where a branch on the length mispredicts.
      fillEight(indices, first, last, index);
      first = last + 1;
      edgesBeforeFirst = edgesThrough;
    }
  }
}

#if defined(NORVALE_X86_VECTORS)
// The same with the bit count in one instruction (chosen at run time).
__attribute__((target("popcnt"))) void insertRunsPopcnt(SortedPixelClouds& set, const std::uint32_t* colours,
                                                        const std::uint64_t* runEnds, const std::uint64_t* edges,
                                                        std::int32_t* indices)
{
  insertRuns(set, colours, runEnds, edges, indices,
             [](std::uint64_t v) { return static_cast<int>(__builtin_popcountll(v)); });
}
#endif

void writeDescriptions(PixelDescription* out, const std::uint32_t* colours, const std::int32_t* energies,
                       const std::int32_t* indices, std::int32_t edgeEnergy)
{
#if defined(NORVALE_X86_VECTORS)
  if (cpuHasAvx2()) {
    writeDescriptionsAvx2(out, colours, energies, indices, edgeEnergy);
    return;
  }
#endif
#if defined(__SSE2__)
  const __m128i threshold = _mm_set1_epi32(edgeEnergy), one = _mm_set1_epi32(1);
  for (int i = 0; i < 256; i += 4) {
    const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(colours + i));
    const __m128i e = _mm_load_si128(reinterpret_cast<const __m128i*>(energies + i));
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(indices + i));
    const __m128i f = _mm_and_si128(_mm_cmpgt_epi32(e, threshold), one);
    const __m128i ce0 = _mm_unpacklo_epi32(c, e), xf0 = _mm_unpacklo_epi32(x, f);
    const __m128i ce1 = _mm_unpackhi_epi32(c, e), xf1 = _mm_unpackhi_epi32(x, f);
    auto* p = reinterpret_cast<__m128i*>(out + i);
    _mm_storeu_si128(p + 0, _mm_unpacklo_epi64(ce0, xf0));
    _mm_storeu_si128(p + 1, _mm_unpackhi_epi64(ce0, xf0));
    _mm_storeu_si128(p + 2, _mm_unpacklo_epi64(ce1, xf1));
    _mm_storeu_si128(p + 3, _mm_unpackhi_epi64(ce1, xf1));
  }
#else
  for (int i = 0; i < 256; ++i) {
    out[i].colour = colours[i];
    out[i].edgeEnergy = energies[i];
    out[i].cloudIndex = indices[i];
    out[i].edge = energies[i] > edgeEnergy;
  }
#endif
}

// ---- squares without edge pixels, found without their energies
//
// A pixel's energy sums the squared distances to at most seven neighbours.
// Where no channel of any neighbour pair differs by more than m_red,
// m_green and m_blue (colours without alpha), no energy exceeds 7 ·
// (m_red² + m_green² + m_blue²): a square of small steps, most squares of
// a photo, has no edge pixel for certain when that bound lies at or below
// the edge energy.

// Whether channel steps of at most the red, green and blue bytes of steps
// between every neighbour pair keep each energy at or below the edge energy.
inline bool stepsKeepBelow(std::uint32_t steps, std::int32_t edgeEnergy)
{
  const std::int32_t blue = steps & 0xff, green = steps >> 8 & 0xff, red = steps >> 16 & 0xff;
  return 7 * (red * red + green * green + blue * blue) <= edgeEnergy;
}

#if defined(NORVALE_X86_VECTORS)
// The largest difference of each byte of a and b so far, in most.
__attribute__((target("avx2"))) inline __m256i widestSteps(__m256i most, __m256i a, __m256i b)
{
  return _mm256_max_epu8(most, _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a)));
}

__attribute__((target("avx2"))) inline __m256i at8(const std::uint32_t* colours, int i)
{
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours + i));
}

// Whether the steps of the square's colours (without alpha) to their
// neighbours keep every energy at or below the edge energy. The pairs are
// taken a vector at a time, a few of them between pixels of different
// rows that are no neighbours; they only make the bound larger.
__attribute__((target("avx2"))) bool edgeFreeBySteps(const std::uint32_t* colours, std::int32_t edgeEnergy)
{
  __m256i most = _mm256_setzero_si256();
  for (int i = 0; i < 248; i += 8) {
    const __m256i a = at8(colours, i);
    most = widestSteps(most, a, at8(colours, i + 1));  // right
    if (i < 240) {
      most = widestSteps(most, a, at8(colours, i + 15));  // lower left
      most = widestSteps(most, a, at8(colours, i + 16));  // lower
      if (i < 232) most = widestSteps(most, a, at8(colours, i + 17));  // lower right
    }
  }
  // The pairs of the last pixels, without the pad behind pixel 255.
  const __m256i last = at8(colours, 248);
  most = widestSteps(most, at8(colours, 247), last);  // right of 247 to 254
  most = widestSteps(most, at8(colours, 231), last);  // lower right of 231 to 238
  __m128i widest = _mm_max_epu8(_mm256_castsi256_si128(most), _mm256_extracti128_si256(most, 1));
  widest = _mm_max_epu8(widest, _mm_srli_si128(widest, 8));
  widest = _mm_max_epu8(widest, _mm_srli_si128(widest, 4));
  return stepsKeepBelow(static_cast<std::uint32_t>(_mm_cvtsi128_si32(widest)), edgeEnergy);
}

#endif

// Whether the square of colours without alpha certainly has no edge
// pixel, without its energies (false where that cannot be told so). range:
// each channel's range over the whole square (runEndsOf), which no step
// between two of its pixels exceeds; it settles the squares of a gradient or
// a control's face before the steps are taken.
bool edgeFreeWithoutEnergies(const std::uint32_t* colours, std::uint32_t range, std::int32_t edgeEnergy)
{
#if defined(NORVALE_X86_VECTORS)
  if (cpuHasAvx2()) return stepsKeepBelow(range, edgeEnergy) || edgeFreeBySteps(colours, edgeEnergy);
#endif
  (void)colours;
  (void)range;
  (void)edgeEnergy;
  return false;
}

#if defined(NORVALE_X86_VECTORS)
__attribute__((target("avx2"))) void runEndsAvx2(const std::uint32_t* colours, std::uint64_t* ends,
                                                 std::uint32_t& alpha, std::uint32_t& range)
{
  // Each colour is loaded here once for all three answers; the range took a
  // second pass over the square of its own.
  __m256i ored = _mm256_setzero_si256();
  __m256i most = at8(colours, 0), least = most;
  for (int w = 0; w < 4; ++w) {
    std::uint64_t end = 0;
    for (int j = 0; j < 64; j += 8) {
      const __m256i a = at8(colours, 64 * w + j), b = at8(colours, 64 * w + j + 1);
      ored = _mm256_or_si256(ored, a);
      most = _mm256_max_epu8(most, a);
      least = _mm256_min_epu8(least, a);
      const auto same = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(a, b))));
      end |= static_cast<std::uint64_t>(~same & 0xffu) << j;
    }
    ends[w] = end;
  }
  // The pad behind the last pixel is no neighbour.
  ends[3] |= std::uint64_t{1} << 63;
  __m128i half = _mm_or_si128(_mm256_castsi256_si128(ored), _mm256_extracti128_si256(ored, 1));
  half = _mm_or_si128(half, _mm_srli_si128(half, 8));
  half = _mm_or_si128(half, _mm_srli_si128(half, 4));
  alpha = static_cast<std::uint32_t>(_mm_cvtsi128_si32(half));
  __m128i high = _mm_max_epu8(_mm256_castsi256_si128(most), _mm256_extracti128_si256(most, 1));
  __m128i low = _mm_min_epu8(_mm256_castsi256_si128(least), _mm256_extracti128_si256(least, 1));
  high = _mm_max_epu8(high, _mm_srli_si128(high, 8));
  low = _mm_min_epu8(low, _mm_srli_si128(low, 8));
  high = _mm_max_epu8(high, _mm_srli_si128(high, 4));
  low = _mm_min_epu8(low, _mm_srli_si128(low, 4));
  range = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_subs_epu8(high, low)));
}
#endif

// Bit i of the four words: pixel i ends a run of one colour; the or of all
// colours, whose top byte tells whether any carries alpha; and each byte's
// range (largest minus smallest) over the square, where the vectors find
// it (all bits set elsewhere, where edgeFreeWithoutEnergies takes no bound).
void runEndsOf(const std::uint32_t* colours, std::uint64_t* ends, std::uint32_t& alpha, std::uint32_t& range)
{
#if defined(NORVALE_X86_VECTORS)
  if (cpuHasAvx2()) {
    runEndsAvx2(colours, ends, alpha, range);
    return;
  }
#endif
  range = ~std::uint32_t{0};
  alpha = 0;
  for (int w = 0; w < 4; ++w) {
    std::uint64_t end = 0;
    for (int j = 0; j < 64; ++j) {
      const int i = 64 * w + j;
      alpha |= colours[i];
      end |= static_cast<std::uint64_t>(i == 255 || colours[i] != colours[i + 1]) << j;
    }
    ends[w] = end;
  }
}

#if defined(NORVALE_X86_VECTORS)
__attribute__((target("avx2"))) void edgeBitsAvx2(const std::int32_t* energies, std::int32_t edgeEnergy,
                                                  std::uint64_t* edges)
{
  const __m256i threshold = _mm256_set1_epi32(edgeEnergy);
  for (int w = 0; w < 4; ++w) {
    std::uint64_t edge = 0;
    for (int j = 0; j < 64; j += 8) {
      const __m256i e = _mm256_load_si256(reinterpret_cast<const __m256i*>(energies + 64 * w + j));
      edge |= static_cast<std::uint64_t>(static_cast<unsigned>(
                  _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(e, threshold)))))
              << j;
    }
    edges[w] = edge;
  }
}
#endif

// Bit i of the four words: pixel i is an edge pixel.
void edgeBitsOf(const std::int32_t* energies, std::int32_t edgeEnergy, std::uint64_t* edges)
{
#if defined(NORVALE_X86_VECTORS)
  if (cpuHasAvx2()) {
    edgeBitsAvx2(energies, edgeEnergy, edges);
    return;
  }
#endif
  for (int w = 0; w < 4; ++w) {
    std::uint64_t edge = 0;
    for (int j = 0; j < 64; ++j) edge |= static_cast<std::uint64_t>(energies[64 * w + j] > edgeEnergy) << j;
    edges[w] = edge;
  }
}

// The energies of a square of more than one colour (256 + kColourPad
// colours, 32-byte aligned); alpha: the or of all colours.
void unevenEnergies(const std::uint32_t* colours, std::uint32_t alpha, std::int32_t* out)
{
  const bool plain = (alpha & 0xff000000u) == 0;
#if defined(NORVALE_X86_VECTORS)
  if (plain && cpuHasAvx2()) {
    edgeEnergiesAvx2(colours, out);
    return;
  }
#endif
  edgeEnergiesPortable(colours, plain, out);
}

// ---- squares decided before the clouds
//
// In a square without edge pixels every cloud is smooth, and together the
// clouds hold all 256 pixels, far more than the least lossy part: the rating
// sends such a square to the true-colour layer alone, unless a cloud goes
// to the palette layer as a main-colour cloud. That takes a representative
// colour that is a main colour, and a representative colour is the colour
// of some pixel of the square. The registry can only grow during the
// square's rating through a cloud of one frequent colour and at least
// kMainColorPixels pixels; a cloud that ever took a second colour, by a
// pixel or by a merge, keeps two frequent entries, so such a cloud means
// that many pixels of one colour (alpha left out). A square with no edge
// pixel, no colour that often and no pixel of a registered colour is
// therefore decided without its clouds, with the rating's own result.

// The cloud index of the descriptions of a square decided without clouds.
struct NoClouds {
  alignas(32) std::int32_t index[256];
  constexpr NoClouds() : index{}
  {
    for (std::int32_t& i : index) i = -1;
  }
};
constexpr NoClouds kNoClouds;

// The cloud index of the descriptions of a square of one colour, whose one
// cloud was the first of its set.
struct FirstCloud {
  alignas(32) std::int32_t index[256] = {};
};
constexpr FirstCloud kFirstCloud;

#if defined(NORVALE_X86_VECTORS)
__attribute__((target("avx2"))) int countRgbAvx2(const std::uint32_t* colours, std::uint32_t rgb)
{
  const __m256i wanted = _mm256_set1_epi32(static_cast<int>(rgb)), mask = _mm256_set1_epi32(0x00ffffff);
  __m256i count = _mm256_setzero_si256();
  for (int i = 0; i < 256; i += 8) {
    const __m256i c = _mm256_and_si256(_mm256_load_si256(reinterpret_cast<const __m256i*>(colours + i)), mask);
    count = _mm256_sub_epi32(count, _mm256_cmpeq_epi32(c, wanted));  // a match is −1
  }
  alignas(32) std::int32_t lanes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), count);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3] + lanes[4] + lanes[5] + lanes[6] + lanes[7];
}

__attribute__((target("avx2"))) bool holdsAnyAvx2(const std::uint32_t* colours, const std::uint32_t* wanted, int n)
{
  __m256i found = _mm256_setzero_si256();
  for (int k = 0; k < n; ++k) {
    const __m256i w = _mm256_set1_epi32(static_cast<int>(wanted[k]));
    for (int i = 0; i < 256; i += 8)
      found = _mm256_or_si256(found,
                              _mm256_cmpeq_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(colours + i)), w));
  }
  return _mm256_testz_si256(found, found) == 0;
}
#endif

// The pixels whose colour without alpha is rgb.
int countRgb(const std::uint32_t* colours, std::uint32_t rgb)
{
#if defined(NORVALE_X86_VECTORS)
  if (cpuHasAvx2()) return countRgbAvx2(colours, rgb);
#endif
  int count = 0;
  for (int i = 0; i < 256; ++i) count += (colours[i] & 0x00ffffffu) == rgb ? 1 : 0;
  return count;
}

#if defined(NORVALE_X86_VECTORS)
// The square's pixels but the last fall into the 85 triples {k, k + 85,
// k + 170}. A colour with two or three pixels in t of them and at most one
// in the others covers at most 86 + 2·t pixels, so a colour on half of the
// square (128) has two of its pixels in at least 21 triples. False when
// fewer triples hold two pixels of one colour (alpha left out): then no
// colour fills half of the square. The triples' pixels lie five rows apart,
// where a photo's colours seldom repeat, and this look costs a third of
// the vote below.
constexpr int kTriples = 85;
constexpr int kTriplesOfAHalfColour = (ClassifyTile::kMainColorPixels - (kTriples + 1) + 1) / 2;
static_assert(kTriples + 1 + 2 * (kTriplesOfAHalfColour - 1) < ClassifyTile::kMainColorPixels &&
                  kTriples + 1 + 2 * kTriplesOfAHalfColour >= ClassifyTile::kMainColorPixels,
              "fewer triples of a repeated colour cannot make half the square");

// Eight colours from i on, alpha left out.
__attribute__((target("avx2"))) inline __m256i rgbAt(const std::uint32_t* colours, int i)
{
  return _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours + i)),
                          _mm256_set1_epi32(0x00ffffff));
}

// Whether triples k to k + 7 hold two pixels of one colour, one bit each.
__attribute__((target("avx2"))) inline unsigned repeatingTriples(const std::uint32_t* colours, int k)
{
  const __m256i a = rgbAt(colours, k), b = rgbAt(colours, k + kTriples), c = rgbAt(colours, k + 2 * kTriples);
  const __m256i pair = _mm256_or_si256(_mm256_cmpeq_epi32(a, b),
                                       _mm256_or_si256(_mm256_cmpeq_epi32(a, c), _mm256_cmpeq_epi32(b, c)));
  return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(pair)));
}

__attribute__((target("avx2"))) bool enoughRepeatingTriplesAvx2(const std::uint32_t* colours)
{
  int repeating = 0;
  for (int k = 0; k < 80; k += 8) repeating += std::popcount(repeatingTriples(colours, k));
  // Triples 80 to 84; the lanes behind them are no triples (and reach into
  // the pad behind the last pixel).
  repeating += std::popcount(repeatingTriples(colours, 80) & 0x1fu);
  return repeating >= kTriplesOfAHalfColour;
}

// Whether some colour (alpha left out) fills half of the square. Lane l of
// the vectors holds pixels l, l + 8, … l + 248; a colour on 128 pixels holds
// 16 of some lane's 32, which makes it the majority vote of the lane's first
// 31 or the lane's last pixel, with 16 or more of the lane's pixels. Only
// such votes and last pixels are counted over the whole square.
__attribute__((target("avx2"))) bool fillsHalfAvx2(const std::uint32_t* colours)
{
  if (!enoughRepeatingTriplesAvx2(colours)) return false;  // most squares of a photo
  const __m256i rgbMask = _mm256_set1_epi32(0x00ffffff), one = _mm256_set1_epi32(1), zero = _mm256_setzero_si256();
  __m256i candidate = zero, votes = zero;
  for (int i = 0; i < 248; i += 8) {
    const __m256i c = _mm256_and_si256(_mm256_load_si256(reinterpret_cast<const __m256i*>(colours + i)), rgbMask);
    candidate = _mm256_blendv_epi8(candidate, c, _mm256_cmpeq_epi32(votes, zero));
    const __m256i same = _mm256_cmpeq_epi32(c, candidate);  // −1 or 0
    votes = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_sub_epi32(votes, one), same), same);
  }
  const __m256i last = _mm256_and_si256(_mm256_load_si256(reinterpret_cast<const __m256i*>(colours + 248)), rgbMask);
  __m256i ofCandidate = zero, ofLast = zero;
  for (int i = 0; i < 256; i += 8) {
    const __m256i c = _mm256_and_si256(_mm256_load_si256(reinterpret_cast<const __m256i*>(colours + i)), rgbMask);
    ofCandidate = _mm256_sub_epi32(ofCandidate, _mm256_cmpeq_epi32(c, candidate));
    ofLast = _mm256_sub_epi32(ofLast, _mm256_cmpeq_epi32(c, last));
  }
  const __m256i fifteen = _mm256_set1_epi32(15);
  const auto candidates =
      static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(ofCandidate, fifteen))));
  const auto lasts = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(ofLast, fifteen))));
  if ((candidates | lasts) == 0) return false;  // a photo's square ends here
  alignas(32) std::uint32_t votedColour[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(votedColour), candidate);
  for (int l = 0; l < 8; ++l) {
    if ((candidates >> l & 1u) != 0 && countRgbAvx2(colours, votedColour[l]) >= ClassifyTile::kMainColorPixels)
      return true;
    if ((lasts >> l & 1u) != 0 &&
        countRgbAvx2(colours, colours[248 + l] & 0x00ffffffu) >= ClassifyTile::kMainColorPixels)
      return true;
  }
  return false;
}
#endif

// Whether some pixel's full colour is one of the n wanted ones.
bool holdsAny(const std::uint32_t* colours, const std::uint32_t* wanted, int n)
{
#if defined(NORVALE_X86_VECTORS)
  if (cpuHasAvx2()) return holdsAnyAvx2(colours, wanted, n);
#endif
  for (int i = 0; i < 256; ++i)
    if (std::find(wanted, wanted + n, colours[i]) != wanted + n) return true;
  return false;
}

// Whether some colour (alpha left out) fills at least half of the square
// (the main-colour pixel count). Such a colour holds more than half of the
// first 255 pixels, which makes it their majority vote, or it is the last
// pixel's colour: two candidates, each then counted.
bool halfOfOneColour(const std::uint32_t* colours)
{
  static_assert(ClassifyTile::kMainColorPixels * 2 == 256, "the votes find colours of half the square");
#if defined(NORVALE_X86_VECTORS)
  if (cpuHasAvx2()) return fillsHalfAvx2(colours);
#endif
  std::uint32_t candidate = 0;
  int votes = 0;
  for (int i = 0; i < 255; ++i) {
    const std::uint32_t rgb = colours[i] & 0x00ffffffu;
    const bool fresh = votes == 0;
    candidate = fresh ? rgb : candidate;
    votes = fresh ? 1 : votes + (rgb == candidate ? 1 : -1);
  }
  const std::uint32_t last = colours[255] & 0x00ffffffu;
  if (countRgb(colours, candidate) >= ClassifyTile::kMainColorPixels) return true;
  return last != candidate && countRgb(colours, last) >= ClassifyTile::kMainColorPixels;
}

// Where the square lies against a region of the one box, as
// hx::Region::RectInRegion answers: 0 outside, 1 inside, 2 partly inside.
int boxCoverage(const hx::Rect& box, const hx::Rect& square)
{
  if (square.left >= box.left && square.top >= box.top && square.right <= box.right && square.bottom <= box.bottom)
    return 1;
  const bool overlap =
      square.left < box.right && square.right > box.left && square.top < box.bottom && square.bottom > box.top;
  return overlap ? 2 : 0;
}

// How many tiles ahead of the compared one the scan asks for pixels.
constexpr int kPrefetchTiles = 4;

void widen(hx::Rect& rect, int x, int y)
{
  rect.left = std::min(rect.left, x);
  rect.top = std::min(rect.top, y);
  rect.right = std::max(rect.right, x + 1);
  rect.bottom = std::max(rect.bottom, y + 1);
}

// The colour group of a palette tile holding n entries.
int groupOf(int n)
{
  if (n < 2) return SINGLE_COLOR;
  if (n == 2) return PALETTE_2_COLORS;
  if (n <= 4) return PALETTE_4_COLORS;
  if (n <= 16) return PALETTE_16_COLORS;
  return TRUE_COLOR;
}

// The two largest frequent-colour counts, in entry order up to the first
// empty entry.
std::int32_t topTwoCounts(const PixelCloud& cloud)
{
  std::int32_t a = 0, b = 0;
  for (const auto& entry : cloud.mFrequent) {
    const std::int32_t c = entry.count;
    if (c == 0) break;
    if (c > a && a <= b)
      a = c;
    else if (c >= b)
      b = c;
  }
  return a + b;
}

// The tile of kind `type` a whole square goes to in `layer`: the one the
// target already holds there (a following frame rewrites it in place: each
// caller writes every pixel, so it ends as a new one would), else a new one.
// Each tile of a changing area would otherwise cost its pool a slot taken
// and a slot given back per frame. A new one is made of `made`.
template <class Tile, class... Made>
Tile* heldOrNewTile(LayeredBitmapEx& target, const hx::Point& tile, LAYER layer, int type, Made&&... made)
{
  MicroTile* held = target.getTile(tile.x, tile.y, layer);
  if (held != nullptr && held->GetType() == type) return static_cast<Tile*>(held);
  return new Tile(std::forward<Made>(made)...);
}

// The true-colour tile a whole square goes to. Every caller copies all 256
// pixels in next, so a new one is not cleared first: on a first frame that
// clearing was a second pass over each lossy tile's kilobyte.
TrueColorTile* lossyTileAt(LayeredBitmapEx& target, const hx::Point& tile)
{
  return heldOrNewTile<TrueColorTile>(target, tile, TRUECOLOR_LAYER, TRUE_COLOR, TrueColorTile::Unfilled{});
}

// A window of the phase timer for the length of a call.
class TimerWindow {
public:
  explicit TimerWindow(PhaseTimer& timer) : mTimer(timer) { mTimer.open(); }
  ~TimerWindow() { mTimer.close(); }
  TimerWindow(const TimerWindow&) = delete;
  TimerWindow& operator=(const TimerWindow&) = delete;

private:
  PhaseTimer& mTimer;
};

void logProfile(const std::string& text)
{
  if (hx::FullLog::isLevelEnabled(hx::LogProfile)) hx::FullLog(hx::LogProfile, kClassifyTileSource, __LINE__).stream() << text;
}

}  // namespace

ClassifyTile::ClassifyTile() : mMainColors(std::make_unique<MainColor>()), mClock(&hx::time::time_ms) {}

ClassifyTile::~ClassifyTile() = default;

void ClassifyTile::Reset()
{
  // A set that nothing took a pixel into since its last restart is in its
  // restarted state already: squares decided without clouds, most of a
  // photo, leave it so.
  if (mTileSetUsed) mTileSet.Restart();
  mTileSetUsed = false;
  mLossyCount = 0;
  mPaletteCount = 0;
}

// ---------------------------------------------------------------- one tile

void ClassifyTile::writePending() const
{
  if (mEnergiesPending) {
    edgeEnergies(mColours, mEnergies);
    mEnergiesPending = false;
  }
  writeDescriptions(mPixels, mColours, mEnergies, mPendingIndices, kEdgeEnergy);
  mPendingIndices = nullptr;
}

void ClassifyTile::copyIn(const std::uint32_t* pixels, int stride)
{
  // Only the colours change: the other fields stay the last square's.
  PixelDescription* out = descriptions();
  for (int y = 0; y < 16; ++y) {
    const std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < 16; ++x) out[16 * y + x].colour = row[x];
  }
}

void ClassifyTile::estimatePixelProperties()
{
  const TimerWindow window(mTimer);
  const std::uint64_t start = PhaseTimer::now();
  PixelDescription* pixels = descriptions();
  alignas(32) std::uint32_t colours[256 + kColourPad] = {};
  for (int i = 0; i < 256; ++i) colours[i] = pixels[i].colour;
  alignas(32) std::int32_t energies[256];
  edgeEnergies(colours, energies);
  for (int i = 0; i < 256; ++i) pixels[i].edgeEnergy = energies[i];
  mTimer.add(EDGE_ENERGY, start, PhaseTimer::now());
}

void ClassifyTile::assignPixelsToColorClouds()
{
  const TimerWindow window(mTimer);
  const std::uint64_t start = PhaseTimer::now();
  PixelDescription* const pixels = descriptions();
  mTileSetUsed = true;
  // A run of one colour goes to the set at once: its pixels after the
  // first join the cloud the first one went to.
  for (int i = 0; i < 256;) {
    const std::uint32_t colour = pixels[i].colour;
    int end = i;
    int moreEdges = 0;
    do {
      PixelDescription& p = pixels[end];
      p.edge = p.edgeEnergy > kEdgeEnergy;
      if (end != i) moreEdges += p.edge ? 1 : 0;
      ++end;
    } while (end < 256 && pixels[end].colour == colour);
    const int index = mTileSet.InsertPixels(colour, pixels[i].edge ? 1 : 0, moreEdges, end - i - 1);
    for (; i < end; ++i) pixels[i].cloudIndex = index;
  }
  mTimer.add(ASSIGN_CLOUDS, start, PhaseTimer::now());
}

void ClassifyTile::assignFlat(std::uint32_t colour)
{
  // One run of 256 pixels, none of them an edge.
  mTileSetUsed = true;
  const int index = mTileSet.InsertPixels(colour, 0, 0, 255);
  // The descriptions wait like those of any other square: most squares of
  // one colour go to a single-colour tile, which reads none of them. The
  // first cloud of a restarted set has index 0.
  if (index == 0) {
    mPendingIndices = kFirstCloud.index;
  } else {
    fillEight(mIndices, 0, 255, index);
    mPendingIndices = mIndices;
  }
}

void ClassifyTile::assignRuns(const std::uint32_t* colours, const std::uint64_t* runEnds, const std::uint64_t* edges)
{
  // As assignPixelsToColorClouds, with the runs and edge flags found a
  // vector at a time and each description written once, when first read.
  mTileSetUsed = true;
#if defined(NORVALE_X86_VECTORS)
  if (cpuHasPopcnt()) {
    insertRunsPopcnt(mTileSet, colours, runEnds, edges, mIndices);
    mPendingIndices = mIndices;
    return;
  }
#endif
  insertRuns(mTileSet, colours, runEnds, edges, mIndices, [](std::uint64_t v) { return bitCount(v); });
  mPendingIndices = mIndices;
}

ClassifyTile::SegmentationProperties ClassifyTile::classifyColours(const std::uint32_t* pixels, int stride,
                                                                   LayeredBitmapEx& target, const hx::Point& tile,
                                                                   const Palette& palette)
{
  // One reading of the timer between two phases ends the one and starts
  // the next.
  const std::uint32_t* const colours = mColours;
  std::int32_t* const energies = mEnergies;
  const std::uint64_t start = PhaseTimer::now();
  mEnergiesPending = false;
  std::uint64_t ends[4];
  std::uint32_t alpha = 0, range = 0;
  runEndsOf(colours, ends, alpha, range);
  // One run: a square of one colour, most of a screen, has no energy
  // anywhere.
  const bool flat = (ends[0] | ends[1] | ends[2]) == 0 && ends[3] == std::uint64_t{1} << 63;
  mFlat = flat;
  const std::uint64_t noEdges[4] = {};
  bool edgeFree = false;
  if (flat) {
    // No energy anywhere, found when the descriptions are read.
    mEnergiesPending = true;
  } else {
    // A square whose colours step little from pixel to pixel has no edge
    // pixel for certain, and its energies are found only when its
    // descriptions are read. Looked for in squares of many runs of one
    // colour (a photo's) and of few (a gradient's rows, a control's face:
    // most squares of a user interface that are not of one colour); the
    // squares between, mostly text, mostly have edges.
    const int runs = RunBits(ends, noEdges).runs();
    edgeFree = (runs >= kFewestPhotoRuns || runs <= kMostSmoothRuns) && (alpha & 0xff000000u) == 0 &&
               edgeFreeWithoutEnergies(colours, range, kEdgeEnergy);
    if (edgeFree) {
      mEnergiesPending = true;
      // When the rating would send all of a photo's square to the
      // true-colour layer, it goes there without its clouds.
      const std::uint64_t estimated = PhaseTimer::now();
      if (runs >= kFewestPhotoRuns && lossyWithoutClouds(colours, ends, noEdges)) {
        mTimer.add(EDGE_ENERGY, start, estimated);
        mPendingIndices = kNoClouds.index;
        const std::uint64_t decided = PhaseTimer::now();
        mTimer.add(ASSIGN_CLOUDS, estimated, decided);
        return assignLossyFrom(pixels, stride, target, tile, decided);
      }
    } else {
      unevenEnergies(colours, alpha, energies);
    }
  }
  const std::uint64_t estimated = PhaseTimer::now();
  mTimer.add(EDGE_ENERGY, start, estimated);
  if (flat) {
    assignFlat(colours[0]);
  } else if (edgeFree) {
    assignRuns(colours, ends, noEdges);
  } else {
    std::uint64_t edges[4];
    edgeBitsOf(energies, kEdgeEnergy, edges);
    const RunBits bits(ends, edges);
    if (lossyWithoutClouds(colours, bits.ends, bits.edges)) {
      mPendingIndices = kNoClouds.index;
      const std::uint64_t decided = PhaseTimer::now();
      mTimer.add(ASSIGN_CLOUDS, estimated, decided);
      return assignLossyFrom(pixels, stride, target, tile, decided);
    }
    assignRuns(colours, bits.ends, bits.edges);
  }
  const std::uint64_t assigned = PhaseTimer::now();
  mTimer.add(ASSIGN_CLOUDS, estimated, assigned);
  return assignLayersFrom(pixels, stride, target, tile, palette, assigned);
}

bool ClassifyTile::lossyWithoutClouds(const std::uint32_t* colours, const std::uint64_t* runEnds,
                                      const std::uint64_t* edges) const
{
  const RunBits bits(runEnds, edges);
  if (bits.anyEdge()) return false;
  // Long runs of one colour make a square of a user interface, which has a
  // main colour or a colour on half of it far more often than a photo's:
  // such squares go through their clouds without being looked at here.
  if (bits.runs() < kFewestPhotoRuns) return false;
  // The main colours first: a flat-looking square of a user interface
  // mostly has one, and they are cheaper to look for than the vote.
  const int registered = static_cast<int>(mMainColors->size());
  if (registered != 0 && holdsAny(colours, mMainColors->colours(), registered)) return false;
  return !halfOfOneColour(colours);
}

ClassifyTile::SegmentationProperties ClassifyTile::assignLossyFrom(const std::uint32_t* pixels, int stride,
                                                                   LayeredBitmapEx& target, const hx::Point& tile,
                                                                   std::uint64_t start)
{
  // The whole square is the lossy part: with no clouds there is nothing to
  // rate, and the rating's span is the empty one at the reading that ended
  // the phase before. A second reading here would time two stores, at a
  // cost (tens of cycles per reading of the cycle counter) that is a good
  // part of a photo square's classification.
  mLossyCount = 1;
  mPaletteCount = 0;
  mTimer.add(FINAL_CLOUDS, start, start);
  TrueColorTile* lossy = lossyTileAt(target, tile);
  lossy->CopyIn(pixels, stride, TileMask::full());
  mTimer.add(FILL_LOSSY, start, PhaseTimer::now());
  target.SetTile(tile, TRUECOLOR_LAYER, lossy);
  return PixelCloud::LOSSY_LAYER;
}

void ClassifyTile::RateClouds()
{
  mLossyCount = 0;
  mPaletteCount = 0;
  mTileSetUsed = true;
  auto& map = mTileSet.map();
  // In place for the 16 clouds of a tile set: no heap block per tile.
  boost::container::small_vector<MegaJpegCloud, kTileClouds> edgeGroups;
  boost::container::small_vector<SortedPixelClouds::MapPosition, kTileClouds> smoothMembers;
  std::int32_t smoothPixels = 0;

  for (auto it = map.begin(); it != map.end(); ++it) {
    PixelCloud& cloud = *it->second;
    if (cloud.GetNumberColors() == 1 && cloud.mPixelCount >= kMainColorPixels)
      mMainColors->AddMainColor(cloud.mRepresentativeColor, cloud.mPixelCount);
    const std::int32_t nonEdge = cloud.mPixelCount - cloud.mEdgeCount;
    if (topTwoCounts(cloud) > (nonEdge * 82) / 128 && mMainColors->isMainColor(cloud.mRepresentativeColor)) {
      cloud.mRating = PixelCloud::PALETTE_LAYER;
      ++mPaletteCount;
      continue;
    }
    cloud.mRating = PixelCloud::NOT_RATED;
    if (cloud.mEdgeCount * 16 < cloud.mPixelCount) {
      smoothMembers.push_back(it);
      smoothPixels += cloud.mPixelCount;
      continue;
    }
    auto group = std::find_if(edgeGroups.begin(), edgeGroups.end(), [&](const MegaJpegCloud& g) {
      return distanceOf(g.mMeanColor, cloud.mRepresentativeColor) <= kEdgeGroupDistance;
    });
    if (group != edgeGroups.end())
      group->AddCloud(it);
    else
      edgeGroups.emplace_back(it);
  }

  const MegaJpegCloud* best = nullptr;
  long long bestWeight = -1;
  for (const MegaJpegCloud& g : edgeGroups) {
    const long long weight = static_cast<long long>(g.mPixelCount) * static_cast<long long>(g.mMembers.size());
    if (weight > bestWeight) {
      best = &g;
      bestWeight = weight;
    }
  }
  for (const MegaJpegCloud& g : edgeGroups) {
    const auto rating = &g == best ? PixelCloud::LOSSY_LAYER : PixelCloud::PALETTE_LAYER;
    for (auto member : g.mMembers) member->second->mRating = rating;
    (&g == best ? mLossyCount : mPaletteCount) += static_cast<std::int32_t>(g.mMembers.size());
  }
  for (auto member : smoothMembers) member->second->mRating = PixelCloud::LOSSY_LAYER;
  mLossyCount += static_cast<std::int32_t>(smoothMembers.size());

  const std::int32_t lossyPixels = (best != nullptr ? best->mPixelCount : 0) + smoothPixels;
  if (mLossyCount != 0 && lossyPixels <= kLeastLossyPixels) {
    for (auto& entry : map) entry.second->mRating = PixelCloud::PALETTE_LAYER;
    mPaletteCount += mLossyCount;
    mLossyCount = 0;
  }
}

ClassifyTile::SegmentationProperties ClassifyTile::assignTileToLayers(const std::uint32_t* pixels, int stride,
                                                                      LayeredBitmapEx& target,
                                                                      const hx::Point& tile, const Palette& palette)
{
  const TimerWindow window(mTimer);
  return assignLayersFrom(pixels, stride, target, tile, palette, PhaseTimer::now());
}

ClassifyTile::SegmentationProperties ClassifyTile::assignLayersFrom(const std::uint32_t* pixels, int stride,
                                                                    LayeredBitmapEx& target, const hx::Point& tile,
                                                                    const Palette& palette, std::uint64_t start)
{
  std::int64_t red = 0, green = 0, blue = 0, count = 0;
  mTileSetUsed = true;
  {
    mTileSet.PackClouds(kTilePackThreshold, 0);
    mTileSet.FixPaletteColors();
    RateClouds();
    for (const auto& entry : mTileSet.map()) {
      const PixelCloud& cloud = *entry.second;
      if (cloud.mRating != PixelCloud::LOSSY_LAYER && cloud.mRating != PixelCloud::BOTH_LAYERS) continue;
      red += cloud.mSumRed;
      green += cloud.mSumGreen;
      blue += cloud.mSumBlue;
      count += cloud.mPixelCount;
    }
  }
  std::uint64_t phaseStart = PhaseTimer::now();
  mTimer.add(FINAL_CLOUDS, start, phaseStart);

  TrueColorTile* lossy = nullptr;
  std::uint32_t fill = hx::RGBQUAD::BLACK_C;
  if (mLossyCount != 0) {
    lossy = lossyTileAt(target, tile);
    lossy->CopyIn(pixels, stride, TileMask::full());
    if (mPaletteCount != 0 && count > 0)
      fill = static_cast<std::uint32_t>(red / count & 0xff) << 16 | static_cast<std::uint32_t>(green / count & 0xff) << 8 |
             static_cast<std::uint32_t>(blue / count & 0xff);
    const std::uint64_t filled = PhaseTimer::now();
    mTimer.add(FILL_LOSSY, phaseStart, filled);
    phaseStart = filled;
  }

  PaletteBasedTile* lossless = nullptr;
  if (mPaletteCount != 0) {
    const int group = groupOf(mPaletteCount + (lossy != nullptr ? 1 : 0));
    if (group != TRUE_COLOR) {
      lossless = static_cast<PaletteBasedTile*>(MicroTile::Create(group));
      // A single-colour tile takes its one cloud and reads no description:
      // they stay pending for whoever reads them first.
      const PixelDescription* described = group == SINGLE_COLOR ? mPixels : descriptions();
      if (!lossless->CopyIn(lossy, described, palette, mTileSet, fill)) {
        // The palette could not take the clouds: the tile goes to the
        // true-colour layer whole rather than being lost.
        HX_LOG(hx::LogError) << "palette tile " << tile << " refused its clouds; kept as true colour";
        MicroTile::Delete(lossless);
        lossless = nullptr;
      }
    }
    if (lossless == nullptr && lossy == nullptr) {
      lossy = lossyTileAt(target, tile);
      lossy->CopyIn(pixels, stride, TileMask::full());
    }
    mTimer.add(FILL_LOSSLESS, phaseStart, PhaseTimer::now());
  }

  if (lossy != nullptr) target.SetTile(tile, TRUECOLOR_LAYER, lossy);
  if (lossless != nullptr) target.SetTile(tile, PALETTE_LAYER, lossless);
  if (lossy != nullptr && lossless != nullptr) return PixelCloud::BOTH_LAYERS;
  return lossless != nullptr ? PixelCloud::PALETTE_LAYER : PixelCloud::LOSSY_LAYER;
}

ClassifyTile::SegmentationProperties ClassifyTile::estimateAndAssign(const std::uint32_t* pixels, int stride,
                                                                     LayeredBitmapEx& target, const hx::Point& tile,
                                                                     const Palette& palette)
{
  const TimerWindow window(mTimer);
  estimatePixelProperties();
  assignPixelsToColorClouds();
  return assignTileToLayers(pixels, stride, target, tile, palette);
}

ClassifyTile::SegmentationProperties ClassifyTile::Classify(const std::uint32_t* pixels, int stride,
                                                            LayeredBitmapEx& target, const hx::Point& tile,
                                                            const Palette& palette)
{
  const TimerWindow window(mTimer);
  Reset();
  // The square's rows side by side: the steps below run over them a vector
  // at a time, and the pixel descriptions are written from them. The pad
  // behind them stays zero.
  for (int y = 0; y < 16; ++y)
    std::memcpy(mColours + 16 * y, pixels + static_cast<std::ptrdiff_t>(y) * stride, 16 * sizeof(std::uint32_t));
  return classifyColours(pixels, stride, target, tile, palette);
}

// ---------------------------------------------------------------- regions

void ClassifyTile::AnalyzeRects(LayeredBitmapEx& target, Statistics* statistics, hx::BitArray* changed,
                                const hx::Point& targetOffset, const hx::Point& sourceOrigin,
                                const hx::Region& region, const hx::Bitmap& source, LayeredBitmapEx& previous,
                                std::uint32_t background, const hx::Bitmap* /*unused*/)
{
  // The phases' spans reach the counters when the whole call is done.
  const TimerWindow window(mTimer);
  // Pixels outside the source cannot be read, whatever the region says.
  const hx::Region cells = region.Intersect(hx::Region(hx::Rect(0, 0, source.width(), source.height())));
  const hx::Rect box = cells.GetRgnBox();
  const hx::Point shift = sourceOrigin - targetOffset;  // target + shift = source
  hx::Rect area(targetOffset.x, targetOffset.y, box.right - shift.x, box.bottom - shift.y);
  if (cells.NumRects() == 0) area = hx::Rect(targetOffset.x, targetOffset.y, targetOffset.x, targetOffset.y);
  area.AssignSnap(hx::Point(16, 16));
  const hx::Rect tiles(area.left / 16, area.top / 16, area.right / 16, area.bottom / 16);

  target.PreserveWorkSize(tiles, LAYER_COUNT);
  previous.PreserveWorkSize(tiles, LAYER_COUNT);
  const Palette& palette = target.GetAdaptivePalette();
  palette->SetState(SortedPixelClouds::CYCLE_OPEN);

  const int stride = source.width() > 0 && source.height() > 0 ? source.width() : 0;
  if (changed != nullptr) {
    changed[0].Resize(target.size(), false);
    changed[1].Resize(target.size(), false);
  }
  hx::Rect paletteRect(kEmptyCorner, kEmptyCorner, -kEmptyCorner, -kEmptyCorner);
  hx::Rect lossyRect = paletteRect;
  unsigned long paletteTiles = 0, lossyTiles = 0;

  // A region of one rectangle (a strip, a screen): a square's coverage is
  // box arithmetic; the scan of a following frame asks it for every square.
  const bool oneBox = cells.NumRects() == 1;
  TrueColorTile scratch;
  hx::Rectlist parts;
  // The palette tiles made here, in row order: the only ones in the palette
  // rectangle whose indices are pending (a tile is finished in the call that
  // made it), so finishing them is finishing the rectangle, without a walk
  // over the unchanged tiles of a following frame.
  std::vector<hx::Point> made;
  // The tile's corner may lie outside the source for a partial cell; only
  // the cell's pixels are read through it.
  const auto pixelsAt = [&](const hx::Point& corner) {
    return reinterpret_cast<const std::uint32_t*>(
        reinterpret_cast<std::uintptr_t>(source.row(0)) +
        static_cast<std::uintptr_t>((static_cast<std::ptrdiff_t>(corner.y) * stride + corner.x) *
                                    static_cast<std::ptrdiff_t>(sizeof(std::uint32_t))));
  };
  const auto cornerOf = [&](int tx, int ty) { return hx::Point(16 * tx + shift.x, 16 * ty + shift.y); };
  const auto squareAt = [](const hx::Point& corner) {
    return hx::Rect(corner.x, corner.y, corner.x + 16, corner.y + 16);
  };
  // A following frame reads the whole screen only to find the few changed
  // tiles. Within one box, the squares it covers whole along a band are
  // compared with their fingerprints in one pass across the band, row by
  // row, before the band is classified: a square's classification changes
  // only its own position, so the answers are those of comparing it when
  // its turn comes.
  std::vector<const ReferenceTile*> bandReferences;
  std::unique_ptr<bool[]> bandSame(new bool[static_cast<std::size_t>(std::max(tiles.width(), 0))]);
  for (int ty = tiles.top; ty < tiles.bottom && cells.NumRects() != 0; ++ty) {
    int bandLeft = tiles.right, bandRight = tiles.right;
    if (oneBox) {
      int tx = tiles.left;
      while (tx < tiles.right && boxCoverage(box, squareAt(cornerOf(tx, ty))) != 1) ++tx;
      bandLeft = tx;
      while (tx < tiles.right && boxCoverage(box, squareAt(cornerOf(tx, ty))) == 1) ++tx;
      bandRight = tx;
      bandReferences.resize(static_cast<std::size_t>(bandRight - bandLeft));
      bool anyHeld = false;
      for (tx = bandLeft; tx < bandRight; ++tx) {
        const ReferenceTile* reference = ReferenceTile::of(previous.getTile(tx, ty, REFERENCE_LAYER));
        bandReferences[static_cast<std::size_t>(tx - bandLeft)] = reference;
        anyHeld = anyHeld || reference != nullptr;
        // The fingerprints lie apart in their pool: the next band's are
        // asked for while this band is compared.
        if (const MicroTile* next = ty + 1 < tiles.bottom ? previous.getTile(tx, ty + 1, REFERENCE_LAYER) : nullptr) {
          prefetchLines(next, sizeof(ReferenceTile));
        }
      }
      // A first frame has nothing to compare with: its squares go on to
      // their classification one by one.
      if (!anyHeld) bandLeft = bandRight = tiles.right;
      if (bandLeft < bandRight)
        ReferenceTile::equalsAcross(pixelsAt(cornerOf(bandLeft, ty)), stride, bandReferences.data(),
                                    bandRight - bandLeft, bandSame.get());
    }
    // One square of the band, in row order: skipped when it is outside the
    // region or equal to its fingerprint, else classified.
    const auto visit = [&](int tx, bool banded) {
      const hx::Point corner = cornerOf(tx, ty);
      const hx::Point position(tx, ty);
      const hx::Rect square = squareAt(corner);
      const int coverage = banded ? 1 : oneBox ? boxCoverage(box, square) : cells.RectInRegion(square);
      if (coverage == 0) return;
      const bool full = coverage == 1;
      hx::Region cell;
      if (!full) {
        cell = cells.Intersect(hx::Region(square));
        if (cell.NumRects() == 0) return;
      }
      const std::uint32_t* pixels = pixelsAt(corner);
      // Elsewhere the squares are compared one by one, as fast as memory
      // delivers them: ask for the rows of the tile some squares ahead while
      // this one is compared. (A hint: it never faults, also past the
      // picture.)
      if (!banded && full && tx + kPrefetchTiles < tiles.right) {
        const std::uintptr_t ahead =
            reinterpret_cast<std::uintptr_t>(pixels) + 16 * kPrefetchTiles * sizeof(std::uint32_t);
        const std::uintptr_t rowBytes = static_cast<std::uintptr_t>(stride) * sizeof(std::uint32_t);
        for (std::uintptr_t y = 0; y < 16; ++y) __builtin_prefetch(reinterpret_cast<const void*>(ahead + y * rowBytes));
        // And the reference tile the square there is compared with.
        if (const MicroTile* next = previous.getTile(tx + kPrefetchTiles, ty, REFERENCE_LAYER)) {
          prefetchLines(next, sizeof(ReferenceTile));
        }
      }

      const ReferenceTile* reference = banded ? nullptr : ReferenceTile::of(previous.getTile(tx, ty, REFERENCE_LAYER));
      if (reference != nullptr) {
        bool same = true;
        if (full) {
          same = reference->equals(pixels, stride, hx::Rect(0, 0, 16, 16));
        } else {
          cell.GetRegionData(parts, true, true, 0);
          same = std::all_of(parts.begin(), parts.end(), [&](const hx::Rect& r) {
            const hx::Rect local(r.left - corner.x, r.top - corner.y, r.right - corner.x, r.bottom - corner.y);
            return reference->equals(pixels, stride, local);
          });
        }
        if (same) return;
      }

      // A whole square's fingerprint is written over all of its rows: the
      // one the target holds there takes it in place. A partial cell keeps
      // the slices outside it, which a new tile has clear.
      auto* signature = full ? heldOrNewTile<ReferenceTile>(target, position, REFERENCE_LAYER, REFERENCE)
                             : static_cast<ReferenceTile*>(MicroTile::Create(REFERENCE));
      SegmentationProperties result;
      if (full) {
        result = Classify(pixels, stride, target, position, palette);
        // A square of one colour, most of a screen, has its fingerprint from
        // that colour.
        if (mFlat)
          signature->CopyInColour(mColours[0]);
        else
          signature->CopyIn(pixels, stride, TileMask::full());
      } else {
        hx::Region local(cell);
        local.OffsetRgn(hx::Point(-corner.x, -corner.y));
        TileMask mask;
        mask.AddMask(local);
        std::fill(scratch.pixels(), scratch.pixels() + 256, background);
        scratch.CopyIn(pixels, stride, mask);
        result = Classify(scratch.pixels(), 16, target, position, palette);
        signature->CopyIn(pixels, stride, mask);
      }
      target.SetTile(position, REFERENCE_LAYER, signature);

      // A layer that took the tile marks and counts it; the other loses
      // what it held there.
      auto account = [&](bool taken, LAYER layer, int matrix, hx::Rect& rect, unsigned long& count) {
        if (!taken) {
          target.SetTile(position, layer, nullptr);
          return;
        }
        if (changed != nullptr) changed[matrix].Set(static_cast<unsigned>(tx), static_cast<unsigned>(ty));
        widen(rect, tx, ty);
        ++count;
      };
      const bool both = result == PixelCloud::BOTH_LAYERS;
      account(both || result == PixelCloud::LOSSY_LAYER, TRUECOLOR_LAYER, 1, lossyRect, lossyTiles);
      account(both || result == PixelCloud::PALETTE_LAYER, PALETTE_LAYER, 0, paletteRect, paletteTiles);
      if (both || result == PixelCloud::PALETTE_LAYER) made.push_back(position);
    };
    // Left of the compared squares, the changed ones among them (the others
    // passed over without a look at each), then right of them.
    int tx = tiles.left;
    for (; tx < bandLeft; ++tx) visit(tx, false);
    const bool* const same = bandSame.get();
    for (int t = 0, n = bandRight - bandLeft; t < n; ++t) {
      const void* changed = std::memchr(same + t, 0, static_cast<std::size_t>(n - t));
      if (changed == nullptr) break;
      t = static_cast<int>(static_cast<const bool*>(changed) - same);
      visit(bandLeft + t, true);
    }
    for (tx = std::max(tx, bandRight); tx < tiles.right; ++tx) visit(tx, false);
  }

  statistics[0] = Statistics(paletteRect, paletteTiles);
  statistics[1] = Statistics(lossyRect, lossyTiles);
  if (paletteTiles != 0) {
    palette->SetState(SortedPixelClouds::CYCLE_FINISHED);
    // The palette layer holds only palette-based kinds (0 to 3): the kind
    // tells them apart without a walk over the class hierarchy.
    for (const hx::Point& p : made) {
      MicroTile* tile = target.getTile(p.x, p.y, PALETTE_LAYER);
      if (tile != nullptr && tile->GetType() <= PALETTE_16_COLORS) static_cast<PaletteBasedTile*>(tile)->FinishPaletteIndizes();
    }
  }
  palette->SetState(SortedPixelClouds::CYCLE_CLOSED);
}

// ---------------------------------------------------------------- reference bitmap entry

void ClassifyTile::copyIn(const std::uint32_t* pixels, int stride, app_sharing::RefBitmap& reference,
                          const hx::Point& refPosition, std::uint32_t background)
{
  const std::uint16_t hash = app_sharing::RefBitmap::argb2ref(background & 0x00ffffffu);
  const hx::Point size = reference.size();
  // Only the colours change: the other fields stay the last square's.
  PixelDescription* const out = descriptions();
  for (int y = 0; y < 16; ++y) {
    const std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    const int my = refPosition.y + y;
    for (int x = 0; x < 16; ++x) {
      const int mx = refPosition.x + x;
      const bool inMap = mx >= 0 && my >= 0 && mx < size.x && my < size.y;
      const std::uint16_t value = inMap ? reference.value(mx, my) : 0;
      if (value == 0 || (value & 3u) != 0) {
        out[16 * y + x].colour = background;
        if (inMap)
          reference.unchecked_set_bit_mask(static_cast<std::uint32_t>(mx), static_cast<std::uint32_t>(my), 3, hash);
      } else {
        out[16 * y + x].colour = row[x];
      }
    }
  }
}

ClassifyTile::SegmentationProperties ClassifyTile::Classify(const std::uint32_t* pixels, int stride,
                                                            app_sharing::RefBitmap& reference,
                                                            const hx::Point& refPosition, std::uint32_t background,
                                                            LayeredBitmapEx& target, const hx::Point& tile,
                                                            const Palette& palette)
{
  const TimerWindow window(mTimer);
  Reset();
  copyIn(pixels, stride, reference, refPosition, background);
  // The tiles take the substituted colours, not the source's.
  for (int i = 0; i < 256; ++i) mColours[i] = mPixels[i].colour;
  return classifyColours(mColours, 16, target, tile, palette);
}

void ClassifyTile::updateMinMaxRect(hx::Rect& rect, std::int32_t x, std::int32_t y)
{
  if (x == 0x7FFFFFFF || y == 0x7FFFFFFF) return;
  if (rect.isEmpty()) {
    rect = hx::Rect(x, y, x + 1, y + 1);
    return;
  }
  widen(rect, x, y);
}

void ClassifyTile::emptyRect(LayeredBitmapEx& target, const hx::BitArray& marked, const hx::Rect& rect)
{
  const hx::Point size = target.size();
  for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, size.y); ++y)
    for (int x = std::max(rect.left, 0); x < std::min(rect.right, size.x); ++x) {
      if (x >= marked.width() || y >= marked.height() || !marked.test(unsigned(x), unsigned(y))) continue;
      target.SetTile(hx::Point(x, y), TRUECOLOR_LAYER, nullptr);
      target.SetTile(hx::Point(x, y), PALETTE_LAYER, nullptr);
    }
}

void ClassifyTile::emptyRects(LayeredBitmapEx& target, const hx::BitArray& marked, const std::vector<hx::Rect>& rects)
{
  for (const hx::Rect& rect : rects) emptyRect(target, marked, rect);
}

void ClassifyTile::finishPaletteOnRect(LayeredBitmapEx& target, const hx::Rect& rect)
{
  const hx::Point size = target.size();
  for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, size.y); ++y)
    for (int x = std::max(rect.left, 0); x < std::min(rect.right, size.x); ++x)
      if (auto* tile = dynamic_cast<PaletteBasedTile*>(target.getTile(x, y, PALETTE_LAYER)))
        tile->FinishPaletteIndizes();
}

void ClassifyTile::finishPaletteOnRects(LayeredBitmapEx& target,
                                        const std::vector<std::pair<hx::Rect, hx::Rect>>& rects)
{
  target.GetAdaptivePalette()->SetState(SortedPixelClouds::CYCLE_FINISHED);
  for (const auto& pair : rects) finishPaletteOnRect(target, pair.first);
}

std::pair<hx::Rect, hx::Rect> ClassifyTile::analyzeRect(LayeredBitmapEx& target, const hx::Bitmap& source,
                                                        const hx::Point& origin, app_sharing::RefBitmap& reference,
                                                        const hx::BitArray& marked, const hx::Rect& rect,
                                                        std::uint32_t background)
{
  std::pair<hx::Rect, hx::Rect> result;
  const Palette& palette = target.GetAdaptivePalette();
  for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, marked.height()); ++y)
    for (int x = std::max(rect.left, 0); x < std::min(rect.right, marked.width()); ++x) {
      if (!marked.test(unsigned(x), unsigned(y))) continue;
      const long long sx = 16LL * (x + origin.x), sy = 16LL * (y + origin.y);
      if (sx < 0 || sy < 0 || sx + 16 > source.width() || sy + 16 > source.height()) continue;
      const std::uint32_t* pixels = source.row(static_cast<int>(sy)) + sx;
      const auto r = Classify(pixels, source.width(), reference, hx::Point(16 * x, 16 * y), background, target,
                              hx::Point(x, y), palette);
      if (r == PixelCloud::PALETTE_LAYER || r == PixelCloud::BOTH_LAYERS) updateMinMaxRect(result.first, x, y);
      if (r == PixelCloud::LOSSY_LAYER || r == PixelCloud::BOTH_LAYERS) updateMinMaxRect(result.second, x, y);
    }
  return result;
}

void ClassifyTile::analyzeRects(LayeredBitmapEx& target, std::vector<std::pair<hx::Rect, hx::Rect>>& results,
                                const hx::Bitmap& source, const hx::Point& origin, app_sharing::RefBitmap& reference,
                                const hx::BitArray& marked, std::uint32_t background)
{
  const TimerWindow window(mTimer);
  std::vector<hx::Rect> rects;
  hx::BitArray::getConcatenatedRects(rects, marked, 0);
  emptyRects(target, marked, rects);
  const Palette& palette = target.GetAdaptivePalette();
  palette->SetState(SortedPixelClouds::CYCLE_OPEN);
  const std::size_t first = results.size();
  for (const hx::Rect& rect : rects)
    results.push_back(analyzeRect(target, source, origin, reference, marked, rect, background));
  finishPaletteOnRects(target, std::vector<std::pair<hx::Rect, hx::Rect>>(results.begin() + first, results.end()));
  palette->SetState(SortedPixelClouds::CYCLE_CLOSED);
}

// ---------------------------------------------------------------- profile report

void ClassifyTile::StartProfileLog()
{
  mProfileStart = mClock();
  if (!gProfileTypeLogged.exchange(true)) {
    std::string type = "<xs:complexType name=\"";
    type += kProfileType;
    type += "\">";
    for (const char* name : {"CpuUsageByInputClassification", "CpuUsageByAssignInputToClouds",
                             "CpuUsageByCreatingFinalClouds", "CpuUsageByFillJpegLayer", "CpuUsageByFillLosslessLayer"})
      type += std::string("<xs:attribute name=\"") + name + "\" type=\"xs:int\" use=\"required\"/>";
    type += "</xs:complexType>";
    logProfile(type);
  }
  mSessionName = "SortedPixelClouds_session_" + std::to_string(++gProfileSessions);
  logProfile("<xs:element name=\"" + mSessionName + "\" type=\"" + kProfileType + "\"/>");
}

void ClassifyTile::ProfileLog()
{
  const std::uint64_t now = mClock();
  std::uint32_t duration = static_cast<std::uint32_t>(now - mProfileStart);
  if (duration == 0) duration = 1;
  std::string line = "\"" + mSessionName + "\"";
  for (auto& counter : mCounters) {
    line += ' ';
    line += std::to_string(counter.total / 10 / duration);
    counter = {};
  }
  logProfile(line);
  mProfileStart = mClock();
}

}  // namespace service::bmp_processing
