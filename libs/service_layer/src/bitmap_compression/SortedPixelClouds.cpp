#include "bitmap_compression/SortedPixelClouds.h"

#include "bitmap_compression/ColorStamps.h"
#include "bitmap_compression/CpuFeatures.h"
#include "bitmap_compression/ShiftedColorTable.h"
#include "bitmap_compression/SquaredDistances.h"
#include "graphic/Bitmap.h"
#include "graphic/RGBQUAD.h"
#include "graphic/Rect.h"
#include "log/FullLog.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iomanip>
#include <iterator>
#include <limits>

namespace service::bmp_processing {

namespace {

constexpr std::uint64_t kNoWeight = std::numeric_limits<std::uint64_t>::max();
constexpr int kHistogramSize = 20;
// No map position: the link past either end of the packing pass's chain.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// Colours the packing pass may read past the last (zero), four lanes at a
// time two positions ahead.
constexpr std::size_t kPackPad = 8;

std::uint32_t pixelsOf(const PixelCloud* cloud)
{
  return cloud->mPixelCount > 0 ? static_cast<std::uint32_t>(cloud->mPixelCount) : 0;
}


// A pair of neighbouring clouds by map position, a first and a second, and
// its weight: the smaller pixel count times the colour distance. Weights
// are 64-bit: pixel counts of a large adaptive palette times colour
// distances pass 32 bits easily.
struct RatedPair {
  std::uint64_t weight = kNoWeight;
  std::uint32_t first = kNone;
  std::uint32_t second = kNone;

  // Takes the pair when it is strictly lighter.
  void choose(std::uint64_t w, std::uint32_t a, std::uint32_t b)
  {
    const bool lighter = w < weight;
    weight = lighter ? w : weight;
    first = lighter ? a : first;
    second = lighter ? b : second;
  }
};

std::uint64_t weightOf(std::uint32_t firstPixels, std::uint32_t secondPixels, std::uint32_t distance)
{
  return std::uint64_t{std::min(firstPixels, secondPixels)} * distance;
}

std::uint64_t times(std::uint64_t threshold, std::uint64_t factor)
{
  return threshold > kNoWeight / factor ? kNoWeight : threshold * factor;
}

#if defined(NORVALE_X86_VECTORS)
// Bits 0..3 of v to bits 0, 2, 4 and 6.
constexpr unsigned spreadEven(unsigned v) { return (v & 1u) | (v & 2u) << 1 | (v & 4u) << 2 | (v & 8u) << 3; }

// Bit k: both products of the 64-bit lane k (the low halves: count times
// distance of the first and of the second pair) lie above the limit.
__attribute__((target("avx2"))) inline unsigned heavyPairs(__m256i counts1, __m256i distances1, __m256i counts2,
                                                           __m256i distances2, __m256i limit)
{
  const __m256i w1 = _mm256_mul_epu32(counts1, distances1), w2 = _mm256_mul_epu32(counts2, distances2);
  const __m256i both = _mm256_and_si256(_mm256_cmpgt_epi64(w1, limit), _mm256_cmpgt_epi64(w2, limit));
  return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(both)));
}

// Bit i (i < 16): the weight of the pair (i, i+1) or of (i, i+2) is at most
// the threshold, for the 16 windows from position 0 (the caller masks those
// past its last; the arrays are readable up to position 18). Eight windows
// a lane each, the products in 64 bits as in the walk: the even windows'
// and the odd windows' separately.
__attribute__((target("avx2"))) std::uint32_t lightSixteen(const std::uint32_t* pixels, const std::uint32_t* near1,
                                                          const std::uint32_t* near2, std::uint64_t threshold)
{
  const __m256i limit = _mm256_set1_epi64x(static_cast<long long>(threshold));
  std::uint32_t bits = 0;
  for (int half = 0; half < 2; ++half) {
    const int at = 8 * half;
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + at));
    const __m256i m1 =
        _mm256_min_epu32(p, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + at + 1)));
    const __m256i m2 =
        _mm256_min_epu32(p, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + at + 2)));
    const __m256i d1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(near1 + at));
    const __m256i d2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(near2 + at));
    const unsigned evenHeavy = heavyPairs(m1, d1, m2, d2, limit);
    const unsigned oddHeavy = heavyPairs(_mm256_srli_epi64(m1, 32), _mm256_srli_epi64(d1, 32),
                                         _mm256_srli_epi64(m2, 32), _mm256_srli_epi64(d2, 32), limit);
    // Lane k of the even half is window 2k, of the odd half window 2k + 1.
    const unsigned light = spreadEven(~evenHeavy & 0xfu) | spreadEven(~oddHeavy & 0xfu) << 1;
    bits |= light << at;
  }
  return bits;
}
#endif

}  // namespace

