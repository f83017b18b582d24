#pragma once
// Helpers of the colour-cloud and tile tests: clouds of a given colour and
// size, and a fresh adaptive palette.
#include "bitmap_compression/PixelCloud.h"
#include "bitmap_compression/ShiftedColorTable.h"
#include "bitmap_compression/SortedPixelClouds.h"
#include "delegate/SmartPtr.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace bmp_testing {

using service::bmp_processing::PixelCloud;
using service::bmp_processing::SortedPixelClouds;

inline PixelCloud cloudOf(std::uint32_t colour, int pixels, PixelCloud::SegmentationProperties rating = PixelCloud::NOT_RATED)
{
  PixelCloud cloud;
  cloud.Reset(hx::RGBQUAD(colour & 0x00ffffffu), false, 0);
  cloud.mPixelCount = pixels;
  cloud.mFrequent[0].count = pixels;
  cloud.mRating = rating;
  return cloud;
}

inline hx::smart_ptr::SmartPtr<SortedPixelClouds> adaptivePalette()
{
  service::bmp_processing::InitializeShiftedColorTable();
  return hx::smart_ptr::SmartPtr<SortedPixelClouds>(new SortedPixelClouds(253));
}

// The mapped cloud whose representative colour is the given one, or null.
inline const PixelCloud* mappedCloud(const SortedPixelClouds& set, std::uint32_t colour)
{
  for (const auto& entry : set.map())
    if (entry.second->mRepresentativeColor == colour) return entry.second;
  return nullptr;
}

// Both sets hold the same keys in the same order, and each key's cloud
// the same counts, sums, palette indices and frequent colours.
inline void expectSameClouds(const SortedPixelClouds& got, const SortedPixelClouds& expected)
{
  ASSERT_EQ(got.map().size(), expected.map().size());
  auto e = expected.map().begin();
  for (auto g = got.map().begin(); g != got.map().end(); ++g, ++e) {
    EXPECT_EQ(g->first, e->first);
    const PixelCloud &a = *g->second, &b = *e->second;
    EXPECT_EQ(a.mPixelCount, b.mPixelCount);
    EXPECT_EQ(a.mEdgeCount, b.mEdgeCount);
    EXPECT_EQ(a.mSumRed, b.mSumRed);
    EXPECT_EQ(a.mSumGreen, b.mSumGreen);
    EXPECT_EQ(a.mSumBlue, b.mSumBlue);
    EXPECT_EQ(a.mPaletteIndices, b.mPaletteIndices);
    for (int f = 0; f < 4; ++f) {
      EXPECT_EQ(a.mFrequent[f].count, b.mFrequent[f].count) << f;
      EXPECT_EQ(a.mFrequent[f].colour, b.mFrequent[f].colour) << f;
    }
  }
}

}  // namespace bmp_testing
