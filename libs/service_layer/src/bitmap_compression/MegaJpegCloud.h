#pragma once
// service::bmp_processing::MegaJpegCloud: a group of colour clouds of one
// tile that the classifier rates as one: the smooth clouds, or edge clouds
// of similar mean colour. It keeps the members' channel sums and counts and
// their mean colour. A plain value of the classifier's thread.
#include "bitmap_compression/SortedPixelClouds.h"

#include <boost/container/small_vector.hpp>

#include <cstdint>

namespace service::bmp_processing {

class MegaJpegCloud {
public:
  // The group of the one cloud at the position.
  explicit MegaJpegCloud(SortedPixelClouds::MapPosition cloud);

  // Adds the cloud's sums and counts and takes it as a member.
  void AddCloud(SortedPixelClouds::MapPosition cloud);

  std::int32_t mSumRed = 0;
  std::int32_t mSumBlue = 0;
  std::int32_t mSumGreen = 0;
  std::int32_t mSumAlpha = 0;
  std::int32_t mPixelCount = 0;
  std::int32_t mEdgeCount = 0;
  // (alpha << 24) | (red << 16) | (green << 8) | blue of the channel means,
  // each truncated and kept to its low 8 bits.
  std::uint32_t mMeanColor = 0;
  // Room for a tile set's 16 clouds in place: the classifier groups the
  // clouds of every tile, and a heap block per group would cost more than
  // the grouping.
  boost::container::small_vector<SortedPixelClouds::MapPosition, 16> mMembers;

private:
  void add(const PixelCloud& cloud);
};

}  // namespace service::bmp_processing
