#pragma once
// hx::Region: a set of pixels kept as banded boxes of 32-bit coordinates
// (see ZRegion.h). Bitmaps keep their clip in one, the shared-screen model
// its visible and invalid areas.
//
// Union, intersection, subtraction and exclusive-or give the boxes the X11
// region functions give (banded and coalesced). A few operations take their
// rectangle in the X11 rectangle form: x and y as signed 16-bit and width and
// height as unsigned 16-bit values, from the low 16 bits of the inputs; a
// width or height of 0 there adds nothing and larger coordinates wrap. These
// are the AddRect operations, fromQRegion and the scaling and decomposition
// operations that build regions from computed rectangles. Everything else
// works on the full 32-bit range.
//
// No locking: a region used by several threads needs its users' exclusion.
// No operation fails; results that do not fit 32 bits wrap.
#include <cstdint>
#include <iosfwd>

#include "graphic/Point.h"
#include "graphic/Rect.h"
#include "graphic/ZRegion.h"

class QRegion;

namespace hx {

class Rectlist;

// The largest coordinate a region takes from a rectangle: a region made from
// one rectangle holds left and top to at least −MaxPtTypeValue and right and
// bottom to at most MaxPtTypeValue.
inline constexpr int32_t MaxPtTypeValue = 2147483647;

class Region {
public:
  Region() = default;
  // One box from the rectangle, held to MaxPtTypeValue; a rectangle that is
  // empty (also after that) gives an empty region.
  explicit Region(const Rect& r);
  // The union of the list's non-empty rectangles, as 32-bit boxes.
  explicit Region(const Rectlist& list);
  Region(const Region& other) = default;
  Region(Region&& other) noexcept = default;
  Region& operator=(const Region& other) = default;
  Region& operator=(Region&& other) noexcept = default;
  ~Region() = default;

  // As the rectangle constructor, in place.
  void Reset(const Rect& r);
  // As the list constructor, in place.
  void SetRectsRgn(const Rectlist& list);
  // Copies boxes and extents; nothing when both are the same region.
  void CopyFrom(const Region& other);
  // Makes the region exactly these boxes in this order with these extents,
  // without reordering or coalescing: the caller supplies a banded list.
  // When the room cannot be had it logs "alloc failed" and keeps the region.
  void SetExtentsAndOrderedRects(const Rect& extents, const Rectlist& rects);
  // No boxes, extents (0, 0, 0, 0).
  void Clear();

  // Unites (left, top, right − left, bottom − top) in the X11 rectangle form;
  // an empty rectangle adds nothing.
  void AddRect(const Rect& r);
  // Unites the rectangle in the X11 rectangle form.
  void AddRect(int x, int y, int width, int height);
  // Subtracts the region of the rectangle (held as by the constructor).
  void SubRect(const Rect& r);

  void AssignUnion(const Region& other);
  void AssignIntersect(const Region& other);
  void AssignSubtract(const Region& other);
  void AssignXor(const Region& other);
  Region Union(const Region& other) const;
  Region Intersect(const Region& other) const;
  Region Subtract(const Region& other) const;

  // Moves every box and the extents by d.
  void OffsetRgn(const Point& d);

  // The extents; (0, 0, 0, 0) for a region that was never moved while empty.
  Rect GetRgnBox() const;
  int NumRects() const { return region_.numRects(); }
  // Sum of width × height over the boxes, wrapping at 32 bits.
  uint32_t Area() const;

  // Both without boxes, or equal counts, extents and boxes in order.
  bool equals(const Region& other) const;
  // Whether this equals other moved by d (two empty regions always do).
  bool equals(const Region& other, Point d) const;
  // A strict order for sorted containers: by extents, then box count, then
  // boxes.
  bool Less(const Region& other) const;
  // Empty, or the extents' left and top are both at least 0.
  bool MightBeRelative() const;
  // The boxes are kept valid by every operation, so this is always true.
  bool check_integrity() const { return true; }

  bool PointInRegion(const Point& p) const;
  // 0 outside, 1 wholly inside, 2 partly inside (the X11 test with x = left,
  // y = top and the rectangle's width and height).
  int RectInRegion(const Rect& r) const;
  // The first box in banded order that contains p, else (0, 0, 0, 0).
  Rect GetRectFromPoint(const Point& p) const;

  // Replaces out with the boxes: bands top to bottom (or bottom to top), each
  // band left to right (or right to left). With maxArea > 0 each box is cut
  // into slices of maxArea ÷ width rows from the top down (the last takes
  // what is left); a box wider than maxArea stays whole, and so does every
  // box with maxArea 0 or below. Returns whether out holds a rectangle.
  bool GetRegionData(Rectlist& out, bool leftToRight, bool topToBottom, int maxArea) const;

  static QRegion asQRegion(const Region& r);
  static Region fromQRegion(const QRegion& q);

  // Scales each box (multiply, snap to the grid unless it is 1×1, divide when
  // the divisor's product is 2 or more) and makes the region the union of the
  // non-empty results in the X11 rectangle form. A grid or divisor value
  // below 1 is refused: false, region unchanged, error logged.
  bool AssignScale(Point multiplier, Point grid, bool inward, Point divisor);
  // The first box of largest area in banded order; (0, 0, 0, 0) when empty.
  Rect GetLargestIncludedRect() const;
  // Takes the first (or last) `area` pixels in banded order, the box where the
  // count runs out cut into a strip of whole columns, and returns them as a
  // region; this keeps the rest. Both are rebuilt in the X11 rectangle form.
  // A negative area takes nothing.
  Region AssignSubtractArea(int area, bool fromStart);
  // out := the boxes, merged with later ones while the pixels a merge adds
  // cost less than the rectangle it saves.
  void MinimizeRectCosts(int pixelCost, int rectCost, Rectlist& out) const;
  // Appends to out the boxes snapped outward to the grid, each merged into
  // the rectangle before it while their bounding box holds at most maxArea
  // pixels. A grid value below 1 is refused: false, nothing appended.
  bool ScaleAndMinimzeCosts(Point grid, unsigned maxArea, Rectlist& out) const;
  // out := the region's top part that holds about maxArea pixels, in whole
  // strips of `step` rows. A step below 1 is refused: false, out empty.
  bool GetAreaAsRegionData(unsigned maxArea, int step, Rectlist& out) const;
  // Overlap in percent: 200 × area(this ∩ other) ÷ (area(this) + area(other)),
  // 0 when both are empty. Computed without overflow.
  int Derivation(const Region& other) const;

  // The boxes and extents themselves.
  const ZRegion& boxes() const { return region_; }

private:
  ZRegion region_;
};

// "num rects <n> extents <left>,<top> <width>x<height>" and a line end, then
// one line "rect <left>,<top> <width>x<height>" per box.
std::ostream& operator<<(std::ostream& os, const Region& r);

// The rectangle of one of a region's boxes.
inline Rect rectOf(const Box& b) { return Rect(b.left, b.top, b.right, b.bottom); }

}  // namespace hx
