#pragma once
// Small helpers of the region tests.
#include <initializer_list>

#include "graphic/Rectlist.h"
#include "graphic/Region.h"

namespace regiontest {

using hx::Point;
using hx::Rect;
using hx::Rectlist;

// The boxes in banded order, none split.
inline hx::Rectlist boxesOf(const hx::Region& r)
{
  hx::Rectlist out;
  r.GetRegionData(out, true, true, 0);
  return out;
}

// The union of the rectangles.
inline hx::Region regionOf(std::initializer_list<hx::Rect> rects) { return hx::Region(hx::Rectlist(rects)); }

}  // namespace regiontest
