#pragma once
// Resizing bitmaps for a position they must hold, and nearest-neighbour
// scaling of one bitmap's rectangle into another's.
//
// lazy_resize and union_resize return the same bitmap when its size stays,
// otherwise a new bitmap (pixels not cleared beyond the copy) with the old
// pixels copied into its top-left corner as far as they fit. They take no
// lock of their own; the copy locks the new bitmap.
#include "graphic/Bitmap.h"

namespace hx {

namespace graphic {

// With needed.x >= width or needed.y >= height the new size is needed +
// step in both directions (so one may shrink); when needed + step is smaller
// than the bitmap (x first, then y) exactly needed; otherwise the size
// stays. An empty pointer counts as 0 x 0 with the alpha flag set.
BitmapPtr lazy_resize(const BitmapPtr& bitmap, const Point& needed, unsigned int step);
// Grows to (max(width, needed.x) + step, max(height, needed.y) + step) when
// needed reaches the width or the height; never shrinks.
BitmapPtr union_resize(const BitmapPtr& bitmap, const Point& needed, unsigned int step);

}  // namespace graphic

// Scales srcRect of source into dstRect of destination, nearest neighbour:
// the source position starts at srcRect's corner and advances by repeated
// single-precision addition of srcRect's size over dstRect's per column and
// per row; each written pixel is the source pixel at the truncated position
// with its alpha byte cleared. Rows and columns outside either bitmap are
// skipped while the position still advances (over more than 4096 skipped
// rows or columns the position is computed by one multiplication). Neither
// origin nor clip is used. Locks the source, then the destination.
void ScaleBitBlt(const Bitmap& source, Bitmap& destination, const Rect& srcRect, const Rect& dstRect);

}  // namespace hx
