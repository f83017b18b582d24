#include "bitmap_compression/MainColor.h"

namespace service::bmp_processing {

void MainColor::AddMainColor(std::uint32_t colour, int count)
{
  if (auto known = mColours.find(colour); known != mColours.end()) {
    known->second += count;
    return;
  }
  if (mColours.size() >= mMaxEntries) {
    while (mColours.size() > mShrinkTarget) {
      auto smallest = mColours.begin();
      for (auto it = mColours.begin(); it != mColours.end(); ++it)
        if (it->second < smallest->second) smallest = it;
      mColours.erase(smallest);
    }
  }
  mColours.emplace(colour, count);
}

}  // namespace service::bmp_processing
