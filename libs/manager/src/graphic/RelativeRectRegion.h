#pragma once
// hx::RelativeRectRegion: a rectangle placed relative to a reference
// rectangle by its top-left and its bottom-right corner. A plain value.
#include "graphic/Rect.h"
#include "graphic/RelativeCorner.h"

namespace hx {

class RelativeRectRegion {
public:
  RelativeCorner topLeft;
  RelativeCorner bottomRight;

  // The rectangle from the first corner's point to the second's.
  Rect Absolute(const Rect& reference) const;

  bool operator==(const RelativeRectRegion&) const = default;
};

}  // namespace hx
