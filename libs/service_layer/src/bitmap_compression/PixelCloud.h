#pragma once
// service::bmp_processing::PixelCloud: the pixels whose colours lie close to
// one founding colour, with their channel sums, their four most frequent
// colours and the palette indices of the current update cycle that lead to
// the cloud. Clouds live in the fixed pool of a cloud set
// (SortedPixelClouds) and are only ever reset, merged and moved between the
// set's map and its free stack; the set owns them.
//
// A plain value used by the set's owner, one thread at a time.
#include "bitmap_compression/ColorStamps.h"
#include "graphic/RGBQUAD.h"

#include <cstdint>
#include <vector>
#include <emmintrin.h>

namespace service::bmp_processing {

class PixelCloud {
public:
  enum SegmentationProperties : std::int32_t {
    NOT_RATED = -1,
    LOSSY_LAYER = 1,
    PALETTE_LAYER = 2,
    BOTH_LAYERS = 4,
  };

  struct FrequentColor {
    std::int32_t count = 0;  // 0: the entry is empty
    std::uint32_t colour = 0;
  };

  // Not read by any operation; kept with the cloud and copied with it.
  struct Connections {
    std::int32_t slot = -1;
    std::int32_t weight = 0;
  };

  // Founds the cloud from one pixel: representative and first colour, the
  // one palette index, sums and the first frequent colour from it; palette
  // colour TRANSPARENT_STAMP, not known. The alpha byte goes into the alpha
  // sum as given.
  void Reset(hx::RGBQUAD colour, bool edge, int index);
  // As Reset from the first pixel of a run of a colour of alpha 0 followed
  // by AddPixelsRgb of the count − 1 others (count ≥ 1), edges of the count
  // pixels edge pixels: a run that founds a cloud sets each field once.
  void ResetRun(hx::RGBQUAD colour, int edges, int count, int index);
  // Adds one pixel: red, green and blue sums (not alpha), edge and pixel
  // counts, and the frequent colours (alpha removed).
  void AddPixelRgb(std::uint32_t colour, int edge);
  // As count calls of AddPixelRgb with the colour, edges of them edge pixels.
  void AddPixelsRgb(std::uint32_t colour, int edges, int count);
  // As AddPixelRgb, adding alpha to the alpha sum as well.
  void AddPixel(std::uint32_t colour, int edge);
  // Absorbs the other cloud: counts and sums add; each of its frequent
  // colours replaces the first of ours with the smallest count below its
  // own (an empty entry first), or nothing when all of ours count as much.
  void Merge(const PixelCloud& other);
  // Copies every field of other except the slot, then takes the one palette
  // index given, palette colour TRANSPARENT_STAMP and no rating.
  void CopyFrom(const PixelCloud& other, int index);
  // Takes count pixels of the palette colour out of the sums and the count.
  void RemovePixels(int count);
  // True when the two largest frequent-colour counts add up to more than n.
  bool AreTwoColorsCovering(int n) const;
  // The number of non-empty frequent-colour entries.
  int GetNumberColors() const;
  // Empties the four frequent-colour entries.
  void ClearFrequentColors();

  std::int32_t mEdgeCount = 0;
  std::int32_t mPixelCount = 0;
  std::uint32_t mFirstColor = 0;
  std::vector<std::int32_t> mPaletteIndices;
  std::int32_t mTileLocalPosition = 0;
  std::int32_t mSlot = 0;
  bool mKnown = false;
  std::uint32_t mPaletteColor = 0;
  std::uint32_t mRepresentativeColor = 0;
  std::int32_t mSumRed = 0;
  std::int32_t mSumGreen = 0;
  std::int32_t mSumBlue = 0;
  std::int32_t mSumAlpha = 0;
  FrequentColor mFrequent[4];
  std::vector<Connections> mConnections;
  SegmentationProperties mRating = NOT_RATED;
};

// Inline, as the tile classifier founds a cloud for most new colours. The
// index list keeps its room from the cloud's earlier lives.
inline void PixelCloud::ResetRun(hx::RGBQUAD colour, int edges, int count, int index)
{
  mRepresentativeColor = colour.value;
  mFirstColor = colour.value;
  mPaletteIndices.clear();
  mPaletteIndices.push_back(index);
  mPaletteColor = TRANSPARENT_STAMP;
  mKnown = false;
  mSumRed = colour.red() * count;
  mSumGreen = colour.green() * count;
  mSumBlue = colour.blue() * count;
  mSumAlpha = 0;
  mEdgeCount = edges;
  mPixelCount = count;
  mFrequent[0] = {count, colour.value};
  for (int i = 1; i < 4; ++i) mFrequent[i] = FrequentColor{};
}

inline void PixelCloud::Reset(hx::RGBQUAD colour, bool edge, int index)
{
  ResetRun(colour, edge ? 1 : 0, 1, index);
  mSumAlpha = colour.alpha();
}

// Inline: the tile classifier adds every pixel through them.
inline void PixelCloud::AddPixelRgb(std::uint32_t colour, int edge) { AddPixelsRgb(colour, edge, 1); }

// The first pixel of the colour finds or takes its frequent entry and the
// others count up that same entry, so a run is added at once.
inline void PixelCloud::AddPixelsRgb(std::uint32_t colour, int edges, int count)
{
  mSumRed += static_cast<std::int32_t>((colour >> 16) & 0xff) * count;
  mSumGreen += static_cast<std::int32_t>((colour >> 8) & 0xff) * count;
  mSumBlue += static_cast<std::int32_t>(colour & 0xff) * count;
  mEdgeCount += edges;
  mPixelCount += count;
  const std::uint32_t rgb = colour & 0x00ffffffu;
  // The walk over the four entries stops at the first one that holds the
  // colour or is empty; where it stops depends on the pixels, and a loop's
  // exit there mispredicts often. So the four are compared at once. The
  // stop's entry becomes {its count + count, colour} either way (an empty
  // entry counts 0); with no stop, the first of the smallest counts becomes
  // {count, colour}.
  static_assert(sizeof(mFrequent) == 32, "four entries of count and colour");
  const auto* entries = reinterpret_cast<const __m128i*>(mFrequent);
  const __m128 low = _mm_castsi128_ps(_mm_loadu_si128(entries));
  const __m128 high = _mm_castsi128_ps(_mm_loadu_si128(entries + 1));
  const __m128i counts = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i colours = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
  const __m128i empty = _mm_cmpeq_epi32(counts, _mm_setzero_si128());
  const __m128i same = _mm_cmpeq_epi32(colours, _mm_set1_epi32(static_cast<int>(rgb)));
  const auto stops = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(empty, same))));
  if (stops != 0) {
    FrequentColor& f = mFrequent[__builtin_ctz(stops)];
    f = {f.count + count, rgb};
    return;
  }
  int replace = 0;
  for (int i = 1; i < 4; ++i) replace = mFrequent[i].count < mFrequent[replace].count ? i : replace;
  mFrequent[replace] = {count, rgb};
}

}  // namespace service::bmp_processing
