#pragma once
// hx::RelativeCorner: a point given relative to a reference rectangle: an
// edge on each axis, a share of the reference's size in ten-thousandths and
// an offset in pixels. A plain value.
#include <cstdint>

#include "graphic/Point.h"

namespace hx {

class Rect;

class RelativeCorner {
public:
  // Any value other than 0 counts as the right (bottom) edge: stored corners
  // come from the wire as plain 32-bit numbers.
  enum X_Pos : int32_t { LEFT_EDGE = 0, RIGHT_EDGE = 1 };
  enum Y_Pos : int32_t { TOP_EDGE = 0, BOTTOM_EDGE = 1 };

  X_Pos xPos = LEFT_EDGE;
  Y_Pos yPos = TOP_EDGE;
  int32_t xShare = 0;
  int32_t yShare = 0;
  int32_t xOffset = 0;
  int32_t yOffset = 0;

  void Set(X_Pos x, int32_t xShareValue, int32_t xOffsetValue, Y_Pos y, int32_t yShareValue, int32_t yOffsetValue);

  // The edge of the reference, plus share × size / 10000 (32-bit product,
  // truncating division; the size of an empty reference is 0), plus offset.
  Point Absolute(const Rect& reference) const;

  bool operator==(const RelativeCorner&) const = default;
};

}  // namespace hx
