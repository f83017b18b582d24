// Scaling, decompositions and cost measures of hx::Region: what the shared
// screen uses to widen regions to its tile grid and to turn them into
// rectangle lists that are cheap to send or paint.
#include <algorithm>
#include <list>

#include "graphic/Rectlist.h"
#include "graphic/Region.h"
#include "graphic/WrapArithmetic.h"

namespace hx {
namespace {

uint64_t area64(const Rect& r)
{
  if (r.isEmpty()) return 0;
  return static_cast<uint64_t>(static_cast<int64_t>(r.right) - r.left) *
         static_cast<uint64_t>(static_cast<int64_t>(r.bottom) - r.top);
}

uint64_t area64(const ZRegion& z)
{
  uint64_t sum = 0;
  for (const Box& b : z.rects) sum += area64(rectOf(b));
  return sum;
}

// width × height in wrapping signed 32-bit arithmetic, 0 for an empty one.
int32_t area32(const Rect& r) { return wrapMul(r.width(), r.height()); }

// Bounding box of both; an empty one of the two does not count.
Rect bounding(const Rect& a, const Rect& b)
{
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  return Rect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom));
}

Rect snapped(const Rect& r, Point g, bool inward)
{
  if (inward)
    return Rect(grid::roundUp(r.left, g.x), grid::roundUp(r.top, g.y), grid::roundDown(r.right, g.x),
                grid::roundDown(r.bottom, g.y));
  return Rect(grid::roundDown(r.left, g.x), grid::roundDown(r.top, g.y), grid::roundUp(r.right, g.x),
              grid::roundUp(r.bottom, g.y));
}

}  // namespace

bool Region::AssignScale(Point multiplier, Point g, bool inward, Point divisor)
{
  if (!grid::acceptable(g, "scale grid") || !grid::acceptable(divisor, "scale divisor")) return false;
  // With both values at least 1, a product of 1 means a 1×1 grid and a
  // product of 2 or more any other divisor.
  const bool snap = g.x != 1 || g.y != 1;
  const bool divide = divisor.x != 1 || divisor.y != 1;
  Region scaled;
  for (const Box& b : region_.rects) {
    Rect r(wrapMul(b.left, multiplier.x), wrapMul(b.top, multiplier.y), wrapMul(b.right, multiplier.x),
           wrapMul(b.bottom, multiplier.y));
    if (snap) r = snapped(r, g, inward);
    if (divide) r = Rect(r.left / divisor.x, r.top / divisor.y, r.right / divisor.x, r.bottom / divisor.y);
    if (!r.isEmpty()) scaled.AddRect(r);
  }
  region_ = std::move(scaled.region_);
  return true;
}

Rect Region::GetLargestIncludedRect() const
{
  Rect best;
  uint64_t bestArea = 0;
  for (const Box& b : region_.rects) {
    const uint64_t a = area64(rectOf(b));
    if (a > bestArea) {
      bestArea = a;
      best = rectOf(b);
    }
  }
  return best;
}

Region Region::AssignSubtractArea(int area, bool fromStart)
{
  const std::vector<Box>& boxes = region_.rects;
  const size_t n = boxes.size();
  uint64_t remaining = area > 0 ? static_cast<uint64_t>(area) : 0;
  Region taken;
  std::vector<Rect> stay(n);  // by position; empty where nothing stays
  for (size_t k = 0; k < n; ++k) {
    const size_t i = fromStart ? k : n - 1 - k;
    const Rect r = rectOf(boxes[i]);
    if (remaining == 0) {
      stay[i] = r;
      continue;
    }
    const uint64_t a = area64(r);
    if (a <= remaining) {
      taken.AddRect(r);
      remaining -= a;
      continue;
    }
    const uint64_t h = static_cast<uint64_t>(r.height());
    const int32_t strip = static_cast<int32_t>(std::min<uint64_t>(static_cast<uint32_t>(r.width()), (remaining + h / 2) / h));
    if (fromStart) {
      taken.AddRect(Rect(r.left, r.top, wrapAdd(r.left, strip), r.bottom));
      stay[i] = Rect(wrapAdd(r.left, strip), r.top, r.right, r.bottom);
    } else {
      taken.AddRect(Rect(wrapSub(r.right, strip), r.top, r.right, r.bottom));
      stay[i] = Rect(r.left, r.top, wrapSub(r.right, strip), r.bottom);
    }
    remaining = 0;
  }
  Region kept;
  for (const Rect& r : stay) kept.AddRect(r);
  region_ = std::move(kept.region_);
  return taken;
}

