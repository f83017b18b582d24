#pragma once
// hx::Rect: a rectangle of pixels, left and top inclusive, right and bottom
// exclusive. It is empty when left ≥ right or top ≥ bottom; an empty
// rectangle has width and height 0. A plain value without locking; results
// that do not fit 32 bits wrap.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "graphic/Point.h"

struct CGRect;

namespace hx {

class Rect {
public:
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  constexpr Rect() = default;
  constexpr Rect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
  // left = x, top = y, right = x + width, bottom = y + height, each truncated
  // toward zero (and held to the 32-bit range; NaN counts as 0).
  explicit Rect(const CGRect& r);

  bool isEmpty() const { return left >= right || top >= bottom; }
  int32_t width() const;
  int32_t height() const;

  // "    rect: <point text of (left, top)>, <width>x<height>".
  std::string toString() const;

  // Copy snapped outward to multiples of grid.x (left, right) and grid.y (top,
  // bottom). A grid with a value below 1 is refused: the copy is unchanged
  // and an error is logged.
  Rect Snap(Point grid) const;
  // Snap in place; false (and unchanged) for a grid value below 1.
  bool AssignSnap(Point grid);
  // Copy snapped inward (left and top up, right and bottom down); a grid
  // value below 1 is refused like for Snap.
  Rect SnapMin(Point grid) const;

  // Cuts a strip of about `area` pixels (whole columns, rounded to the
  // nearest) off the left or the right side and returns it; this keeps the
  // rest. An empty rectangle returns (0, 0, 0, 0) and stays; a negative area
  // cuts nothing.
  Rect AssignSubtractArea(int area, bool fromLeft);
  // Overlap in percent: 200 × area(this ∩ other) ÷ (area(this) + area(other)),
  // 0 when both are empty. Computed without overflow.
  int Derivation(const Rect& other) const;

  static void asRect(Rect& out, const CGRect& r);
  // x = left, y = top, width = right − left, height = bottom − top, without
  // an emptiness check.
  static void ConvertToCGRect(CGRect& out, const Rect& r);
  static CGRect ConvertToCGRect(const Rect& r);

  bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rect& r);

namespace grid {
// Rounding to a step g ≥ 1 as the snapping operations do it.
int32_t roundDown(int32_t v, int32_t g);
int32_t roundUp(int32_t v, int32_t g);
// Whether both grid values are at least 1; logs the refusal otherwise.
bool acceptable(Point grid, const char* what);
}  // namespace grid

}  // namespace hx
