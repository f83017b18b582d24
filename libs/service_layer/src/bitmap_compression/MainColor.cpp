#include "bitmap_compression/MainColor.h"

#include <algorithm>

namespace service::bmp_processing {

void MainColor::AddMainColor(std::uint32_t colour, int count)
{
  std::uint32_t at = placeOf(colour);
  if (at < mSize && mColours[at] == colour) {
    mCounts[at] += count;
    return;
  }
  if (mSize >= kMaxEntries) {
    // The first of equal smallest counts is the lowest colour among them.
    while (mSize > kShrinkTarget) erase(static_cast<std::uint32_t>(std::min_element(mCounts, mCounts + mSize) - mCounts));
    at = placeOf(colour);
  }
  std::copy_backward(mColours + at, mColours + mSize, mColours + mSize + 1);
  std::copy_backward(mCounts + at, mCounts + mSize, mCounts + mSize + 1);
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

std::uint32_t MainColor::placeOf(std::uint32_t colour) const
{
  return static_cast<std::uint32_t>(std::lower_bound(mColours, mColours + mSize, colour) - mColours);
}

void MainColor::erase(std::uint32_t i)
{
  std::copy(mColours + i + 1, mColours + mSize, mColours + i);
  std::copy(mCounts + i + 1, mCounts + mSize, mCounts + i);
  --mSize;
}

}  // namespace service::bmp_processing
