// Blits between bitmaps and to and from byte buffers, blending, and the
// comparisons and sampling of bitmaps.
#include "graphic/Bitmap.h"

#include "graphic/BitmapArea.h"
#include "graphic/Clip.h"
#include "log/FullLog.h"
#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace hx {

using bitmap_area::held;
using bitmap_area::moved;
using bitmap_area::within;

namespace {

// The shift that puts the corner of the region's bounding box on
// origin + point.
struct Shift {
  std::int64_t x;
  std::int64_t y;
};

Shift shiftFor(const Bitmap& dst, const Point& point, const Region& region)
{
  const Rect box = region.GetRgnBox();
  return {std::int64_t(dst.GetOrigin().x) + point.x - box.left, std::int64_t(dst.GetOrigin().y) + point.y - box.top};
}

// The part of the source's bounds whose pixels land inside the destination
// when moved by the shift.
Region landingArea(const Bitmap& dst, const Bitmap& src, const Shift& s)
{
  const Rect inDst = moved(dst.GetBounds(), -s.x, -s.y);
  return Region(bitmap_area::intersect(src.GetBounds(), inDst));
}

// f(dstRect, srcRect) for each box of the source-coordinate region, which
// lies inside both bitmaps once moved by the shift (see landingArea). With
// clipAfterMove the destination's clip (as stored) is applied to the moved
// boxes, otherwise to the source boxes; an empty clip does not clip.
template <class F>
void forEachMapped(const Bitmap& dst, const Bitmap& src, const Shift& s, Region region, bool clipAfterMove, F&& f)
{
  region.AssignIntersect(landingArea(dst, src, s));
  const Region& clip = dst.GetClipping();
  const bool clipped = clip.NumRects() > 0;
  if (clipped && !clipAfterMove) region.AssignIntersect(clip);
  // The boxes lie inside both bitmaps, so the shift fits 32 bits here.
  region.OffsetRgn(Point(static_cast<int>(s.x), static_cast<int>(s.y)));
  if (clipped && clipAfterMove) region.AssignIntersect(clip);
  bitmap_area::forEachBox(region, [&](const Rect& d) {
    const Rect inside = within(d, dst.width(), dst.height());
    if (!inside.isEmpty()) f(inside, moved(inside, -s.x, -s.y));
  });
}

// Copies the rows of a rectangle, in an order that also serves overlapping
// rectangles of one bitmap.
void copyRows(Bitmap& dst, const Rect& d, const Bitmap& src, const Rect& s)
{
  const std::size_t bytes = std::size_t(d.right - d.left) * 4;
  const int rows = d.bottom - d.top;
  const bool upward = &dst == &src && d.top > s.top;
  for (int i = 0; i < rows; ++i) {
    const int k = upward ? rows - 1 - i : i;
    std::memmove(dst.row(d.top + k) + d.left, src.row(s.top + k) + s.left, bytes);
  }
}

// f(destination pixel, source pixel) over two rectangles of equal size.
template <class F>
void forEachPixelPair(Bitmap& dst, const Rect& d, const Bitmap& src, const Rect& s, F&& f)
{
  for (int y = 0; y < d.bottom - d.top; ++y) {
    unsigned int* to = dst.row(d.top + y) + d.left;
    const unsigned int* from = src.row(s.top + y) + s.left;
    for (int x = 0; x < d.right - d.left; ++x) f(to[x], from[x]);
  }
}

// Channel-wise (a x wa + b x wb) >> 8 over blue, green and red; alpha 0.
inline unsigned int mix(unsigned int a, unsigned int wa, unsigned int b, unsigned int wb)
{
  const unsigned int blue = ((a & 0xFF) * wa + (b & 0xFF) * wb) >> 8;
  const unsigned int green = (((a >> 8) & 0xFF) * wa + ((b >> 8) & 0xFF) * wb) >> 8;
  const unsigned int red = (((a >> 16) & 0xFF) * wa + ((b >> 16) & 0xFF) * wb) >> 8;
  return blue | (green << 8) | (red << 16);
}

// Drops n bytes from the front of the buffer (as many as it holds).
void dropFront(mem::MemoryAtomList& buffer, std::uint64_t n)
{
  buffer.pop_front(static_cast<unsigned>(std::min<std::uint64_t>(n, buffer.size())));
}

// rows x rowBytes, held to what a buffer can hold at all.
std::uint64_t heldProduct(std::uint64_t rows, std::uint64_t rowBytes)
{
  constexpr std::uint64_t cap = std::uint64_t(mem::MemoryAtomList::kMaxSize) + 1;
  if (rowBytes != 0 && rows > cap / rowBytes) return cap;
  return rows * rowBytes;
}

void appendZeros(mem::MemoryAtomList& buffer, std::uint64_t n)
{
  static const unsigned char zeros[4096] = {};
  while (n > 0) {
    const unsigned k = static_cast<unsigned>(std::min<std::uint64_t>(n, sizeof zeros));
    buffer.push_back(zeros, k);
    n -= k;
  }
}

}  // namespace

