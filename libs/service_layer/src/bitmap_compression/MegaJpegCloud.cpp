#include "bitmap_compression/MegaJpegCloud.h"

namespace service::bmp_processing {

namespace {

std::uint32_t meanOf(std::int32_t sum, std::int32_t pixels)
{
  return pixels == 0 ? 0u : static_cast<std::uint32_t>(sum / pixels) & 0xffu;
}

}  // namespace

MegaJpegCloud::MegaJpegCloud(SortedPixelClouds::MapPosition cloud)
{
  add(*cloud->second);
  mMembers.push_back(cloud);
}

void MegaJpegCloud::AddCloud(SortedPixelClouds::MapPosition cloud)
{
  add(*cloud->second);
  mMembers.push_back(cloud);
}

void MegaJpegCloud::add(const PixelCloud& cloud)
{
  mSumRed += cloud.mSumRed;
  mSumGreen += cloud.mSumGreen;
  mSumBlue += cloud.mSumBlue;
  mSumAlpha += cloud.mSumAlpha;
  mPixelCount += cloud.mPixelCount;
  mEdgeCount += cloud.mEdgeCount;
  mMeanColor = meanOf(mSumAlpha, mPixelCount) << 24 | meanOf(mSumRed, mPixelCount) << 16 |
               meanOf(mSumGreen, mPixelCount) << 8 | meanOf(mSumBlue, mPixelCount);
}

}  // namespace service::bmp_processing
