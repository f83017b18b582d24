#include "graphic/BitmapScaling.h"

#include "graphic/BitmapArea.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace hx {
namespace {

// The size of a rectangle in 64 bits; 0 for an empty one.
std::int64_t extentX(const Rect& r) { return r.isEmpty() ? 0 : std::int64_t(r.right) - r.left; }
std::int64_t extentY(const Rect& r) { return r.isEmpty() ? 0 : std::int64_t(r.bottom) - r.top; }

// Beyond this many skipped steps the coordinate is advanced in one go.
constexpr std::int64_t kExactSkip = 4096;

float advance(float t, float step, std::int64_t n)
{
  if (n > kExactSkip) return t + float(n) * step;
  for (std::int64_t i = 0; i < n; ++i) t += step;
  return t;
}

BitmapPtr resized(const BitmapPtr& bitmap, const Point& size, bool alpha)
{
  if (bitmap && bitmap->GetSize() == size) return bitmap;
  BitmapPtr result(new Bitmap(size, alpha));
  if (bitmap) result->BitBltCopy(Point(0, 0), *bitmap, Rect(0, 0, bitmap->width(), bitmap->height()));
  return result;
}

Point held(std::int64_t x, std::int64_t y) { return Point(bitmap_area::held(x), bitmap_area::held(y)); }

}  // namespace

namespace graphic {

BitmapPtr lazy_resize(const BitmapPtr& bitmap, const Point& needed, unsigned int step)
{
  const Point current = bitmap ? bitmap->GetSize() : Point(0, 0);
  const bool alpha = bitmap ? bitmap->m_hasAlpha : true;
  const std::int64_t nx = std::int64_t(needed.x) + step;
  const std::int64_t ny = std::int64_t(needed.y) + step;
  Point size = current;
  if (needed.x >= current.x || needed.y >= current.y)
    size = held(nx, ny);
  else if (nx < current.x || (nx == current.x && ny < current.y))
    size = needed;
  return resized(bitmap, size, alpha);
}

BitmapPtr union_resize(const BitmapPtr& bitmap, const Point& needed, unsigned int step)
{
  const Point current = bitmap ? bitmap->GetSize() : Point(0, 0);
  const bool alpha = bitmap ? bitmap->m_hasAlpha : true;
  Point size = current;
  if (needed.x >= current.x || needed.y >= current.y)
    size = held(std::int64_t(std::max(current.x, needed.x)) + step, std::int64_t(std::max(current.y, needed.y)) + step);
  return resized(bitmap, size, alpha);
}

}  // namespace graphic

void ScaleBitBlt(const Bitmap& source, Bitmap& destination, const Rect& srcRect, const Rect& dstRect)
{
  // Both locks at once, deadlock-free: another thread may blit the other way.
  std::scoped_lock hold(source, destination);
  const float sy = float(extentY(srcRect)) / float(extentY(dstRect));
  const float sx = float(extentX(srcRect)) / float(extentX(dstRect));
  if (dstRect.isEmpty()) return;
  const int sw = source.width(), sh = source.height();
  const int dw = destination.width(), dh = destination.height();
  // Rows and columns before the destination's first are skipped.
  const std::int64_t skipRows = std::max<std::int64_t>(0, -std::int64_t(dstRect.top));
  const std::int64_t skipCols = std::max<std::int64_t>(0, -std::int64_t(dstRect.left));
  const int firstRow = int(std::max<std::int64_t>(dstRect.top, 0));
  const int endRow = int(std::min<std::int64_t>(dstRect.bottom, dh));
  const int firstCol = int(std::max<std::int64_t>(dstRect.left, 0));
  const int endCol = int(std::min<std::int64_t>(dstRect.right, dw));
  const float tx0 = advance(float(srcRect.left), sx, skipCols);
  float ty = advance(float(srcRect.top), sy, skipRows);
  for (int j = firstRow; j < endRow; ++j, ty += sy) {
    if (!(ty >= 0 && ty < float(sh)) || int(ty) >= sh) continue;
    const unsigned int* from = source.row(int(ty));
    unsigned int* to = destination.row(j);
    float tx = tx0;
    for (int k = firstCol; k < endCol; ++k, tx += sx)
      if (tx >= 0 && tx < float(sw) && int(tx) < sw) to[k] = from[int(tx)] & 0x00FFFFFFu;
  }
}

}  // namespace hx