// The map as the packing pass walks it, by position at the pass's start:
// colour (alpha removed) and pixel count of each cloud, the distance to the
// next cloud and to the one after it, the links to the previous and next
// cloud still mapped, and whether the cloud was merged away. A merge
// unlinks its source and refreshes the three distances that spanned it;
// the map sheds the merged entries once, when the pass ends.
struct SortedPixelClouds::PackScratch {
  std::size_t room = 0;
  std::unique_ptr<std::uint32_t[]> block;
  std::uint32_t *colour = nullptr, *pixels = nullptr, *near1 = nullptr, *near2 = nullptr, *next = nullptr,
                *prev = nullptr;
  std::unique_ptr<std::uint8_t[]> gone;
  // Bit i: the window at position i of the chain as loaded weighs at most
  // the pass's threshold (lightWindows).
  std::unique_ptr<std::uint64_t[]> light;

  explicit PackScratch(std::size_t n) { fit(n); }
  void fit(std::size_t n)
  {
    if (room >= n + kPackPad && block) return;
    // The windows of a small map are rated 16 at once, which reads up to
    // position 18.
    room = std::max<std::size_t>(n + kPackPad, 24);
    block.reset(new std::uint32_t[6 * room]());
    gone.reset(new std::uint8_t[room]());
    // A word per 64 positions, and one past the last window's.
    light.reset(new std::uint64_t[room / 64 + 2]());
    std::uint32_t* at = block.get();
    for (std::uint32_t** array : {&colour, &pixels, &near1, &near2, &next, &prev}) {
      *array = at;
      at += room;
    }
  }

  void load(const CloudMap& map)
  {
    const std::size_t n = map.size();
    fit(n);
    const CloudMap::Entry* entries = map.begin();
    for (std::size_t i = 0; i < n; ++i) {
      colour[i] = entries[i].colour & 0x00ffffffu;
      pixels[i] = pixelsOf(entries[i].second);
    }
    std::fill(colour + n, colour + n + kPackPad, 0u);
    std::memset(gone.get(), 0, n);
#if defined(__SSE2__)
    // The chain in map order, four links at a time (the first has no
    // previous: kNone).
    const __m128i four = _mm_set1_epi32(4), one = _mm_set1_epi32(1);
    __m128i position = _mm_set_epi32(3, 2, 1, 0);
    for (std::size_t i = 0; i < n; i += 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(next + i), _mm_add_epi32(position, one));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(prev + i), _mm_sub_epi32(position, one));
      position = _mm_add_epi32(position, four);
    }
#else
    for (std::size_t i = 0; i < n; ++i) {
      next[i] = static_cast<std::uint32_t>(i + 1);
      prev[i] = static_cast<std::uint32_t>(i) - 1;  // kNone for the first
    }
#endif
    next[n - 1] = kNone;
#if defined(__SSE2__)
    for (std::size_t i = 0; i < n; i += 4) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colour + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colour + i + 1));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colour + i + 2));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(near1 + i), squaredDistances4(a, b));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(near2 + i), squaredDistances4(a, c));
    }
#else
    for (std::size_t i = 0; i < n; ++i) {
      near1[i] = rgbDistance(colour[i], colour[i + 1]);
      near2[i] = rgbDistance(colour[i], colour[i + 2]);
    }