Bitmap::Bitmap(int width, int height, const Bitmap& source) : m_clipStack(1)
{
  std::lock_guard<Bitmap> hold(*this);
  m_hasAlpha = source.m_hasAlpha;
  Init(width, height);
  SetClipping(source.GetClipping());
  BitBlt(Point(0, 0), source, Region(Rect(0, 0, source.width(), source.height())), false);
}

void Bitmap::BitBlt(const Point& point, const Bitmap& source, const Region& region, bool flag)
{
  std::lock_guard<Bitmap> hold(*this);
  const bool blend = source.m_hasAlpha;
  forEachMapped(*this, source, shiftFor(*this, point, region), region, true, [&](const Rect& d, const Rect& s) {
    if (!blend) {
      copyRows(*this, d, source, s);
      return;
    }
    forEachPixelPair(*this, d, source, s, [flag](unsigned int& to, unsigned int from) {
      const unsigned int a = from >> 24;
      to = flag ? mix(to, 255 - a, from, a) : mix(to, a, from, 255 - a);
    });
  });
}

void Bitmap::BitBlt(const Point& point, const Bitmap& source, const Region& region, int dstShift, int srcShift)
{
  const auto lane = [](int shift) { return shift == 0 || shift == 8 || shift == 16 || shift == 24; };
  if (!lane(dstShift) || !lane(srcShift) || dstShift < srcShift) {
    HX_LOG(LogError) << "byte-lane blit with shifts " << dstShift << " and " << srcShift << " refused";
    return;
  }
  std::lock_guard<Bitmap> hold(*this);
  const unsigned int keep = ~(0xFFu << dstShift);
  const unsigned int take = 0xFFu << srcShift;
  const int up = dstShift - srcShift;
  forEachMapped(*this, source, shiftFor(*this, point, region), region, false, [&](const Rect& d, const Rect& s) {
    forEachPixelPair(*this, d, source, s,
                     [&](unsigned int& to, unsigned int from) { to = (to & keep) | ((from & take) << up); });
  });
}

void Bitmap::BitBltAlpha(const Point& point, const Bitmap& source, const Rect& rect)
{
  // Both at once, deadlock-free against a blit the other way.
  std::scoped_lock hold(*this, source);
  const Rect s = bitmap_area::intersect(bitmap_area::intersect(rect, source.GetBounds()),
                                        moved(GetBounds(), -std::int64_t(point.x), -std::int64_t(point.y)));
  if (s.isEmpty()) return;
  const Rect d = moved(s, point);
  forEachPixelPair(*this, d, source, s, [](unsigned int& to, unsigned int from) {
    const unsigned int a = from >> 24;
    to = mix(to, a, from, 255 - a);
  });
}

void Bitmap::BitBltCopy(const Point& point, const Bitmap& source, const Rect& rect)
{
  std::lock_guard<Bitmap> hold(*this);
  Rect d, s;
  graphic::clip(d, GetSize(), GetOrigin() + point, s, source.GetSize(), rect);
  if (!s.isEmpty()) copyRows(*this, d, source, s);
}

void Bitmap::BitBltCopyRegionEx(const Point& point, const Bitmap& source, const Region& region)
{
  std::lock_guard<Bitmap> hold(*this);
  Region r(bitmap_area::intersect(source.GetBounds(),
                                  moved(GetBounds(), -std::int64_t(point.x), -std::int64_t(point.y))));
  r.AssignIntersect(region);
  bitmap_area::forEachBox(r, [&](const Rect& s) { copyRows(*this, moved(s, point), source, s); });
}

void CopyRectUnchecked(unsigned int* dst, const unsigned int* src, unsigned int dstStride, unsigned int srcStride,
                       const Rect& rect)
{
  if (rect.isEmpty()) return;
  const std::size_t bytes = std::size_t(rect.right - rect.left) * 4;
  for (int y = rect.top; y < rect.bottom; ++y)
    std::memcpy(dst + std::size_t(y) * dstStride + rect.left, src + std::size_t(y) * srcStride + rect.left, bytes);
}

