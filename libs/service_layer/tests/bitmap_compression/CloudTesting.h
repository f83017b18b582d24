#pragma once
// Helpers of the colour-cloud and tile tests: clouds of a given colour and
// size, and a fresh adaptive palette.
#include "bitmap_compression/PixelCloud.h"
#include "bitmap_compression/ShiftedColorTable.h"
#include "bitmap_compression/SortedPixelClouds.h"
#include "delegate/SmartPtr.h"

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

}  // namespace bmp_testing