#endif
  }

  // The light bits of the n loaded positions: the window at i is (i, i+1,
  // i+2), or (i, i+1) at the wrapping end, and it is light when either pair
  // weighs at most the threshold. The windows do not depend on each other,
  // so they are rated side by side rather than one link after another.
  void lightWindows(std::size_t n, std::uint64_t threshold)
  {
#if defined(NORVALE_X86_VECTORS)
    // A tile set's (up to 16 clouds, counts and distances readable past
    // the last: kPackPad) at once. The products fit the signed compare:
    // counts and distances are below 2^32 and 2^18.
    if (n <= 16 && threshold < (std::uint64_t{1} << 62) && cpuHasAvx2()) {
      const std::size_t last = n - 2;
      std::uint32_t bits = lightSixteen(pixels, near1, near2, threshold);
      // The last window is (last, last + 1) alone; none follows it.
      const std::uint32_t below = (1u << last) - 1u;
      bits = (bits & below) |
             static_cast<std::uint32_t>(weightOf(pixels[last], pixels[last + 1], near1[last]) <= threshold) << last;
      light[0] = bits;
      return;
    }
#endif
    // The bits of a word gather in a register: an or into memory per
    // window would chain each window to the store of the one before.
    const std::size_t last = n - 2;
    for (std::size_t word = 0; 64 * word <= last; ++word) {
      const std::size_t from = 64 * word, to = std::min(from + 64, last);
      std::uint64_t bits = 0;
      for (std::size_t i = from; i < to; ++i) {
        const std::uint64_t w = std::min(weightOf(pixels[i], pixels[i + 1], near1[i]),
                                         weightOf(pixels[i], pixels[i + 2], near2[i]));
        bits |= static_cast<std::uint64_t>(w <= threshold) << (i - from);
      }
      if (last - from < 64)
        bits |= static_cast<std::uint64_t>(weightOf(pixels[last], pixels[last + 1], near1[last]) <= threshold)
                << (last - from);
      light[word] = bits;
    }
    // Past the last window (n − 1 has none): no bits.
    light[last / 64 + 1] = 0;
  }
  // The first light position from i on among the n loaded, or kNone.
  std::uint32_t nextLight(std::uint32_t i, std::size_t n) const
  {
    std::size_t w = i >> 6;
    std::uint64_t bits = light[w] & (~std::uint64_t{0} << (i & 63));
    const std::size_t words = (n + 63) / 64;
    while (bits == 0) {
      if (++w >= words) return kNone;
      bits = light[w];
    }
    return static_cast<std::uint32_t>(64 * w + static_cast<std::size_t>(std::countr_zero(bits)));
  }

  // Takes the cloud at position s out of the chain.
  void unlink(std::uint32_t s)
  {
    const std::uint32_t p = prev[s], q = next[s];
    gone[s] = 1;
    if (q != kNone) prev[q] = p;
    if (p == kNone) return;
    next[p] = q;
    if (q == kNone) return;
    near1[p] = rgbDistance(colour[p], colour[q]);
    if (next[q] != kNone) near2[p] = rgbDistance(colour[p], colour[next[q]]);
    if (prev[p] != kNone) near2[prev[p]] = rgbDistance(colour[prev[p]], colour[q]);
  }
};

SortedPixelClouds::SortedPixelClouds(int capacity)
    : mCapacity(capacity > 0 ? static_cast<std::uint32_t>(capacity) : 0), mPool(mCapacity), mMap(mCapacity)
{
  std::size_t notes = kExactClouds;
  while (notes < mCapacity && notes < kMostExactClouds) notes *= 2;
  mExact.resize(notes);
  mExactMask = static_cast<std::uint32_t>(notes - 1);
  mPack = std::make_unique<PackScratch>(mCapacity);
  mFree.reserve(mCapacity);
  for (std::uint32_t slot = 0; slot < mCapacity; ++slot) {
    mPool[slot].mSlot = static_cast<std::int32_t>(slot);
    mFree.push_back(&mPool[slot]);
  }
}

SortedPixelClouds::~SortedPixelClouds() = default;

void SortedPixelClouds::Restart()
{
  // Only the free list's first mHandedOut places changed since the last
  // restart, and they hold the clouds of the pool's first mHandedOut slots
  // (a cloud given back goes to a place below): only those clouds can be
  // known. A tile's set restarts once per tile and mostly handed out a few
  // of its 16 clouds. Through local pointers: the stores through one array
  // could otherwise change another's.
  PixelCloud* const pool = mPool.data();
  PixelCloud** const free = mFree.data();
  for (std::uint32_t slot = 0; slot < mHandedOut; ++slot) {
    pool[slot].mKnown = false;
    free[slot] = pool + slot;
  }
  // Every mapped cloud leaves: the notes of those (the only live ones) go.
  for (const CloudMap::Entry& entry : mMap) leaves(entry.second);
  mHandedOut = 0;
  mNextIndex = 0;
  mInUse = 0;
  mKnownMerged = 0;
  mMap.clear();
  mLastCloud = nullptr;
}

