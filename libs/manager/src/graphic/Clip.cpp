#include "graphic/Clip.h"

#include "graphic/BitmapArea.h"

#include <algorithm>
#include <cstdint>

namespace hx::graphic {
namespace {

// Non-negative extent of [a, b), 0 when b < a.
std::int64_t extent(std::int32_t a, std::int32_t b) { return std::max<std::int64_t>(0, std::int64_t(b) - a); }

}  // namespace

void clip(Rect& dstRect, const Point& dstSize, const Point& dstPos, Rect& srcRectOut, const Point& srcSize,
          const Rect& srcRect)
{
  clip(dstRect, dstSize, dstPos, srcRectOut, Rect(0, 0, std::max(srcSize.x, 0), std::max(srcSize.y, 0)), srcRect);
}

void clip(Rect& dstRect, const Point& dstSize, const Point& dstPos, Rect& srcRectOut, const Rect& srcBounds,
          const Rect& srcRect)
{
  const std::int64_t dx = std::int64_t(dstPos.x) - srcRect.left;
  const std::int64_t dy = std::int64_t(dstPos.y) - srcRect.top;
  const std::int64_t boundsRight = srcBounds.left + extent(srcBounds.left, srcBounds.right);
  const std::int64_t boundsBottom = srcBounds.top + extent(srcBounds.top, srcBounds.bottom);
  const std::int64_t left = std::max<std::int64_t>({-dx, srcBounds.left, srcRect.left});
  const std::int64_t top = std::max<std::int64_t>({-dy, srcBounds.top, srcRect.top});
  const std::int64_t right =
      std::max<std::int64_t>(left, std::min<std::int64_t>({std::max(dstSize.x, 0) - dx, boundsRight, srcRect.right}));
  const std::int64_t bottom =
      std::max<std::int64_t>(top, std::min<std::int64_t>({std::max(dstSize.y, 0) - dy, boundsBottom, srcRect.bottom}));
  using bitmap_area::held;
  srcRectOut = Rect(held(left), held(top), held(right), held(bottom));
  dstRect = Rect(held(left + dx), held(top + dy), held(right + dx), held(bottom + dy));
}

void clip(Rect& dstRect, const Rect& dstBounds, const Point& dstPos, Rect& srcRectOut, const Rect& srcBounds,
          const Rect& srcRect)
{
  const Point size(dstBounds.isEmpty() ? 0 : dstBounds.width(), dstBounds.isEmpty() ? 0 : dstBounds.height());
  clip(dstRect, size, dstPos, srcRectOut, srcBounds, srcRect);
  dstRect = bitmap_area::moved(dstRect, dstBounds.left, dstBounds.top);
}

}  // namespace hx::graphic