void Bitmap::BitBlt(const Rect& rect, mem::MemoryAtomList& buffer)
{
  std::lock_guard<Bitmap> hold(*this);
  if (rect.isEmpty()) return;
  const std::uint64_t rowBytes = std::uint64_t(std::int64_t(rect.right) - rect.left) * 4;
  const std::uint64_t rows = std::uint64_t(std::int64_t(rect.bottom) - rect.top);
  const Rect in = within(rect, m_width, m_height);
  if (in.isEmpty()) {
    dropFront(buffer, heldProduct(rows, rowBytes));
    return;
  }
  dropFront(buffer, heldProduct(std::uint64_t(in.top - std::int64_t(rect.top)), rowBytes));
  const std::uint64_t before = std::uint64_t(in.left - std::int64_t(rect.left)) * 4;
  const std::uint64_t after = std::uint64_t(std::int64_t(rect.right) - in.right) * 4;
  for (int y = in.top; y < in.bottom && !buffer.empty(); ++y) {
    dropFront(buffer, before);
    buffer.pop_front(row(y) + in.left, unsigned(in.right - in.left) * 4);
    dropFront(buffer, after);
  }
  dropFront(buffer, heldProduct(std::uint64_t(std::int64_t(rect.bottom) - in.bottom), rowBytes));
}

void Bitmap::BitBlt(mem::MemoryAtomList& buffer, const Rect& rect) const
{
  std::lock_guard<const Bitmap> hold(*this);
  if (rect.isEmpty()) return;
  const std::uint64_t rowBytes = std::uint64_t(std::int64_t(rect.right) - rect.left) * 4;
  const std::uint64_t rows = std::uint64_t(std::int64_t(rect.bottom) - rect.top);
  if (heldProduct(rows, rowBytes) > mem::MemoryAtomList::kMaxSize - buffer.size()) {
    HX_LOG(LogError) << "the pixels of " << rect << " do not fit a buffer";
    return;
  }
  const Rect in = within(rect, m_width, m_height);
  if (in.isEmpty()) {
    appendZeros(buffer, rows * rowBytes);
    return;
  }
  appendZeros(buffer, std::uint64_t(in.top - std::int64_t(rect.top)) * rowBytes);
  const std::uint64_t before = std::uint64_t(in.left - std::int64_t(rect.left)) * 4;
  const std::uint64_t after = std::uint64_t(std::int64_t(rect.right) - in.right) * 4;
  for (int y = in.top; y < in.bottom; ++y) {
    appendZeros(buffer, before);
    buffer.push_back(row(y) + in.left, unsigned(in.right - in.left) * 4);
    appendZeros(buffer, after);
  }
  appendZeros(buffer, std::uint64_t(std::int64_t(rect.bottom) - in.bottom) * rowBytes);
}

void Bitmap::ExtractAlpha(const Point& point, const Bitmap& source, const Region& region)
{
  std::lock_guard<Bitmap> hold(*this);
  forEachMapped(*this, source, shiftFor(*this, point, region), region, false, [&](const Rect& d, const Rect& s) {
    forEachPixelPair(*this, d, source, s, [](unsigned int& to, unsigned int from) {
      const unsigned int diff = (((to >> 8) & 0xFF) - ((from >> 8) & 0xFF)) & 0xFF;
      if (diff == 255) {
        to = RGBQUAD::TRANSPARENT_C;
      } else if (diff == 0) {
        to = from & 0x00FFFFFFu;
      } else {
        const unsigned int e = 255 - diff;
        const unsigned int blue = ((from & 0xFF) * 255 / e) & 0xFF;
        const unsigned int green = (((from >> 8) & 0xFF) * 255 / e) & 0xFF;
        const unsigned int red = (((from >> 16) & 0xFF) * 255 / e) & 0xFF;
        to = blue | (green << 8) | (red << 16) | (diff << 24);
      }
    });
  });
}

void Bitmap::AddAlphaChannel(const Region& region, unsigned int low, unsigned int high)
{
  std::lock_guard<Bitmap> hold(*this);
  const auto inRange = [low, high](unsigned int p) {
    for (int shift = 0; shift < 32; shift += 8) {
      const unsigned int v = (p >> shift) & 0xFF;
      if (v < ((low >> shift) & 0xFF) || v > ((high >> shift) & 0xFF)) return false;
    }
    return true;
  };
  const auto sum = [](unsigned int p) { return (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF); };
  const unsigned int lowSum = sum(low);
  bitmap_area::forEachTarget(*this, region, [&](const Rect& t) {
    for (int y = t.top; y < t.bottom; ++y)
      for (int x = t.left; x < t.right; ++x) {
        unsigned int& p = row(y)[x];
        if (!inRange(p)) continue;
        const unsigned int d = sum(p) - lowSum;
        p = d <= 255 ? (255 - d) << 24 : RGBQUAD::TRANSPARENT_C;
      }
  });
  m_hasAlpha = true;
}