PixelCloud* SortedPixelClouds::cloudAt(int slot) const
{
  if (slot < 0 || static_cast<std::uint32_t>(slot) >= mCapacity) return nullptr;
  return const_cast<PixelCloud*>(&mPool[static_cast<std::size_t>(slot)]);
}

void SortedPixelClouds::growIndexTable()
{
  const std::size_t index = static_cast<std::size_t>(mNextIndex);
  while (index >= mIndexTable.size()) mIndexTable.resize(std::max<std::size_t>(256, 2 * mIndexTable.size()), nullptr);
}

void SortedPixelClouds::returnFree(PixelCloud* cloud)
{
  if (mInUse == 0) return;
  mFree[--mInUse] = cloud;
  if (mLastCloud == cloud) mLastCloud = nullptr;
}

int SortedPixelClouds::InsertPixel(std::uint32_t colour, int edge) { return InsertPixels(colour, edge, 0, 0); }

// Inline in the search of every pixel that misses the last cloud.
inline SortedPixelClouds::MapPosition SortedPixelClouds::findNearest(std::uint32_t colour, std::uint32_t key,
                                                                     std::size_t& below)
{
  const std::size_t n = mMap.size();
  below = 0;
  if (n == 0) return mMap.end();
  // The keys not above the pixel's: the walk starts at the last of them.
  const std::size_t notAbove = n <= CloudMap::kCountedSize
                                   ? mMap.countNotAbove(key)
                                   : static_cast<std::size_t>(mMap.upper_bound(key) - mMap.begin());
  const std::size_t at = n > 3 && notAbove > 0 ? notAbove - 1 : 0;
  const std::size_t looked = std::min<std::size_t>(3, n - at);
  const MapPosition first = mMap.begin() + at;
  // The cloud of exactly the pixel's key lies at distance 0, and no other
  // cloud does (equal keys are equal colours): so the nearest of the looked
  // clouds below the join distance, the first of equals, is the one the
  // walk returns.
#if defined(__SSE2__)
  // Four entries from the first looked (the map keeps readable entries
  // past its end), their colours side by side, and their distances.
  const auto* entries = reinterpret_cast<const __m128i*>(first);
  const __m128i keysColours01 = _mm_unpacklo_epi32(_mm_loadu_si128(entries), _mm_loadu_si128(entries + 1));
  const __m128i keysColours23 = _mm_unpacklo_epi32(_mm_loadu_si128(entries + 2), _mm_loadu_si128(entries + 3));
  const __m128i rgb = _mm_set1_epi32(0x00ffffff);
  const __m128i colours = _mm_and_si128(_mm_unpackhi_epi64(keysColours01, keysColours23), rgb);
  const __m128i pixel = _mm_and_si128(_mm_set1_epi32(static_cast<int>(colour)), rgb);
  const __m128i distances = squaredDistances4(colours, pixel);
  const __m128i joining = _mm_cmplt_epi32(distances, _mm_set1_epi32(static_cast<int>(kJoinDistance)));
  // The looked clouds close enough to join, as bits: mostly none or one.
  unsigned close = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(joining))) & ((1u << looked) - 1u);
  if (close != 0) {
    auto nearest = static_cast<unsigned>(__builtin_ctz(close));
    close &= close - 1;
    if (close != 0) {
      alignas(16) std::uint32_t d[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(d), distances);
      for (; close != 0; close &= close - 1) {
        const auto lane = static_cast<unsigned>(__builtin_ctz(close));
        if (d[lane] < d[nearest]) nearest = lane;
      }
    }
    return first + nearest;
  }
#else
  std::size_t nearest = 0;
  std::uint32_t nearestDistance = kJoinDistance;
  for (std::size_t i = 0; i < looked; ++i) {
    const std::uint32_t d = rgbDistance(colour, first[i].colour);
    if (d < nearestDistance) {
      nearestDistance = d;
      nearest = i;
    }
  }
  if (nearestDistance < kJoinDistance) return first + nearest;
#endif
  below = notAbove;
  return mMap.end();
}

SortedPixelClouds::MapPosition SortedPixelClouds::FindNearestCloud(std::uint32_t colour, std::uint32_t key)
{
  std::size_t below = 0;
  return findNearest(colour, key, below);
}

