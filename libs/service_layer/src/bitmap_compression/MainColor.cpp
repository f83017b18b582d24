#include "bitmap_compression/MainColor.h"

namespace service::bmp_processing {

void MainColor::AddMainColor(std::uint32_t colour, int count)
{
  std::uint32_t at = 0;  // the first entry not below the colour
  while (at < mSize && mColours[at] < colour) ++at;
  if (at < mSize && mColours[at] == colour) {
    mCounts[at] += count;
    return;
  }
  if (mSize >= mMaxEntries) {
    while (mSize > mShrinkTarget) {
      std::uint32_t smallest = 0;
      for (std::uint32_t i = 1; i < mSize; ++i)
        if (mCounts[i] < mCounts[smallest]) smallest = i;
      erase(smallest);
    }
    at = 0;
    while (at < mSize && mColours[at] < colour) ++at;
  }
  for (std::uint32_t i = mSize; i > at; --i) {
    mColours[i] = mColours[i - 1];
    mCounts[i] = mCounts[i - 1];
  }
  mColours[at] = colour;
  mCounts[at] = count;
  ++mSize;
}

std::map<std::uint32_t, std::int32_t> MainColor::entries() const
{
  std::map<std::uint32_t, std::int32_t> all;
  for (std::uint32_t i = 0; i < mSize; ++i) all.emplace(mColours[i], mCounts[i]);
  return all;
}

void MainColor::erase(std::uint32_t i)
{
  for (; i + 1 < mSize; ++i) {
    mColours[i] = mColours[i + 1];
    mCounts[i] = mCounts[i + 1];
  }
  --mSize;
}

}  // namespace service::bmp_processing