void Bitmap::CopyDelta(const Point& point, const Rect& rect, const Bitmap& source)
{
  Rect d, s;
  graphic::clip(d, GetSize(), point, s, source.GetSize(), rect);
  if (s.isEmpty()) return;
  forEachPixelPair(*this, d, source, s, [](unsigned int& to, unsigned int from) {
    to = ((to ^ from) & 0x00FFFFFFu) ? from : RGBQUAD::TRANSPARENT_C;
  });
}

std::pair<unsigned int, RGBQUAD> Bitmap::GetMainColor(const Region& region) const
{
  std::lock_guard<const Bitmap> hold(*this);
  Region area(region);
  if (GetClipping().NumRects() == 0) area.AssignIntersect(Region(GetBounds()));
  std::vector<Rect> rects;
  std::uint64_t total = 0;
  bitmap_area::forEachTarget(*this, area, [&](const Rect& t) {
    rects.push_back(t);
    total += std::uint64_t(t.right - t.left) * std::uint64_t(t.bottom - t.top);
  });
  const std::uint64_t step = std::max<std::uint64_t>(4, (total + 255) / 256);
  std::map<RGBQUAD, unsigned int> counts;
  std::uint64_t s = 0;
  std::size_t i = 0;
  while (i < rects.size()) {
    const Rect& r = rects[i];
    const std::uint64_t w = std::uint64_t(r.right - r.left);
    const std::uint64_t a = w * std::uint64_t(r.bottom - r.top);
    if (s >= a) {
      s -= a;
      ++i;
      continue;
    }
    ++counts[RGBQUAD(row(r.top + int(s / w))[r.left + int(s % w)] & 0x00FFFFFFu)];
    s += step;
  }
  std::pair<unsigned int, RGBQUAD> best(0, RGBQUAD(0));
  for (const auto& [colour, count] : counts)
    if (count > best.first) best = {count, colour};
  return best;
}

bool Bitmap::Equal(const Bitmap& other, Point& firstDifference, unsigned int* differenceCount) const
{
  std::lock_guard<const Bitmap> hold(*this);
  if (m_width != other.m_width || m_height != other.m_height) return false;
  const std::size_t bytes = std::size_t(m_width) * std::size_t(m_height) * 4;
  const auto* a = reinterpret_cast<const unsigned char*>(m_pixels);
  const auto* b = reinterpret_cast<const unsigned char*>(other.m_pixels);
  if (bytes == 0 || std::memcmp(a, b, bytes) == 0) {
    if (differenceCount) *differenceCount = 0;
    return true;
  }
  std::size_t first = bytes;
  unsigned int count = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    if (a[i] == b[i]) continue;
    if (first == bytes) first = i;
    ++count;
  }
  firstDifference = GetPixelFromAddr(a + first);
  if (differenceCount) *differenceCount = count;
  return false;
}

float Bitmap::ComputePSNR(const Bitmap& other) const
{
  std::lock_guard<const Bitmap> hold(*this);
  if (m_width != other.m_width || m_height != other.m_height) return std::numeric_limits<float>::quiet_NaN();
  const std::size_t n = std::size_t(m_width) * std::size_t(m_height);
  std::uint64_t sums[3] = {0, 0, 0};
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned int a = m_pixels[i];
    const unsigned int b = other.m_pixels[i];
    for (int c = 0; c < 3; ++c) {
      const int d = int((a >> (8 * c)) & 0xFF) - int((b >> (8 * c)) & 0xFF);
      sums[c] += std::uint64_t(d * d);
    }
  }
  double total = 0;
  int channels = 0;
  for (const std::uint64_t sum : sums) {
    const double mse = double(sum) / double(n);
    if (mse == 0) continue;
    total += 10.0 * std::log10(65025.0 / mse);
    ++channels;
  }
  return channels ? float(total / channels) : 0.0f;
}

Rect Bitmap::GetDeltaBoundingRect(const Bitmap& other) const
{
  std::scoped_lock hold(other, *this);
  if (m_width != other.m_width || m_height != other.m_height)
    return Rect(0, 0, std::max(m_width, other.m_width), std::max(m_height, other.m_height));
  Rect r(m_width, m_height, 0, 0);
  for (int y = 0; y < m_height; ++y) {
    const unsigned int* a = row(y);
    const unsigned int* b = other.row(y);
    for (int x = 0; x < m_width; ++x) {
      if (a[x] == b[x]) continue;
      r.left = std::min(r.left, x);
      r.top = std::min(r.top, y);
      r.right = std::max(r.right, x + 1);
      r.bottom = std::max(r.bottom, y + 1);
    }
  }
  return r;
}

}  // namespace hx
