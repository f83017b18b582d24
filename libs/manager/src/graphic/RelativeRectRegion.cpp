#include "graphic/RelativeRectRegion.h"

namespace hx {

Rect RelativeRectRegion::Absolute(const Rect& reference) const
{
  const Point a = topLeft.Absolute(reference);
  const Point b = bottomRight.Absolute(reference);
  return Rect(a.x, a.y, b.x, b.y);
}

}  // namespace hx
