#pragma once
// The banded region structure and its algebra, after the X11 region code but
// over boxes of 32-bit signed coordinates (libX11 keeps 16-bit boxes).
//
// A region is a list of boxes in banded order: bands from top to bottom, all
// boxes of a band share top and bottom, boxes within a band run left to right
// without overlap or touching; vertically adjacent bands with the same boxes
// are merged (coalesced) where the algorithm finds them. `extents` is the
// bounding box; an empty region has no boxes and, unless it was moved,
// extents (0, 0, 0, 0). Every operation here produces exactly the boxes the
// X11 function of the same name produces for the same input, so the output
// of one computation can be compared box for box with libX11's.
//
// The destination of every operation may be one of its sources. Results
// that do not fit 32 bits wrap. No locking: a region belongs to one thread
// at a time.
#include <cstdint>
#include <vector>

namespace hx {

// One box of a region: left and top inclusive, right and bottom exclusive.
struct Box {
  int32_t left = 0;
  int32_t right = 0;
  int32_t top = 0;
  int32_t bottom = 0;

  bool operator==(const Box&) const = default;
};

struct ZRegion {
  std::vector<Box> rects;
  Box extents;

  int numRects() const { return static_cast<int>(rects.size()); }
};

// X11 rectangle-in-region answers.
enum ZRectIn : int { ZRectangleOut = 0, ZRectangleIn = 1, ZRectanglePart = 2 };

// out := a ∪ b (XUnionRegion).
void ZUnionRegion(const ZRegion& a, const ZRegion& b, ZRegion& out);
// out := the one-box region `box` ∪ source (XUnionRectWithRegion without its
// 16-bit conversion); a box with left ≥ right or top ≥ bottom adds nothing.
void ZUnionBoxWithRegion(const Box& box, const ZRegion& source, ZRegion& out);
// out := a ∩ b (XIntersectRegion).
void ZIntersectRegion(const ZRegion& a, const ZRegion& b, ZRegion& out);
// out := minuend − subtrahend (XSubtractRegion).
void ZSubtractRegion(const ZRegion& minuend, const ZRegion& subtrahend, ZRegion& out);
// out := a ⊕ b (XXorRegion).
void ZXorRegion(const ZRegion& a, const ZRegion& b, ZRegion& out);
// Moves every box and the extents by (dx, dy) (XOffsetRegion).
void ZOffsetRegion(ZRegion& region, int32_t dx, int32_t dy);
// Shrinks the region by dx columns on the left and on the right and dy rows at
// the top and at the bottom; negative values grow it (XShrinkRegion).
void ZShrinkRegion(ZRegion& region, int32_t dx, int32_t dy);
// Whether a box contains (x, y) (XPointInRegion).
bool ZPointInRegion(const ZRegion& region, int32_t x, int32_t y);
// Where the rectangle (x, y, x + width, y + height) lies (XRectInRegion).
ZRectIn ZRectInRegion(const ZRegion& region, int32_t x, int32_t y, uint32_t width, uint32_t height);
// Equal counts and either no boxes or equal extents and boxes (XEqualRegion).
bool ZEqualRegion(const ZRegion& a, const ZRegion& b);
// Whether a equals b moved by (dx, dy): equal counts and either no boxes, or
// a's extents and each box equal to b's moved by (dx, dy).
bool ZEqualRegionWOffset(const ZRegion& a, const ZRegion& b, int32_t dx, int32_t dy);

}  // namespace hx
