#pragma once
// hx::graphic::clip: turns a copy request (a source rectangle and the place
// where its top-left corner should land) into the pair of rectangles that can
// really be copied between two pixel areas. A source position p lands on
// p + d with d = dstPos - (srcRect.left, srcRect.top); srcRectOut is srcRect
// limited to the source area and to what lands inside the destination area,
// and dstRect is where it lands. An empty result has right = left and
// bottom = top. Pure functions, computed without overflow.
#include "graphic/Point.h"
#include "graphic/Rect.h"

namespace hx::graphic {

// Source pixels cover (0, 0, srcSize), destination pixels (0, 0, dstSize);
// negative sizes count as 0.
void clip(Rect& dstRect, const Point& dstSize, const Point& dstPos, Rect& srcRectOut, const Point& srcSize,
          const Rect& srcRect);
// Source pixels cover srcBounds (any position; an empty one counts as size
// (0, 0) at its top-left corner), in the coordinates of srcRect.
void clip(Rect& dstRect, const Point& dstSize, const Point& dstPos, Rect& srcRectOut, const Rect& srcBounds,
          const Rect& srcRect);
// The destination area is dstBounds: dstPos is taken relative to its
// top-left corner and dstRect comes back in dstBounds' coordinates.
void clip(Rect& dstRect, const Rect& dstBounds, const Point& dstPos, Rect& srcRectOut, const Rect& srcBounds,
          const Rect& srcRect);

}  // namespace hx::graphic
