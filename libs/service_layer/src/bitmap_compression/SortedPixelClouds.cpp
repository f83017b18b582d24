#include "bitmap_compression/SortedPixelClouds.h"

#include "bitmap_compression/ColorStamps.h"
#include "bitmap_compression/ShiftedColorTable.h"
#include "graphic/Bitmap.h"
#include "graphic/RGBQUAD.h"
#include "graphic/Rect.h"
#include "log/FullLog.h"

#include <algorithm>
#include <iomanip>
#include <iterator>
#include <limits>

namespace service::bmp_processing {

namespace {

constexpr std::uint64_t kNoWeight = std::numeric_limits<std::uint64_t>::max();
constexpr int kHistogramSize = 20;

// RgbSquareDistance of two colours of alpha 0, which is the plain squared
// RGB distance; inline, as it runs for almost every pixel.
std::uint32_t distanceOf(std::uint32_t a, std::uint32_t b)
{
  std::uint32_t sum = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
    sum += static_cast<std::uint32_t>(d * d);
  }
  return sum;
}

std::uint64_t pixelsOf(const PixelCloud* cloud)
{
  return cloud->mPixelCount > 0 ? static_cast<std::uint64_t>(cloud->mPixelCount) : 0;
}

// A rated pair of neighbouring clouds. Weights are 64-bit: pixel counts of a
// large adaptive palette times colour distances pass 32 bits easily.
struct RatedPair {
  std::uint64_t weight = kNoWeight;
  SortedPixelClouds::MapPosition source;
  SortedPixelClouds::MapPosition target;
};

// The cloud with the smaller product goes; on a tie the later one.
RatedPair rate(SortedPixelClouds::MapPosition first, SortedPixelClouds::MapPosition second)
{
  const std::uint64_t d = distanceOf(first->colour, second->colour);
  const std::uint64_t firstProduct = pixelsOf(first->second) * d;
  const std::uint64_t secondProduct = pixelsOf(second->second) * d;
  if (secondProduct <= firstProduct) return {secondProduct, second, first};
  return {firstProduct, first, second};
}

std::uint64_t times(std::uint64_t threshold, std::uint64_t factor)
{
  return threshold > kNoWeight / factor ? kNoWeight : threshold * factor;
}

}  // namespace

SortedPixelClouds::SortedPixelClouds(int capacity)
    : mCapacity(capacity > 0 ? static_cast<std::uint32_t>(capacity) : 0), mPool(mCapacity), mMap(mCapacity)
{
  std::size_t notes = kExactClouds;
  while (notes < mCapacity && notes < kMostExactClouds) notes *= 2;
  mExact.resize(notes);
  mFree.reserve(mCapacity);
  for (std::uint32_t slot = 0; slot < mCapacity; ++slot) {
    mPool[slot].mSlot = static_cast<std::int32_t>(slot);
    mFree.push_back(&mPool[slot]);
  }
}

SortedPixelClouds::~SortedPixelClouds() = default;

void SortedPixelClouds::Restart()
{
  for (std::uint32_t slot = 0; slot < mCapacity; ++slot) {
    mPool[slot].mKnown = false;
    mFree[slot] = &mPool[slot];
  }
  mNextIndex = 0;
  mInUse = 0;
  mKnownMerged = 0;
  mMap.clear();
  ++mRemovals;
  mLastCloud = nullptr;
}

PixelCloud* SortedPixelClouds::cloudAt(int slot) const
{
  if (slot < 0 || static_cast<std::uint32_t>(slot) >= mCapacity) return nullptr;
  return const_cast<PixelCloud*>(&mPool[static_cast<std::size_t>(slot)]);
}

int SortedPixelClouds::takeNextIndex(PixelCloud* cloud)
{
  const std::size_t index = static_cast<std::size_t>(mNextIndex);
  while (index >= mIndexTable.size()) mIndexTable.resize(std::max<std::size_t>(256, 2 * mIndexTable.size()), nullptr);
  mIndexTable[index] = cloud;
  return mNextIndex++;
}

PixelCloud* SortedPixelClouds::takeFree()
{
  if (mInUse >= mCapacity) return nullptr;
  return mFree[mInUse++];
}

void SortedPixelClouds::returnFree(PixelCloud* cloud)
{
  if (mInUse == 0) return;
  mFree[--mInUse] = cloud;
  if (mLastCloud == cloud) mLastCloud = nullptr;
}

int SortedPixelClouds::InsertPixel(std::uint32_t colour, int edge)
{
  const std::uint32_t rgb = colour & 0x00ffffffu;
  if (mLastCloud != nullptr &&
      (colour == mLastColor || distanceOf(rgb, mLastCloud->mRepresentativeColor) < kJoinDistance)) {
    mLastCloud->AddPixelRgb(colour, edge);
    return mLastCloud->mPaletteIndices.front();
  }
  return insertSearching(colour, edge);
}

