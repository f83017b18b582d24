#include "graphic/RelativeCorner.h"

#include "graphic/Rect.h"
#include "graphic/WrapArithmetic.h"

namespace hx {

void RelativeCorner::Set(X_Pos x, int32_t xShareValue, int32_t xOffsetValue, Y_Pos y, int32_t yShareValue,
                         int32_t yOffsetValue)
{
  xPos = x;
  yPos = y;
  xShare = xShareValue;
  yShare = yShareValue;
  xOffset = xOffsetValue;
  yOffset = yOffsetValue;
}

Point RelativeCorner::Absolute(const Rect& reference) const
{
  auto along = [](int32_t edge, int32_t share, int32_t size, int32_t offset) {
    int32_t v = edge;
    if (share != 0) v = wrapAdd(v, wrapMul(share, size) / 10000);
    return wrapAdd(v, offset);
  };
  return Point(along(xPos != LEFT_EDGE ? reference.right : reference.left, xShare, reference.width(), xOffset),
               along(yPos != TOP_EDGE ? reference.bottom : reference.top, yShare, reference.height(), yOffset));
}

}  // namespace hx
