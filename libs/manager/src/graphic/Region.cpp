#include "graphic/Region.h"

#include <QRect>
#include <QRegion>
#include <algorithm>
#include <new>
#include <ostream>

#include "graphic/Rectlist.h"
#include "graphic/WrapArithmetic.h"
#include "log/FullLog.h"

namespace hx {
namespace {

Box boxOf(const Rect& r) { return Box{r.left, r.right, r.top, r.bottom}; }

// The one box a rectangle gives, held to MaxPtTypeValue.
Box clampedBox(const Rect& r)
{
  return Box{std::max(r.left, -MaxPtTypeValue), std::min(r.right, MaxPtTypeValue), std::max(r.top, -MaxPtTypeValue),
             std::min(r.bottom, MaxPtTypeValue)};
}

bool boxEmpty(const Box& b) { return b.left >= b.right || b.top >= b.bottom; }

void setSingleBox(ZRegion& region, const Rect& r)
{
  region.rects.clear();
  region.extents = Box{};
  const Box b = clampedBox(r);
  if (boxEmpty(b)) return;
  region.rects.push_back(b);
  region.extents = b;
}

bool lessLexicographic(const Box& a, const Box& b)
{
  if (a.left != b.left) return a.left < b.left;
  if (a.top != b.top) return a.top < b.top;
  if (a.right != b.right) return a.right < b.right;
  return a.bottom < b.bottom;
}

void writeBox(std::ostream& os, const Box& b)
{
  os << b.left << "," << b.top << " " << wrapSub(b.right, b.left) << "x" << wrapSub(b.bottom, b.top);
}

}  // namespace

Region::Region(const Rect& r) { setSingleBox(region_, r); }

Region::Region(const Rectlist& list) { SetRectsRgn(list); }

void Region::Reset(const Rect& r) { setSingleBox(region_, r); }

namespace {

// True when uniting the list's boxes one by one would leave them exactly as
// they are: non-empty, in bands of equal top and bottom from top to bottom,
// no two bands touching (so no bands are ever coalesced), and the boxes of a
// band from left to right with a gap between them (so none are merged). This
// is the form a region's own rectangles take, so a region read back from its
// rectangles need not be united box by box, which costs the square of the
// count.
bool alreadyBanded(const Rectlist& list)
{
  const Rect* previous = nullptr;
  for (const Rect& r : list) {
    if (r.left >= r.right || r.top >= r.bottom) return false;
    if (previous) {
      const bool sameBand = r.top == previous->top && r.bottom == previous->bottom;
      if (sameBand ? r.left <= previous->right : r.top <= previous->bottom) return false;
    }
    previous = &r;
  }
  return true;
}

}  // namespace

void Region::SetRectsRgn(const Rectlist& list)
{
  Clear();
  if (!list.empty() && alreadyBanded(list)) {
    region_.rects.reserve(list.size());
    Box extents = boxOf(list.front());
    for (const Rect& r : list) {
      region_.rects.push_back(boxOf(r));
      extents.left = std::min(extents.left, r.left);
      extents.right = std::max(extents.right, r.right);
    }
    extents.bottom = list.back().bottom;
    region_.extents = extents;
    return;
  }
  for (const Rect& r : list) ZUnionBoxWithRegion(boxOf(r), region_, region_);
}

void Region::CopyFrom(const Region& other)
{
  if (&other == this) return;
  region_.rects.assign(other.region_.rects.begin(), other.region_.rects.end());
  region_.extents = other.region_.extents;
}

void Region::SetExtentsAndOrderedRects(const Rect& extents, const Rectlist& rects)
{
  std::vector<Box> boxes;
  try {
    boxes.reserve(rects.size());
  } catch (const std::bad_alloc&) {
    HX_LOG(LogError) << "alloc failed";
    return;
  }
  for (const Rect& r : rects) boxes.push_back(boxOf(r));
  region_.rects.swap(boxes);
  region_.extents = boxOf(extents);
}

void Region::Clear()
{
  region_.rects.clear();
  region_.extents = Box{};
}

void Region::AddRect(const Rect& r)
{
  if (r.isEmpty()) return;
  AddRect(r.left, r.top, wrapSub(r.right, r.left), wrapSub(r.bottom, r.top));
}

void Region::AddRect(int x, int y, int width, int height)
{
  // The X11 rectangle form: 16-bit position and size.
  const int32_t x16 = static_cast<int16_t>(x);
  const int32_t y16 = static_cast<int16_t>(y);
  const int32_t w16 = static_cast<uint16_t>(width);
  const int32_t h16 = static_cast<uint16_t>(height);
  if (w16 == 0 || h16 == 0) return;
  ZUnionBoxWithRegion(Box{x16, x16 + w16, y16, y16 + h16}, region_, region_);
}

void Region::SubRect(const Rect& r)
{
  const Region sub(r);
  ZSubtractRegion(region_, sub.region_, region_);
}

void Region::AssignUnion(const Region& other) { ZUnionRegion(region_, other.region_, region_); }

void Region::AssignIntersect(const Region& other) { ZIntersectRegion(region_, other.region_, region_); }

void Region::AssignSubtract(const Region& other) { ZSubtractRegion(region_, other.region_, region_); }

void Region::AssignXor(const Region& other) { ZXorRegion(region_, other.region_, region_); }

Region Region::Union(const Region& other) const
{
  Region result;
  ZUnionRegion(region_, other.region_, result.region_);
  return result;
}

Region Region::Intersect(const Region& other) const
{
  Region result;
  ZIntersectRegion(region_, other.region_, result.region_);
  return result;
}

Region Region::Subtract(const Region& other) const
{
  Region result;
  ZSubtractRegion(region_, other.region_, result.region_);
  return result;
}

void Region::OffsetRgn(const Point& d) { ZOffsetRegion(region_, d.x, d.y); }

Rect Region::GetRgnBox() const { return rectOf(region_.extents); }

uint32_t Region::Area() const
{
  uint32_t sum = 0;
  for (const Box& b : region_.rects)
    sum += static_cast<uint32_t>(wrapSub(b.right, b.left)) * static_cast<uint32_t>(wrapSub(b.bottom, b.top));
  return sum;
}

bool Region::equals(const Region& other) const { return ZEqualRegion(region_, other.region_); }

bool Region::equals(const Region& other, Point d) const
{
  return ZEqualRegionWOffset(region_, other.region_, d.x, d.y);
}

bool Region::Less(const Region& other) const
{
  const Box& a = region_.extents;
  const Box& b = other.region_.extents;
  if (lessLexicographic(a, b)) return true;
  if ((!boxEmpty(a) || !boxEmpty(b)) && !(a == b)) return false;
  if (NumRects() != other.NumRects()) return NumRects() < other.NumRects();
  if (NumRects() < 2) return false;
  for (size_t i = 0; i < region_.rects.size(); ++i) {
    const Box& x = region_.rects[i];
    const Box& y = other.region_.rects[i];
    if (lessLexicographic(x, y)) return true;
    if (!(x == y) && !(boxEmpty(x) && boxEmpty(y))) return false;
  }
  return false;
}

bool Region::MightBeRelative() const
{
  return region_.rects.empty() || (region_.extents.left >= 0 && region_.extents.top >= 0);
}

bool Region::PointInRegion(const Point& p) const { return ZPointInRegion(region_, p.x, p.y); }

int Region::RectInRegion(const Rect& r) const
{
  return ZRectInRegion(region_, r.left, r.top, static_cast<uint32_t>(r.width()), static_cast<uint32_t>(r.height()));
}

Rect Region::GetRectFromPoint(const Point& p) const
{
  for (const Box& b : region_.rects)
    if (b.left <= p.x && p.x < b.right && b.top <= p.y && p.y < b.bottom) return rectOf(b);
  return Rect();
}

bool Region::GetRegionData(Rectlist& out, bool leftToRight, bool topToBottom, int maxArea) const
{
  out.clear();
  const std::vector<Box>& boxes = region_.rects;
  out.reserve(boxes.size());
  if (boxes.empty()) return false;

  auto put = [&](const Box& b) {
    const int64_t width = static_cast<int64_t>(b.right) - b.left;
    const int64_t rows = (maxArea > 0 && width > 0) ? maxArea / width : 0;
    if (rows == 0) {
      out.push_back(rectOf(b));
      return;
    }
    for (int64_t y = b.top; y < b.bottom; y += rows)
      out.push_back(Rect(b.left, static_cast<int32_t>(y), b.right,
                         static_cast<int32_t>(std::min<int64_t>(y + rows, b.bottom))));
  };
  auto putBand = [&](size_t begin, size_t end) {
    if (leftToRight) {
      for (size_t i = begin; i < end; ++i) put(boxes[i]);
    } else {
      for (size_t i = end; i > begin; --i) put(boxes[i - 1]);
    }
  };

  if (topToBottom) {
    for (size_t begin = 0; begin < boxes.size();) {
      size_t end = begin + 1;
      while (end < boxes.size() && boxes[end].top == boxes[begin].top) ++end;
      putBand(begin, end);
      begin = end;
    }
  } else {
    for (size_t end = boxes.size(); end > 0;) {
      size_t begin = end - 1;
      while (begin > 0 && boxes[begin - 1].top == boxes[end - 1].top) --begin;
      putBand(begin, end);
      end = begin;
    }
  }
  return !out.empty();
}

QRegion Region::asQRegion(const Region& r)
{
  QRegion result;
  for (const Box& b : r.region_.rects) result += QRect(b.left, b.top, wrapSub(b.right, b.left), wrapSub(b.bottom, b.top));
  return result;
}

Region Region::fromQRegion(const QRegion& q)
{
  Region result;
  for (const QRect& r : q) result.AddRect(r.left(), r.top(), r.width(), r.height());
  return result;
}

std::ostream& operator<<(std::ostream& os, const Region& r)
{
  const ZRegion& z = r.boxes();
  os << "num rects " << z.numRects() << " extents ";
  writeBox(os, z.extents);
  os << "\n";
  for (const Box& b : z.rects) {
    os << "rect ";
    writeBox(os, b);
    os << "\n";
  }
  return os;
}

}  // namespace hx