int SortedPixelClouds::insertSearching(std::uint32_t colour, int edge)
{
  const std::uint32_t rgb = colour & 0x00ffffffu;
  mLastColor = colour;
  // A cloud founded with exactly this colour is the one the search below
  // would find by its key, as long as no cloud has left the map since.
  ExactCloud& exact = exactCloudOf(rgb);
  if (exact.cloud != nullptr && exact.removals == mRemovals && exact.rgb == rgb) {
    mLastCloud = exact.cloud;
    mLastCloud->AddPixelRgb(colour, edge);
    return mLastCloud->mPaletteIndices.front();
  }
  const std::uint32_t key = ColorKey(colour);
  const MapPosition found = FindNearestCloud(colour, key);
  if (found != mMap.end()) {
    mLastCloud = found->second;
    if (found->first == key) exact = {rgb, mRemovals, mLastCloud};
    mLastCloud->AddPixelRgb(colour, edge);
    return mLastCloud->mPaletteIndices.front();
  }
  if (mMap.size() >= mCapacity) PackClouds(kPackThreshold, 1);
  PixelCloud* cloud = takeFree();
  if (cloud == nullptr) {
    // A set of one cloud cannot make room: the pixel joins that cloud.
    if (mMap.empty()) return -1;
    mLastCloud = mMap.begin()->second;
    mLastCloud->AddPixelRgb(colour, edge);
    return mLastCloud->mPaletteIndices.empty() ? -1 : mLastCloud->mPaletteIndices.front();
  }
  cloud->Reset(hx::RGBQUAD(rgb), edge != 0, mNextIndex);
  takeNextIndex(cloud);
  mLastCloud = cloud;
  mMap.insert(key, cloud->mRepresentativeColor, cloud);
  exact = {rgb, mRemovals, cloud};
  return cloud->mPaletteIndices.front();
}

int SortedPixelClouds::insertPixelsElsewhere(std::uint32_t colour, int firstEdge, int moreEdges, int more)
{
  // The inline part has already found that the last cloud does not take it.
  const int index = insertSearching(colour, firstEdge);
  // No cloud took the first pixel only in a set of no clouds, which takes
  // none of the others either.
  if (more > 0 && mLastCloud != nullptr) mLastCloud->AddPixelsRgb(colour, moreEdges, more);
  return index;
}

SortedPixelClouds::MapPosition SortedPixelClouds::FindNearestCloud(std::uint32_t colour, std::uint32_t key)
{
  if (mMap.empty()) return mMap.end();
  MapPosition at = mMap.begin();
  if (mMap.size() > 3) {
    at = mMap.upper_bound(key);
    if (at != mMap.begin()) --at;
  }
  const std::uint32_t rgb = colour & 0x00ffffffu;
  MapPosition nearest = mMap.end();
  std::uint32_t nearestDistance = kJoinDistance;
  for (int looked = 0; looked < 3 && at != mMap.end(); ++looked, ++at) {
    if (at->first == key) return at;
    const std::uint32_t d = distanceOf(rgb, at->colour);
    if (d < nearestDistance) {
      nearestDistance = d;
      nearest = at;
    }
  }
  return nearest;
}

int SortedPixelClouds::InsertPixelSet(const PixelCloud& incoming)
{
  // The map's key leaves alpha out, and so does the note of clouds by colour.
  const std::uint32_t rgb = incoming.mRepresentativeColor & 0x00ffffffu;
  ExactCloud& exact = exactCloudOf(rgb);
  PixelCloud* cloud = nullptr;
  if (exact.cloud != nullptr && exact.removals == mRemovals && exact.rgb == rgb) {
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
        exact = {rgb, mRemovals, copy};
        return copy->mPaletteIndices.front();
      }
      // A set of one cloud cannot make room: that cloud takes the colour.
      if (mMap.empty()) return -1;
      found = mMap.begin();
    } else {
      exact = {rgb, mRemovals, found->second};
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

bool SortedPixelClouds::mergePair(PixelCloud* source, PixelCloud* target, MapPosition sourcePosition)
{
  target->Merge(*source);
  ReplaceCloud(source, target);
  mMap.erase(sourcePosition);
  ++mRemovals;
  return true;
}

void SortedPixelClouds::PackClouds(std::uint32_t firstThreshold, int firstWanted)
{
  std::uint64_t threshold = firstThreshold;
  int wanted = firstWanted;
  for (;;) {
    if (mMap.size() < 2) return;
    std::uint32_t histogram[kHistogramSize] = {};
    int merges = 0;
    RatedPair best;
    MapPosition x = mMap.begin();
    MapPosition y = std::next(x);
    MapPosition z;
    bool wrapping = false;
    auto placeZ = [&] {
      z = std::next(y);
      wrapping = z == mMap.end();
      if (wrapping) z = y;
    };
    placeZ();
    for (;;) {
      const RatedPair first = rate(x, y);
      const RatedPair second = rate(x, z);
      if (first.weight < best.weight) best = first;
      if (second.weight < best.weight) best = second;
      if (best.weight <= threshold) {
        const bool targetWasZ = best.target == z && z != y;
        // The erasure moves the entries behind the source one place down.
        const auto targetAt = best.target - mMap.begin();
        const auto sourceAt = best.source - mMap.begin();
        mergePair(best.source->second, best.target->second, best.source);
        const MapPosition target = mMap.begin() + (targetAt > sourceAt ? targetAt - 1 : targetAt);
        x = targetWasZ ? std::prev(target) : target;
        y = std::next(x);
        if (y == mMap.end() || wrapping) return;
        placeZ();
        ++merges;
        best = RatedPair{};
        continue;
      }
      if (wanted >= 2) {
        const std::uint64_t smaller = std::min(first.weight, second.weight);
        const std::uint64_t bucket = threshold == 0 ? (kHistogramSize - 1) : smaller / threshold;
        ++histogram[std::min<std::uint64_t>(bucket, kHistogramSize - 1)];
      }
      if (wrapping) break;
      x = y;
      y = z;
      placeZ();
    }
    if (best.weight == kNoWeight || merges >= wanted) return;
    if (wanted < 2) {
      mergePair(best.source->second, best.target->second, best.source);
      return;
    }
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
  ++mRemovals;
  returnFree(cloud);
}

void SortedPixelClouds::RemovePixels(int slot, int count)
{
  PixelCloud* cloud = cloudAt(slot);
  if (cloud == nullptr) return;
  const MapPosition at = mMap.find(ColorKey(cloud->mRepresentativeColor));
  if (at == mMap.end() || at->second != cloud) return;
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
    ++mRemovals;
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
