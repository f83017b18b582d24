#include "graphic/ZRegion.h"

#include <algorithm>

#include "graphic/WrapArithmetic.h"

namespace hx {
namespace {

using Boxes = std::vector<Box>;

// A source of an operation: either a region or a single box on the stack, so
// that uniting one rectangle allocates nothing for the rectangle itself.
struct View {
  const Box* rects;
  int n;
  Box extents;
  const ZRegion* owner;  // null for a single box
};

View viewOf(const ZRegion& r) { return {r.rects.data(), r.numRects(), r.extents, &r}; }

bool extentsOverlap(const Box& a, const Box& b)
{
  return a.right > b.left && a.left < b.right && a.bottom > b.top && a.top < b.bottom;
}

void copyRegion(ZRegion& out, const View& src)
{
  if (src.owner == &out) return;
  out.rects.assign(src.rects, src.rects + src.n);
  out.extents = src.extents;
}

void setExtents(ZRegion& r)
{
  if (r.rects.empty()) {
    r.extents = Box{};
    return;
  }
  // Banding: the first box has the smallest top, the last the largest bottom.
  Box e{r.rects.front().left, r.rects.back().right, r.rects.front().top, r.rects.back().bottom};
  for (const Box& b : r.rects) {
    if (b.left < e.left) e.left = b.left;
    if (b.right > e.right) e.right = b.right;
  }
  r.extents = e;
}

// Merges the band starting at curStart with the one at prevStart when both
// have the same boxes and touch; returns where the next coalescing starts.
// Kept exactly as the X11 code does it, including its handling of several
// bands added at once, so that results match libX11 box for box.
int coalesce(Boxes& v, int prevStart, int curStart)
{
  Box* rects = v.data();
  int numRects = static_cast<int>(v.size());
  Box* regEnd = rects + numRects;
  Box* prevBox = rects + prevStart;
  int prevNumRects = curStart - prevStart;

  Box* curBox = rects + curStart;
  const int32_t bandTop = curBox->top;
  int curNumRects = 0;
  for (; curBox != regEnd && curBox->top == bandTop; ++curNumRects) ++curBox;

  if (curBox != regEnd) {
    // More than one band was added: the next coalescing starts at the last.
    --regEnd;
    while (regEnd[-1].top == regEnd->top) --regEnd;
    curStart = static_cast<int>(regEnd - rects);
    regEnd = rects + numRects;
  }

  if (curNumRects == prevNumRects && curNumRects != 0) {
    curBox -= curNumRects;
    if (prevBox->bottom == curBox->top) {
      do {
        if (prevBox->left != curBox->left || prevBox->right != curBox->right) return curStart;
        ++prevBox;
        ++curBox;
      } while (--prevNumRects != 0);

      numRects -= curNumRects;
      curBox -= curNumRects;
      prevBox -= curNumRects;
      do {
        prevBox->bottom = curBox->bottom;
        ++prevBox;
        ++curBox;
      } while (--curNumRects != 0);

      if (curBox == regEnd) {
        curStart = prevStart;
      } else {
        do {
          *prevBox++ = *curBox++;
        } while (curBox != regEnd);
      }
      v.resize(static_cast<size_t>(numRects));
    }
  }
  return curStart;
}

// Copies the boxes of one band with the given top and bottom (the part of
// a band that the other region does not reach).
void appendBand(Boxes& v, const Box* r, const Box* rEnd, int32_t top, int32_t bottom)
{
  for (; r != rEnd; ++r) v.push_back(Box{r->left, r->right, top, bottom});
}

// The end of the band that starts at r.
const Box* bandEnd(const Box* r, const Box* end)
{
  const Box* e = r;
  while (e != end && e->top == r->top) ++e;
  return e;
}

// Copies every band from r on, each starting no higher than ybot.
void appendRemainingBands(Boxes& v, const Box* r, const Box* rEnd, int32_t ybot)
{
  while (r != rEnd) {
    const Box* e = bandEnd(r, rEnd);
    appendBand(v, r, e, std::max(r->top, ybot), r->bottom);
    r = e;
  }
}

void unionOverlap(Boxes& v, const Box* r1, const Box* r1End, const Box* r2, const Box* r2End, int32_t top,
                  int32_t bottom)
{
  // Boxes of earlier bands never share this band's top, so merging only ever
  // looks at the boxes added here.
  Box* last = nullptr;
  auto merge = [&](const Box*& r) {
    if (last != nullptr && last->right >= r->left) {
      if (last->right < r->right) last->right = r->right;
    } else {
      v.push_back(Box{r->left, r->right, top, bottom});
      last = &v.back();
    }
    ++r;
  };
  while (r1 != r1End && r2 != r2End) {
    if (r1->left < r2->left)
      merge(r1);
    else
      merge(r2);
  }
  while (r1 != r1End) merge(r1);
  while (r2 != r2End) merge(r2);
}

void intersectOverlap(Boxes& v, const Box* r1, const Box* r1End, const Box* r2, const Box* r2End, int32_t top,
                      int32_t bottom)
{
  while (r1 != r1End && r2 != r2End) {
    const int32_t left = std::max(r1->left, r2->left);
    const int32_t right = std::min(r1->right, r2->right);
    if (left < right) v.push_back(Box{left, right, top, bottom});
    // Advance the box that ends first; the other may still meet the next one.
    if (r1->right < r2->right) {
      ++r1;
    } else if (r2->right < r1->right) {
      ++r2;
    } else {
      ++r1;
      ++r2;
    }
  }
}

void subtractOverlap(Boxes& v, const Box* r1, const Box* r1End, const Box* r2, const Box* r2End, int32_t top,
                     int32_t bottom)
{
  int32_t left = r1->left;
  while (r1 != r1End && r2 != r2End) {
    if (r2->right <= left) {
      ++r2;  // subtrahend lies wholly to the left
    } else if (r2->left <= left) {
      // Subtrahend covers the left edge of the minuend.
      left = r2->right;
      if (left >= r1->right) {
        if (++r1 != r1End) left = r1->left;
      } else {
        ++r2;
      }
    } else if (r2->left < r1->right) {
      // Subtrahend starts inside the minuend: keep the part before it.
      v.push_back(Box{left, r2->left, top, bottom});
      left = r2->right;
      if (left >= r1->right) {
        if (++r1 != r1End) left = r1->left;
      } else {
        ++r2;
      }
    } else {
      // Subtrahend lies right of the minuend: keep what is left of it.
      if (r1->right > left) v.push_back(Box{left, r1->right, top, bottom});
      if (++r1 != r1End) left = r1->left;
    }
  }
  while (r1 != r1End) {
    v.push_back(Box{left, r1->right, top, bottom});
    if (++r1 != r1End) left = r1->left;
  }
}

using OverlapFn = void (*)(Boxes&, const Box*, const Box*, const Box*, const Box*, int32_t, int32_t);

// The band walk of the X11 region code: cuts both regions into horizontal
// bands where one or both have boxes, lets `Overlap` combine the bands both
// cover, copies the bands only one covers when the operation keeps them, and
// coalesces as it goes. Only the boxes of `out` change.
template <OverlapFn Overlap, bool kKeepOnly1, bool kKeepOnly2>
void regionOp(ZRegion& out, const View& reg1, const View& reg2)
{
  const Box* r1 = reg1.rects;
  const Box* r1End = r1 + reg1.n;
  const Box* r2 = reg2.rects;
  const Box* r2End = r2 + reg2.n;

  Boxes v;
  v.reserve(static_cast<size_t>(std::max(reg1.n, reg2.n)) * 2);

  int32_t ybot = std::min(reg1.extents.top, reg2.extents.top);
  int32_t ytop;
  int prevBand = 0;
  int curBand;

  do {
    curBand = static_cast<int>(v.size());
    const Box* r1BandEnd = bandEnd(r1, r1End);
    const Box* r2BandEnd = bandEnd(r2, r2End);

    // The part of the upper band above the other region's band.
    if (r1->top < r2->top) {
      const int32_t top = std::max(r1->top, ybot);
      const int32_t bot = std::min(r1->bottom, r2->top);
      if (kKeepOnly1 && top != bot) appendBand(v, r1, r1BandEnd, top, bot);
      ytop = r2->top;
    } else if (r2->top < r1->top) {
      const int32_t top = std::max(r2->top, ybot);
      const int32_t bot = std::min(r2->bottom, r1->top);
      if (kKeepOnly2 && top != bot) appendBand(v, r2, r2BandEnd, top, bot);
      ytop = r1->top;
    } else {
      ytop = r1->top;
    }
    if (static_cast<int>(v.size()) != curBand) prevBand = coalesce(v, prevBand, curBand);

    // The rows both bands cover.
    ybot = std::min(r1->bottom, r2->bottom);
    curBand = static_cast<int>(v.size());
    if (ybot > ytop) Overlap(v, r1, r1BandEnd, r2, r2BandEnd, ytop, ybot);
    if (static_cast<int>(v.size()) != curBand) prevBand = coalesce(v, prevBand, curBand);

    if (r1->bottom == ybot) r1 = r1BandEnd;
    if (r2->bottom == ybot) r2 = r2BandEnd;
  } while (r1 != r1End && r2 != r2End);

  // Whatever one region has below the other's last band.
  curBand = static_cast<int>(v.size());
  if (r1 != r1End) {
    if (kKeepOnly1) appendRemainingBands(v, r1, r1End, ybot);
  } else if (kKeepOnly2) {
    appendRemainingBands(v, r2, r2End, ybot);
  }
  if (static_cast<int>(v.size()) != curBand) coalesce(v, prevBand, curBand);

  // Keep regions from holding on to much more room than they use.
  if (v.size() < v.capacity() / 2) v.shrink_to_fit();
  out.rects = std::move(v);
}

bool contains(const Box& outer, const Box& inner)
{
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

void unionViews(const View& a, const View& b, ZRegion& out)
{
  if ((a.owner != nullptr && a.owner == b.owner) || a.n == 0) {
    copyRegion(out, b);
    return;
  }
  if (b.n == 0) {
    copyRegion(out, a);
    return;
  }
  if (a.n == 1 && contains(a.extents, b.extents)) {
    copyRegion(out, a);
    return;
  }
  if (b.n == 1 && contains(b.extents, a.extents)) {
    copyRegion(out, b);
    return;
  }
  const Box extents{std::min(a.extents.left, b.extents.left), std::max(a.extents.right, b.extents.right),
                    std::min(a.extents.top, b.extents.top), std::max(a.extents.bottom, b.extents.bottom)};
  regionOp<unionOverlap, true, true>(out, a, b);
  out.extents = extents;
}

}  // namespace

void ZUnionRegion(const ZRegion& a, const ZRegion& b, ZRegion& out) { unionViews(viewOf(a), viewOf(b), out); }

void ZUnionBoxWithRegion(const Box& box, const ZRegion& source, ZRegion& out)
{
  if (box.left >= box.right || box.top >= box.bottom) return;
  const View single{&box, 1, box, nullptr};
  unionViews(single, viewOf(source), out);
}

void ZIntersectRegion(const ZRegion& a, const ZRegion& b, ZRegion& out)
{
  if (a.rects.empty() || b.rects.empty() || !extentsOverlap(a.extents, b.extents))
    out.rects.clear();
  else
    regionOp<intersectOverlap, false, false>(out, viewOf(a), viewOf(b));
  setExtents(out);
}

void ZSubtractRegion(const ZRegion& minuend, const ZRegion& subtrahend, ZRegion& out)
{
  if (minuend.rects.empty() || subtrahend.rects.empty() || !extentsOverlap(minuend.extents, subtrahend.extents)) {
    copyRegion(out, viewOf(minuend));
    return;
  }
  regionOp<subtractOverlap, true, false>(out, viewOf(minuend), viewOf(subtrahend));
  setExtents(out);
}

void ZXorRegion(const ZRegion& a, const ZRegion& b, ZRegion& out)
{
  ZRegion aMinusB;
  ZRegion bMinusA;
  ZSubtractRegion(a, b, aMinusB);
  ZSubtractRegion(b, a, bMinusA);
  ZUnionRegion(aMinusB, bMinusA, out);
}

void ZOffsetRegion(ZRegion& region, int32_t dx, int32_t dy)
{
  for (Box& b : region.rects) {
    b.left = wrapAdd(b.left, dx);
    b.right = wrapAdd(b.right, dx);
    b.top = wrapAdd(b.top, dy);
    b.bottom = wrapAdd(b.bottom, dy);
  }
  region.extents.left = wrapAdd(region.extents.left, dx);
  region.extents.right = wrapAdd(region.extents.right, dx);
  region.extents.top = wrapAdd(region.extents.top, dy);
  region.extents.bottom = wrapAdd(region.extents.bottom, dy);
}

namespace {

// Shrinks (intersection) or grows (union) the region by `amount` pixels
// toward the left or top edge, by combining it with copies of itself moved by
// powers of two.
void compress(ZRegion& r, ZRegion& s, ZRegion& t, uint32_t amount, bool horizontal, bool grow)
{
  auto shift = [horizontal](ZRegion& region, int32_t d) {
    if (horizontal)
      ZOffsetRegion(region, d, 0);
    else
      ZOffsetRegion(region, 0, d);
  };
  auto combine = [grow](const ZRegion& a, const ZRegion& b, ZRegion& out) {
    if (grow)
      ZUnionRegion(a, b, out);
    else
      ZIntersectRegion(a, b, out);
  };
  uint32_t step = 1;
  ZUnionRegion(r, r, s);
  while (amount != 0) {
    if (amount & step) {
      shift(r, static_cast<int32_t>(0u - step));
      combine(r, s, r);
      amount -= step;
      if (amount == 0) break;
    }
    ZUnionRegion(s, s, t);
    shift(s, static_cast<int32_t>(0u - step));
    combine(s, t, s);
    step <<= 1;
  }
}

}  // namespace

void ZShrinkRegion(ZRegion& region, int32_t dx, int32_t dy)
{
  if (dx == 0 && dy == 0) return;
  ZRegion s;
  ZRegion t;
  // Magnitudes as unsigned: negating the most negative value is defined.
  const bool growX = dx < 0;
  const uint32_t ax = growX ? 0u - static_cast<uint32_t>(dx) : static_cast<uint32_t>(dx);
  if (ax != 0) compress(region, s, t, 2 * ax, true, growX);
  const bool growY = dy < 0;
  const uint32_t ay = growY ? 0u - static_cast<uint32_t>(dy) : static_cast<uint32_t>(dy);
  if (ay != 0) compress(region, s, t, 2 * ay, false, growY);
  ZOffsetRegion(region, static_cast<int32_t>(ax), static_cast<int32_t>(ay));
}

bool ZPointInRegion(const ZRegion& region, int32_t x, int32_t y)
{
  auto inBox = [x, y](const Box& b) { return b.right > x && b.left <= x && b.bottom > y && b.top <= y; };
  if (region.rects.empty() || !inBox(region.extents)) return false;
  for (const Box& b : region.rects)
    if (inBox(b)) return true;
  return false;
}

ZRectIn ZRectInRegion(const ZRegion& region, int32_t x, int32_t y, uint32_t width, uint32_t height)
{
  const Box rect{x, static_cast<int32_t>(static_cast<uint32_t>(x) + width), y,
                 static_cast<int32_t>(static_cast<uint32_t>(y) + height)};
  if (region.rects.empty() || !extentsOverlap(region.extents, rect)) return ZRectangleOut;

  int32_t rx = x;
  int32_t ry = y;
  bool partOut = false;
  bool partIn = false;
  for (const Box& b : region.rects) {
    if (b.bottom <= ry) continue;  // band above what is left of the rectangle
    if (b.top > ry) {
      partOut = true;  // rows of the rectangle above this band are not covered
      if (partIn || b.top >= rect.bottom) break;
      ry = b.top;
    }
    if (b.right <= rx) continue;  // not far enough right yet
    if (b.left > rx) {
      partOut = true;  // columns left of this box are not covered
      if (partIn) break;
    }
    if (b.left < rect.right) {
      partIn = true;
      if (partOut) break;
    }
    if (b.right >= rect.right) {
      ry = b.bottom;  // this band covers the rectangle's width
      if (ry >= rect.bottom) break;
      rx = rect.left;
    } else {
      // Boxes of a band never touch, so the rest of this band's rows of the
      // rectangle are uncovered.
      break;
    }
  }
  if (!partIn) return ZRectangleOut;
  return ry < rect.bottom ? ZRectanglePart : ZRectangleIn;
}

bool ZEqualRegion(const ZRegion& a, const ZRegion& b)
{
  if (a.rects.size() != b.rects.size()) return false;
  if (a.rects.empty()) return true;
  return a.extents == b.extents && a.rects == b.rects;
}

bool ZEqualRegionWOffset(const ZRegion& a, const ZRegion& b, int32_t dx, int32_t dy)
{
  if (a.rects.size() != b.rects.size()) return false;
  if (a.rects.empty()) return true;
  auto moved = [dx, dy](const Box& box) {
    return Box{wrapAdd(box.left, dx), wrapAdd(box.right, dx), wrapAdd(box.top, dy), wrapAdd(box.bottom, dy)};
  };
  if (!(a.extents == moved(b.extents))) return false;
  for (size_t i = 0; i < a.rects.size(); ++i)
    if (!(a.rects[i] == moved(b.rects[i]))) return false;
  return true;
}

}  // namespace hx