int SortedPixelClouds::insertPixelsElsewhere(std::uint32_t colour, int firstEdge, int moreEdges, int more)
{
  // The inline part has already found that neither the last cloud nor the
  // colour's noted one takes the run. Where a cloud takes its first pixel,
  // the others follow it.
  const std::uint32_t rgb = colour & 0x00ffffffu;
  mLastColor = colour;
  ExactCloud& exact = exactCloudOf(rgb);
  const std::uint32_t key = ColorKey(colour);
  std::size_t below = 0;
  const MapPosition found = findNearest(colour, key, below);
  if (found != mMap.end()) {
    mLastCloud = found->second;
    if (found->first == key) exact = noteOf(rgb, mLastCloud);
    mLastCloud->AddPixelsRgb(colour, firstEdge + moreEdges, 1 + more);
    return mLastCloud->mPaletteIndices.front();
  }
  if (mMap.size() >= mCapacity) {
    PackClouds(kPackThreshold, 1);
    below = static_cast<std::size_t>(mMap.lower_bound(key) - mMap.begin());
  }
  PixelCloud* cloud = takeFree();
  if (cloud == nullptr) {
    // A set of one cloud cannot make room: the pixels join that cloud. A
    // set of none takes nothing.
    if (mMap.empty()) return -1;
    mLastCloud = mMap.begin()->second;
    mLastCloud->AddPixelsRgb(colour, firstEdge + moreEdges, 1 + more);
    return mLastCloud->mPaletteIndices.empty() ? -1 : mLastCloud->mPaletteIndices.front();
  }
  cloud->ResetRun(hx::RGBQUAD(rgb), (firstEdge != 0 ? 1 : 0) + moreEdges, 1 + more, mNextIndex);
  takeNextIndex(cloud);
  mLastCloud = cloud;
  // The key is not mapped (the search would have found its cloud), and
  // packing only takes keys out.
  mMap.insertAt(below, key, cloud->mRepresentativeColor, cloud);
  exact = noteOf(rgb, cloud);
  return cloud->mPaletteIndices.front();
}

int SortedPixelClouds::InsertPixelSet(const PixelCloud& incoming)
{
  // The map's key leaves alpha out, and so does the note of clouds by colour.
  const std::uint32_t rgb = incoming.mRepresentativeColor & 0x00ffffffu;
  ExactCloud& exact = exactCloudOf(rgb);
  PixelCloud* cloud = nullptr;
  if (holds(exact, rgb)) {
    cloud = exact.cloud;
  } else {
    const std::uint32_t key = ColorKey(incoming.mRepresentativeColor);
    MapPosition found = mMap.find(key);
    if (found == mMap.end() && mMap.size() >= mCapacity) {
      PackClouds(kPackThreshold, static_cast<int>(mCapacity / 2));
      found = mMap.find(key);
    }
    if (found == mMap.end()) {
      if (PixelCloud* copy = CopyCloud(incoming)) {
        mLastCloud = copy;
        mMap.insert(key, copy->mRepresentativeColor, copy);
        exact = noteOf(rgb, copy);
        return copy->mPaletteIndices.front();
      }
      // A set of one cloud cannot make room: that cloud takes the colour.
      if (mMap.empty()) return -1;
      found = mMap.begin();
    } else {
      exact = noteOf(rgb, found->second);
    }
    cloud = found->second;
  }
  mLastCloud = cloud;
  if (cloud->mPaletteIndices.empty()) cloud->mPaletteIndices.push_back(takeNextIndex(cloud));
  cloud->Merge(incoming);
  return cloud->mPaletteIndices.front();
}

PixelCloud* SortedPixelClouds::CopyCloud(const PixelCloud& source)
{
  PixelCloud* cloud = takeFree();
  if (cloud == nullptr) return nullptr;
  cloud->CopyFrom(source, mNextIndex);
  takeNextIndex(cloud);
  return cloud;
}

void SortedPixelClouds::absorb(PixelCloud* source, PixelCloud* target)
{
  target->Merge(*source);
  ReplaceCloud(source, target);
}

