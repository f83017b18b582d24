#pragma once
// service::bmp_processing::SortedPixelClouds: a fixed pool of colour clouds
// ordered by the bit-interleaved colour key (ShiftedColorTable.h). Every
// incoming pixel goes to the nearest cloud or founds a new one; when the
// pool runs full, neighbouring clouds of the smallest weight (pixels × colour
// distance) are merged. The tile classifier restarts a set of 16 for every
// tile; every layered bitmap keeps a set of 253 as its adaptive palette,
// which runs update cycles (SetState) and records each cycle's new and
// merged slots in its palette-update record.
//
// Palette indices are handed out per cycle (per tile for the classifier);
// the index table leads from an index to its cloud. A cloud's slot, its
// fixed position in the pool, is the final palette index of the adaptive
// palette.
//
// Shared through SmartPtr but used by its owner on one thread at a time; no
// locks. The pool never grows: a full map is packed before a cloud is
// founded. Slots, indices and map positions that the set does not hold are
// ignored by the operations that take them.
#include "bitmap_compression/CloudMap.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "bitmap_compression/PixelCloud.h"
#include "bitmap_compression/PixelDescription.h"
#include "delegate/Obj.h"
#include "graphic/Point.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hx {
class Bitmap;
}

namespace service::bmp_processing {

class SortedPixelClouds : public hx::smart_ptr::Obj {
public:
  enum STATE : std::int32_t {
    CYCLE_OPEN = 0,
    CYCLE_FINISHED = 1,
    CYCLE_CLOSED = 2,
    CONSTRUCTED = 3,
  };

  // A sorted array with room for the whole pool (CloudMap.h): founding and
  // merging clouds allocate nothing.
  using CloudMap = ::service::bmp_processing::CloudMap;
  using MapPosition = CloudMap::iterator;

  // The distance below which a pixel joins a cloud.
  static constexpr std::uint32_t kJoinDistance = 50;
  // The pack threshold of founding in a full map and of finishing a cycle.
  static constexpr std::uint32_t kPackThreshold = 500;

  // A pool of capacity clouds (none for a capacity below 1), all free.
  explicit SortedPixelClouds(int capacity);
  ~SortedPixelClouds() override;
  SortedPixelClouds(const SortedPixelClouds&) = delete;
  SortedPixelClouds& operator=(const SortedPixelClouds&) = delete;

  // Every cloud free again, in slot order and not known; no indices handed
  // out, no last cloud. The index table and slot-to-index list keep their
  // contents.
  void Restart();

  // Gives the pixel to the last cloud, the nearest cloud or a new one and
  // returns that cloud's first palette index. With capacity 0 nothing is
  // taken and -1 returned.
  int InsertPixel(std::uint32_t colour, int edge);
  // As InsertPixel of the colour 1 + more times, the first pixel with
  // firstEdge, moreEdges of the others edge pixels: the later pixels of a
  // run of one colour join the cloud the first one went to.
  // Inline for the run that joins the last cloud, most runs of a tile.
  int InsertPixels(std::uint32_t colour, int firstEdge, int moreEdges, int more)
  {
    if (mLastCloud != nullptr && (colour == mLastColor || joins(colour, mLastCloud->mRepresentativeColor))) {
      // The run's first pixel and the others in one step: the first finds or
      // founds the frequent entry that the others count up.
      mLastCloud->AddPixelsRgb(colour, firstEdge + moreEdges, 1 + more);
      return mLastCloud->mPaletteIndices.front();
    }
    // A cloud noted with exactly this colour is the one the search would
    // find by its key (its leaving the map voids the note): the run joins
    // it here, without the call that searches.
    const std::uint32_t rgb = colour & 0x00ffffffu;
    const ExactCloud& exact = exactCloudOf(rgb);
    if (holds(exact, rgb)) {
      mLastColor = colour;
      mLastCloud = exact.cloud;
      mLastCloud->AddPixelsRgb(colour, firstEdge + moreEdges, 1 + more);
      return mLastCloud->mPaletteIndices.front();
    }
    return insertPixelsElsewhere(colour, firstEdge, moreEdges, more);
  }
  // Looks at up to three clouds from the last one whose key is not above
  // key: the one with exactly that key, else the first nearest below the
  // join distance; the map's end when none.
  MapPosition FindNearestCloud(std::uint32_t colour, std::uint32_t key);
  // Takes a cloud of another set (the classifier's) into this one and
  // returns the palette index under which this set holds its colour.
  int InsertPixelSet(const PixelCloud& cloud);
  // A pool copy of the cloud under the next index, taken from the free stack.
  PixelCloud* CopyCloud(const PixelCloud& cloud);
  // Merges neighbouring clouds: every window pair of weight up to the
  // threshold, raising the threshold until `wanted` merges are done (one
  // wanted merge always frees a cloud when two or more are held).
  void PackClouds(std::uint32_t threshold, int wanted);
  // Moves the indices of a merged-away cloud to the target and frees it.
  void ReplaceCloud(PixelCloud* old, PixelCloud* target);
  // Takes a mapped cloud out of the map and returns it to the free stack.
  void ReleaseCloud(PixelCloud* cloud);
  // A destroyed palette tile's pixels leave the cloud at the slot; a cloud
  // left with no pixels is released.
  void RemovePixels(int slot, int count);
  // 0 opens an update cycle, 1 finishes it (packing, palette colours, the
  // palette-update record); other states are only stored.
  void SetState(STATE state);