void Region::MinimizeRectCosts(int pixelCost, int rectCost, Rectlist& out) const
{
  std::list<Rect> list;
  for (const Box& b : region_.rects) list.push_back(rectOf(b));

  const int32_t step = rectCost / 3;
  int32_t threshold = step;
  for (;;) {
    int32_t cheapest = rectCost;
    bool merged = false;
    for (auto a = list.begin(); a != list.end(); ++a) {
      for (auto b = std::next(a); b != list.end();) {
        const Rect m = bounding(*a, *b);
        const int32_t cost = wrapMul(pixelCost, wrapSub(wrapSub(area32(m), area32(*a)), area32(*b)));
        cheapest = std::min(cheapest, cost);
        if (cost < threshold) {
          *a = m;
          b = list.erase(b);
          merged = true;
        } else if (wrapMul(wrapMul(pixelCost, a->width()), wrapSub(b->top, a->bottom)) > threshold) {
          break;  // the entries further on lie lower still
        } else {
          ++b;
        }
      }
    }
    const int32_t previous = threshold;
    threshold = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(threshold) + step, rectCost));
    if (cheapest >= rectCost) break;
    // A pass that merged nothing under an unchanged threshold would repeat
    // itself for ever (a rectangle cost below 3 gives a step of 0).
    if (!merged && threshold == previous) break;
  }
  out.assign(list.begin(), list.end());
}

bool Region::ScaleAndMinimzeCosts(Point g, unsigned maxArea, Rectlist& out) const
{
  if (!grid::acceptable(g, "cost grid")) return false;
  Region snappedRegion;
  for (const Box& b : region_.rects) {
    const Rect r = snapped(rectOf(b), g, false);
    if (!r.isEmpty()) snappedRegion.AddRect(r);
  }
  size_t last = 0;
  bool haveLast = false;
  for (const Box& b : snappedRegion.region_.rects) {
    const Rect r = rectOf(b);
    if (haveLast && !out[last].isEmpty()) {
      const Rect grown = bounding(out[last], r);
      if (grown.isEmpty() || area64(grown) <= maxArea) {
        out[last] = grown;
        continue;
      }
    }
    out.push_back(r);
    last = out.size() - 1;
    haveLast = true;
  }
  return true;
}

bool Region::GetAreaAsRegionData(unsigned maxArea, int step, Rectlist& out) const
{
  out.clear();
  if (step < 1) return grid::acceptable(Point(step, step), "area strip step");
  const std::vector<Box>& boxes = region_.rects;
  const size_t n = boxes.size();
  if (maxArea == 0 || n == 0) return true;

  const Box& ext = region_.extents;
  // Strip rows c … h − 1, in 64 bits so that a strip at the bottom of the
  // coordinate range does not wrap around to the top.
  int64_t c = static_cast<int64_t>(ext.top) - ext.top % step;
  int64_t h = c + step;
  uint64_t sum = 0;
  size_t j = 0;
  auto stripArea = [&](const Box& b) -> uint64_t {
    const int64_t w = static_cast<int64_t>(std::min(b.right, ext.right)) - std::max(b.left, ext.left);
    const int64_t rows = std::min<int64_t>(b.bottom, h) - std::max<int64_t>(b.top, c);
    return (w > 0 && rows > 0) ? static_cast<uint64_t>(w) * static_cast<uint64_t>(rows) : 0;
  };

  for (bool again = true; again;) {
    again = false;
    // A pass whose first box lies wholly below the strip adds nothing and
    // only moves the strip down by one step; take all such moves at once.
    const Box& first = boxes[j];
    if (first.bottom > first.top && first.top >= h) {
      c += (first.top - c) / step * step;
      h = c + step;
    }
    int64_t m = -1;
    for (size_t i = j; i < n; ++i) {
      const Box& b = boxes[i];
      sum += stripArea(b);
      if (sum >= maxArea) break;
      if (m == -1 && b.bottom > h) m = static_cast<int64_t>(i);
      if (b.top >= h) {
        if (m == -1) {
          c = static_cast<int64_t>(b.top) - b.top % step;
          m = static_cast<int64_t>(i);
        } else {
          c += step;
        }
        h = c + step;
        j = static_cast<size_t>(m);
        again = true;
        break;
      }
      if (i == n - 1 && m != -1) {
        c += step;
        h += step;
        j = static_cast<size_t>(m);
        again = true;
        break;
      }
    }
  }

  for (const Box& b : boxes) {
    if (b.top >= h) break;
    const int32_t left = std::max(b.left, ext.left);
    const int32_t top = std::max(b.top, 0);
    const int32_t right = std::max(std::min(b.right, ext.right), left);
    const int32_t bottom = static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(b.bottom, h), top));
    out.push_back(Rect(left, top, right, bottom));
  }
  return true;
}

int Region::Derivation(const Region& other) const
{
  const unsigned __int128 total = static_cast<unsigned __int128>(area64(region_)) + area64(other.region_);
  if (total == 0) return 0;
  ZRegion common;
  ZIntersectRegion(region_, other.region_, common);
  return static_cast<int>(static_cast<unsigned __int128>(area64(common)) * 200 / total);
}

}  // namespace hx