void SortedPixelClouds::PackClouds(std::uint32_t firstThreshold, int firstWanted)
{
  std::uint64_t threshold = firstThreshold;
  int wanted = firstWanted;
  PackScratch& pass = *mPack;
  for (;;) {
    const std::size_t n = mMap.size();
    if (n < 2) return;
    pass.load(mMap);
    const CloudMap::Entry* const entries = mMap.begin();
    const std::uint32_t* const next = pass.next;
    const std::uint32_t* const near1 = pass.near1;
    const std::uint32_t* const near2 = pass.near2;
    std::uint32_t* const pixels = pass.pixels;
    bool merged = false;
    std::uint32_t firstGone = kNone;
    // The cloud of the pair with the smaller product (pixels times
    // distance) goes into the other; on a tie the second (the later) one
    // goes. Returns the target's position.
    const auto merge = [&](const RatedPair& pair) {
      const std::uint64_t d = rgbDistance(pass.colour[pair.first], pass.colour[pair.second]);
      const bool secondGoes = pixels[pair.second] * d <= pixels[pair.first] * d;
      const std::uint32_t source = secondGoes ? pair.second : pair.first;
      const std::uint32_t target = secondGoes ? pair.first : pair.second;
      absorb(entries[source].second, entries[target].second);
      pass.unlink(source);
      firstGone = std::min(firstGone, source);
      pixels[target] = pixelsOf(entries[target].second);
      merged = true;
      return target;
    };
    // The window at x of the chain as it is: its next two clouds (the one
    // next twice at the wrapping end) and the weights of its two pairs.
    struct Window {
      std::uint32_t y, z;
      bool wrapping;
      std::uint64_t firstWeight, secondWeight;
    };
    const auto windowAt = [&](std::uint32_t x) {
      const std::uint32_t y = next[x];
      const bool wrapping = next[y] == kNone;
      const std::uint32_t z = wrapping ? y : next[y];
      const std::uint64_t firstWeight = weightOf(pixels[x], pixels[y], near1[x]);
      return Window{y, z, wrapping, firstWeight, wrapping ? firstWeight : weightOf(pixels[x], pixels[z], near2[x])};
    };
    // The merged clouds leave the map when the pass ends.
    const auto shed = [&] {
      if (merged) mMap.eraseFlagged(pass.gone.get(), firstGone);
    };
    int merges = 0;
    if (wanted < 2) {
      // One pass (the tile set's packs): every light window merges as the
      // walk meets it. The walk's windows from `clean` on are those of the
      // chain as loaded (a merge changes the chain, counts and distances
      // only up to its two clouds), whose light bits were found at once:
      // the walk jumps to the next of them, and steps window by window only
      // behind a merge. Every window it stops at is rated again from the
      // chain as it is, so a bit set for a window no longer light only
      // costs a step; a light window without its bit would be skipped.
      pass.lightWindows(n, threshold);
      std::uint32_t clean = 0;
      std::uint32_t x = 0;
      for (;;) {
        if (x >= clean) {
          x = pass.nextLight(x, n);
          if (x == kNone) break;
        }
        const auto [y, z, wrapping, firstWeight, secondWeight] = windowAt(x);
        if (std::min(firstWeight, secondWeight) <= threshold) {
          // The best pair of the window, the first on equal weights: the
          // windows before were all heavier than the threshold.
          RatedPair pair;
          pair.choose(firstWeight, x, y);
          pair.choose(secondWeight, x, z);
          const std::uint32_t target = merge(pair);
          const std::uint32_t source = target == pair.first ? pair.second : pair.first;
          clean = std::max(clean, std::max(source, target) + 1);
          x = target == z && z != y ? pass.prev[target] : target;
          if (next[x] == kNone || wrapping) return shed();
          ++merges;
          continue;
        }
        if (wrapping) break;
        x = y;
      }
      if (merges == 0 && wanted == 1) {
        // No window was light, so the chain is as loaded: its lightest
        // pair, the first of equals in the walk's order, merges. Read
        // from the loaded arrays by position: the walk through the links
        // (windowAt) measured slower here.
        RatedPair best;
        for (std::uint32_t i = 0; i + 2 < n; ++i) {
          best.choose(weightOf(pixels[i], pixels[i + 1], near1[i]), i, i + 1);
          best.choose(weightOf(pixels[i], pixels[i + 2], near2[i]), i, i + 2);
        }
        const auto last = static_cast<std::uint32_t>(n - 2);
        best.choose(weightOf(pixels[last], pixels[last + 1], near1[last]), last, last + 1);
        merge(best);
      }
      return shed();
    }
    std::uint32_t histogram[kHistogramSize] = {};
    RatedPair best;
    std::uint32_t x = 0;
    for (;;) {
      const auto [y, z, wrapping, firstWeight, secondWeight] = windowAt(x);
      // By selects: which pair is lighter is a coin toss for a branch.
      best.choose(firstWeight, x, y);
      best.choose(secondWeight, x, z);
      if (best.weight <= threshold) {
        const std::uint32_t target = merge(best);
        // On from the target, or from the cloud before it when it was z.
        x = target == z && z != y ? pass.prev[target] : target;
        if (next[x] == kNone || wrapping) return shed();
        ++merges;
        best = RatedPair{};
        continue;
      }
      // Two or more merges wanted (fewer took the pass above): the
      // histogram of the windows' weights sets the next pass's threshold.
      const std::uint64_t smaller = std::min(firstWeight, secondWeight);
      const std::uint64_t bucket = threshold == 0 ? (kHistogramSize - 1) : smaller / threshold;
      ++histogram[std::min<std::uint64_t>(bucket, kHistogramSize - 1)];
      if (wrapping) break;
      x = y;
    }
    if (best.weight == kNoWeight || merges >= wanted) return shed();
    shed();
    const int remaining = wanted - merges;
    int m = 0;
    std::uint64_t sum = 0;
    for (int k = 1; k <= 18; ++k) {
      sum += histogram[k];
      if (sum >= static_cast<std::uint64_t>(remaining)) {
        m = k;
        break;
      }
    }
    threshold = times(threshold == 0 ? 1 : threshold, m != 0 ? static_cast<std::uint64_t>(m + 1) : 20);
    wanted = remaining;
  }
}

