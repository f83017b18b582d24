#pragma once
// Rectangle arithmetic of the bitmap operations: moves computed in 64 bits
// and held to the 32-bit range, and limits to a bitmap's pixels, so that
// no rectangle, region or point a caller passes can reach outside a buffer.
// Internal to the bitmap sources.
#include "graphic/Rect.h"
#include "graphic/Region.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace hx::bitmap_area {

inline std::int32_t held(std::int64_t v)
{
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

inline Rect moved(const Rect& r, std::int64_t dx, std::int64_t dy)
{
  return Rect(held(r.left + dx), held(r.top + dy), held(r.right + dx), held(r.bottom + dy));
}

inline Rect moved(const Rect& r, const Point& d) { return moved(r, d.x, d.y); }

// r ∩ (0, 0, width, height); (0, 0, 0, 0) when that is empty.
inline Rect within(const Rect& r, int width, int height)
{
  const Rect out(std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width), std::min(r.bottom, height));
  return out.isEmpty() ? Rect() : out;
}

inline Rect intersect(const Rect& a, const Rect& b)
{
  const Rect out(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom));
  return out.isEmpty() ? Rect() : out;
}

inline Rect asRect(const Box& b) { return Rect(b.left, b.top, b.right, b.bottom); }

// f(rect) for each box of the region in banded order.
template <class F>
void forEachBox(const Region& region, F&& f)
{
  for (const Box& b : region.boxes().rects) f(asRect(b));
}

// f(rect) for the pixels a logical region addresses in a bitmap: (region ∩
// clip) moved by the origin (the region alone when the clip is empty), each
// box limited to the bitmap; empty boxes are skipped.
template <class B, class F>
void forEachTarget(const B& bitmap, Region region, F&& f)
{
  const Region& clip = bitmap.GetClipping();
  if (clip.NumRects() > 0) region.AssignIntersect(clip);
  const Point& origin = bitmap.GetOrigin();
  forEachBox(region, [&](const Rect& box) {
    const Rect target = within(moved(box, origin), bitmap.width(), bitmap.height());
    if (!target.isEmpty()) f(target);
  });
}

}  // namespace hx::bitmap_area