  void MergeInternalClouds(MapPosition at, PixelCloud* cloud);
  void MergeExternalClouds(MapPosition at, const PixelCloud& cloud);
  void UpdateMostPopularColor(bool pack, int wanted);
  long long GetNumberPixels() const;
  // Compares each pool cloud with the entry of its slot (255 entries);
  // logs every difference and returns false when there is any.
  bool ComparePixelCount(const PixelColorCount* expected) const;
  // Debugging: the palette colour of every mapped cloud as a cell.
  void Paint(hx::Bitmap& bitmap, int columns, hx::Point cell) const;
  bool checkConsistency() const { return true; }

  // Fixes the palette colour of every mapped cloud from its representative
  // colour, stamps replaced.
  void FixPaletteColors();
  static std::uint32_t PaletteColorOf(std::uint32_t colour);

  int capacity() const { return static_cast<int>(mCapacity); }
  const CloudMap& map() const { return mMap; }
  CloudMap& map() { return mMap; }
  // The cloud of a palette index of the current cycle, or null.
  PixelCloud* cloudOfIndex(int index) const
  {
    if (index < 0 || static_cast<std::size_t>(index) >= mIndexTable.size()) return nullptr;
    return mIndexTable[static_cast<std::size_t>(index)];
  }
  // The pool cloud at a slot, or null.
  PixelCloud* cloudAt(int slot) const;
  PixelCloud* lastCloud() const { return mLastCloud; }
  int inUse() const { return static_cast<int>(mInUse); }
  int nextIndex() const { return mNextIndex; }
  STATE state() const { return mState; }
  void storeState(STATE state) { mState = state; }
  int cycleCount() const { return mCycleCount; }
  unsigned knownMergedCount() const { return mKnownMerged; }
  const PaletteUpdate& paletteUpdate() const { return mPaletteUpdate; }

private:
  // The plain squared RGB distance of two colours, alpha left out (which is
  // RgbSquareDistance for clouds' colours, all of alpha 0): the channels as
  // 16-bit lanes, squared and summed by one multiply-add.
  static std::uint32_t rgbDistance(std::uint32_t a, std::uint32_t b)
  {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i ca = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(a & 0x00ffffffu)), zero);
    const __m128i cb = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(b & 0x00ffffffu)), zero);
    const __m128i d = _mm_sub_epi16(ca, cb);
    const __m128i sums = _mm_madd_epi16(d, d);  // blue² + green², red²
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(sums, _mm_srli_epi64(sums, 32))));
#else
    std::uint32_t sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
      sum += static_cast<std::uint32_t>(d * d);
    }
    return sum;