void SortedPixelClouds::ReplaceCloud(PixelCloud* old, PixelCloud* target)
{
  if (old == nullptr || target == nullptr || old == target) return;
  for (std::int32_t index : old->mPaletteIndices) {
    target->mPaletteIndices.push_back(index);
    if (index >= 0 && static_cast<std::size_t>(index) < mIndexTable.size())
      mIndexTable[static_cast<std::size_t>(index)] = target;
  }
  if (old->mKnown) {
    if (target->mPaletteIndices.empty()) target->mPaletteIndices.push_back(takeNextIndex(target));
    if (old->mSlot >= 0 && static_cast<std::size_t>(old->mSlot) < mSlotToIndex.size())
      mSlotToIndex[static_cast<std::size_t>(old->mSlot)] = target->mPaletteIndices.front();
    ++mKnownMerged;
  }
  leaves(old);
  old->mKnown = false;
  old->mRating = PixelCloud::NOT_RATED;
  old->mEdgeCount = 0;
  old->mPixelCount = 0;
  returnFree(old);
}

void SortedPixelClouds::ReleaseCloud(PixelCloud* cloud)
{
  // Only a mapped cloud goes back: releasing a free one twice would put it
  // on the free stack twice and hand it out to two colours.
  if (cloud == nullptr) return;
  const MapPosition at = mMap.find(ColorKey(cloud->mRepresentativeColor));
  if (at == mMap.end() || at->second != cloud) return;
  mMap.erase(at);
  leaves(cloud);
  returnFree(cloud);
}

bool SortedPixelClouds::mapped(const PixelCloud* cloud)
{
  // A destroyed tile's clouds were mostly noted when the tile handed them
  // over, and a note that still holds names a mapped cloud: no search.
  const std::uint32_t rgb = cloud->mRepresentativeColor & 0x00ffffffu;
  const ExactCloud& exact = exactCloudOf(rgb);
  if (exact.cloud == cloud && holds(exact, rgb)) return true;
  const MapPosition at = mMap.find(ColorKey(cloud->mRepresentativeColor));
  return at != mMap.end() && at->second == cloud;
}

void SortedPixelClouds::RemovePixels(int slot, int count)
{
  PixelCloud* cloud = cloudAt(slot);
  if (cloud == nullptr || !mapped(cloud)) return;
  cloud->RemovePixels(count);
  if (cloud->mPixelCount <= 0) ReleaseCloud(cloud);
}

std::uint32_t SortedPixelClouds::PaletteColorOf(std::uint32_t colour)
{
  return colour == TRANSPARENT_STAMP || colour == EMPTY_STAMP ? STAMP_REPLACEMENT : colour;
}

void SortedPixelClouds::FixPaletteColors()
{
  for (auto& entry : mMap) entry.second->mPaletteColor = PaletteColorOf(entry.second->mRepresentativeColor);
}

void SortedPixelClouds::SetState(STATE state)
{
  if (state == CYCLE_OPEN) {
    mState = CYCLE_OPEN;
    mNextIndex = 0;
    mIndexTable.clear();
    mSlotToIndex.assign(mCapacity, -1);
    mPaletteUpdate.clear();
    mLastCloud = nullptr;
    for (auto& entry : mMap) {
      PixelCloud* cloud = entry.second;
      cloud->mKnown = true;
      cloud->mPaletteIndices.clear();
      cloud->ClearFrequentColors();
    }
    return;
  }
  if (state != CYCLE_FINISHED) {
    mState = state;
    return;
  }
  mState = CYCLE_FINISHED;
  const int beyond = mMap.size() > mCapacity ? static_cast<int>(mMap.size() - mCapacity) : 0;
  PackClouds(kPackThreshold, beyond);
  FixPaletteColors();
  for (const auto& entry : mMap) {
    const PixelCloud* cloud = entry.second;
    if (!cloud->mKnown) mPaletteUpdate.mSecondMap[static_cast<std::uint32_t>(cloud->mSlot)] = cloud->mPaletteColor;
  }
  for (std::size_t s = 0; s < mSlotToIndex.size(); ++s) {
    if (mSlotToIndex[s] == -1) continue;
    if (const PixelCloud* target = cloudOfIndex(mSlotToIndex[s]))
      mPaletteUpdate.mMerges.emplace_back(static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(target->mSlot));
  }
  ++mCycleCount;
}

void SortedPixelClouds::MergeInternalClouds(MapPosition at, PixelCloud* cloud)
{
  if (at == mMap.end() || cloud == nullptr || at->second == cloud) return;
  // Taken before the erasure below, which may move the entry at the position.
  PixelCloud* target = at->second;
  target->Merge(*cloud);
  // The merged cloud's own map entry goes with it, or the map would keep a
  // free cloud.
  const MapPosition own = mMap.find(ColorKey(cloud->mRepresentativeColor));
  if (own != mMap.end() && own->second == cloud) {
    mMap.erase(own);
  }
  ReplaceCloud(cloud, target);
}

void SortedPixelClouds::MergeExternalClouds(MapPosition at, const PixelCloud& cloud)
{
  if (at != mMap.end()) at->second->Merge(cloud);
}

void SortedPixelClouds::UpdateMostPopularColor(bool pack, int wanted)
{
  if (pack) PackClouds(kPackThreshold, wanted);
  FixPaletteColors();
}

long long SortedPixelClouds::GetNumberPixels() const
{
  long long sum = 0;
  for (const PixelCloud& cloud : mPool) sum += cloud.mPixelCount;
  return sum;
}

bool SortedPixelClouds::ComparePixelCount(const PixelColorCount* expected) const
{
  if (expected == nullptr) return false;
  bool same = true;
  const std::size_t n = std::min<std::size_t>(mPool.size(), kColorTableSize);
  for (std::size_t p = 0; p < n; ++p) {
    const PixelCloud& cloud = mPool[p];
    if (static_cast<std::uint32_t>(cloud.mPixelCount) != expected[p].count) {
      same = false;
      HX_LOG(hx::LogError) << "expected " << expected[p].count << " pixels, found " << cloud.mPixelCount
                           << " instead!";
    }
    if (expected[p].colour != EMPTY_STAMP && cloud.mPaletteColor != expected[p].colour) {
      same = false;
      HX_LOG(hx::LogError) << "expected color 0x" << std::hex << expected[p].colour << ", found color 0x"
                           << cloud.mPaletteColor << " instead!";
    }
  }
  return same;
}

void SortedPixelClouds::Paint(hx::Bitmap& bitmap, int columns, hx::Point cell) const
{
  if (columns < 1) return;
  int i = 0;
  for (const auto& entry : mMap) {
    const int left = (i % columns) * cell.x;
    const int top = (i / columns) * cell.y;
    bitmap.FillRect(hx::Rect(left, top, left + cell.x, top + cell.y), hx::RGBQUAD(entry.second->mPaletteColor));
    ++i;
  }
}

}  // namespace service::bmp_processing