#endif
  }
  // Whether a colour lies within the join distance of a representative
  // colour (alpha 0).
  static bool joins(std::uint32_t colour, std::uint32_t representative)
  {
    return rgbDistance(colour, representative) < kJoinDistance;
  }
  // InsertPixels for a run that joins neither the last cloud nor the one
  // noted for its colour.
  int insertPixelsElsewhere(std::uint32_t colour, int firstEdge, int moreEdges, int more);
  // FindNearestCloud; when it finds none, below is the number of keys
  // below key (the key is then not mapped), where its cloud would go.
  MapPosition findNearest(std::uint32_t colour, std::uint32_t key, std::size_t& below);
  // The next index, which the index table points at the cloud; inline, as
  // every founded cloud takes one.
  int takeNextIndex(PixelCloud* cloud)
  {
    if (static_cast<std::size_t>(mNextIndex) >= mIndexTable.size()) growIndexTable();
    mIndexTable[static_cast<std::size_t>(mNextIndex)] = cloud;
    return mNextIndex++;
  }
  void growIndexTable();
  // Whether the cloud (one of this set's pool) is in the map.
  bool mapped(const PixelCloud* cloud);
  PixelCloud* takeFree()
  {
    if (mInUse >= mCapacity) return nullptr;
    PixelCloud* const cloud = mFree[mInUse++];
    mHandedOut = std::max(mHandedOut, mInUse);
    return cloud;
  }
  void returnFree(PixelCloud* cloud);
  // The target absorbs the source, which leaves with its indices; its map
  // entry is left to the caller.
  void absorb(PixelCloud* source, PixelCloud* target);

  // The packing pass's view of the map (PackClouds): colours, pixel counts,
  // neighbour distances and links per map position.
  struct PackScratch;

  std::uint32_t mCapacity = 0;
  std::vector<PixelCloud> mPool;
  std::vector<PixelCloud*> mFree;
  std::uint32_t mInUse = 0;
  // The most clouds in use at once since the last restart.
  std::uint32_t mHandedOut = 0;
  std::uint32_t mKnownMerged = 0;
  CloudMap mMap;
  std::vector<PixelCloud*> mIndexTable;
  std::int32_t mNextIndex = 0;
  std::uint32_t mLastColor = 0;
  PixelCloud* mLastCloud = nullptr;
  PaletteUpdate mPaletteUpdate;
  std::vector<std::int32_t> mSlotToIndex;
  STATE mState = CONSTRUCTED;
  std::int32_t mCycleCount = 0;
  // The last clouds found or founded whose key is exactly a colour's (by a
  // hash of the colour, alpha left out). A cloud is only ever noted under
  // its own colour, so its one note lies at its colour's hash: when the
  // cloud leaves the map, that note is voided if it still names the cloud.
  // A note that names a cloud is then always of a mapped cloud, whatever
  // other clouds come and go (a merge takes out only its source; the clouds
  // that stay keep their colours and keys), and the check of a note is one
  // comparison with no further load.
  // A tile's set keeps 16 notes; a larger set (the adaptive palette, whose
  // colours come back tile after tile) one per cloud, up to the 256 that the
  // byte-wide hash tells apart.
  static constexpr std::size_t kExactClouds = 64;
  static constexpr std::size_t kMostExactClouds = 256;
  // No colour without alpha is this: a void note matches nothing.
  static constexpr std::uint32_t kNoNote = ~std::uint32_t{0};
  struct ExactCloud {
    std::uint32_t rgb = kNoNote;
    PixelCloud* cloud = nullptr;
  };
  std::vector<ExactCloud> mExact;
  std::uint32_t mExactMask = 0;  // notes − 1, a power of two minus one
  std::unique_ptr<PackScratch> mPack;
  ExactCloud& exactCloudOf(std::uint32_t rgb) { return mExact[(rgb ^ rgb >> 8 ^ rgb >> 16) & mExactMask]; }
  // Whether the note names the mapped cloud of exactly this colour.
  static bool holds(const ExactCloud& exact, std::uint32_t rgb) { return exact.rgb == rgb; }
  static ExactCloud noteOf(std::uint32_t rgb, PixelCloud* cloud) { return {rgb, cloud}; }
  // The cloud leaves the map: its note is void. Clouds of other sets are
  // never noted here.
  void leaves(const PixelCloud* cloud)
  {
    ExactCloud& exact = exactCloudOf(cloud->mRepresentativeColor & 0x00ffffffu);
    if (exact.cloud == cloud) exact.rgb = kNoNote;
  }
};

}  // namespace service::bmp_processing
