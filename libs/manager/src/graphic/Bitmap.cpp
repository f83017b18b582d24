// The bitmap object, its memory, its clip and origin, and the simple drawing
// operations. Blits and comparisons are in BitmapBlit.cpp, files in
// BitmapFiles.cpp and its neighbours.
#include "graphic/Bitmap.h"

#include "graphic/BitmapArea.h"
#include "graphic/BitmapContext.h"
#include "log/FullLog.h"

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hx {

using bitmap_area::held;
using bitmap_area::moved;
using bitmap_area::within;

std::atomic<std::int64_t> Bitmap::m_allocatedMemory{0};

namespace {

// The pixel count of a size, or -1 when the size is refused (logged). An
// empty size (either dimension not positive) counts 0.
std::int64_t acceptedPixels(int width, int height)
{
  if (width <= 0 || height <= 0) return 0;
  const std::int64_t n = std::int64_t(width) * std::int64_t(height);
  if (n > Bitmap::kMaxPixels) {
    HX_LOG(LogError) << "bitmap size " << width << "x" << height << " refused (more than " << Bitmap::kMaxPixels
                     << " pixels)";
    return -1;
  }
  return n;
}

// f(rect) for the targets of a fill: (rect ∩ clip) moved by the origin, or
// rect moved by the origin when the clip is empty, each limited to the bitmap.
template <class F>
void forEachFillTarget(const Bitmap& bitmap, const Rect& rect, F&& f)
{
  const Region& clip = bitmap.GetClipping();
  if (clip.NumRects() > 0) {
    const Rect box = clip.GetRgnBox();
    if (rect.left <= box.left && rect.top <= box.top && box.right <= rect.right && box.bottom <= rect.bottom) {
      // The rectangle holds the whole clip (a window filled within what is
      // seen of it): the clip's own boxes are the targets, in their order.
      const Point& origin = bitmap.GetOrigin();
      bitmap_area::forEachBox(clip, [&](const Rect& b) {
        const Rect target = within(moved(b, origin), bitmap.width(), bitmap.height());
        if (!target.isEmpty()) f(target);
      });
      return;
    }
    bitmap_area::forEachTarget(bitmap, Region(rect), f);
    return;
  }
  const Rect target = within(moved(rect, bitmap.GetOrigin()), bitmap.width(), bitmap.height());
  if (!target.isEmpty()) f(target);
}

// f(pixel) for every pixel of a rectangle inside the bitmap.
template <class F>
void forEachPixel(Bitmap& bitmap, const Rect& r, F&& f)
{
  for (int y = r.top; y < r.bottom; ++y) {
    unsigned int* p = bitmap.row(y);
    for (int x = r.left; x < r.right; ++x) f(p[x]);
  }
}

}  // namespace

Bitmap::Bitmap(int width, int height, bool alpha, unsigned int colour) : m_clipStack(1)
{
  std::lock_guard<Bitmap> hold(*this);
  m_hasAlpha = alpha;
  Init(width, height);
  FillRect(Rect(0, 0, m_width, m_height), colour);
}

Bitmap::Bitmap(int width, int height, bool alpha, bool withQImage) : m_clipStack(1)
{
  std::lock_guard<Bitmap> hold(*this);
  m_hasAlpha = alpha;
  if (withQImage)
    Init_w_QImage(width, height);
  else
    Init(width, height);
}

Bitmap::Bitmap(const Point& size, bool alpha) : m_clipStack(1)
{
  std::lock_guard<Bitmap> hold(*this);
  m_hasAlpha = alpha;
  Init(size.x, size.y);
}

Bitmap::~Bitmap() { releasePixels(); }

void Bitmap::releasePixels()
{
  m_context.reset();
  if (m_ownsPixels && m_pixels) {
    m_allocatedMemory -= std::int64_t(m_width) * m_height * 4;
    std::free(m_pixels);
  }
  m_pixels = nullptr;
  m_ownsPixels = false;
  m_image.reset();
}

bool Bitmap::Init(int width, int height)
{
  releasePixels();
  m_background = RGBQUAD::BLACK_C;
  const std::int64_t n = acceptedPixels(width, height);
  if (n <= 0) width = height = 0;
  m_width = width;
  m_height = height;
  if (m_clipStack.empty()) m_clipStack.emplace_back();
  m_clipStack.resize(1);
  m_clipStack.back().first.Reset(Rect(0, 0, m_width, m_height));
  if (n > 0) {
    m_pixels = static_cast<unsigned int*>(std::calloc(std::size_t(n), sizeof(unsigned int)));
    if (!m_pixels) {
      HX_LOG(LogError) << "no memory for a bitmap of " << width << "x" << height;
      m_width = m_height = 0;
      m_clipStack.back().first.Clear();
      return false;
    }
    m_ownsPixels = true;
    m_allocatedMemory += n * 4;
    if (!BitmapContext::IsContextManagingPixelBuffer()) m_context.reset(BitmapContext::CreateBitmapContext(this));
  }
  return n >= 0;
}

bool Bitmap::Init_w_QImage(int width, int height)
{
  const std::int64_t n = acceptedPixels(width, height);
  if (n <= 0) {
    Init(0, 0);
    m_hasAlpha = false;
    return n == 0;
  }
  auto image = boost::shared_ptr<QImage>(new QImage(width, height, QImage::Format_RGB32));
  if (image->isNull()) {
    HX_LOG(LogError) << "no memory for an image of " << width << "x" << height;
    Init(0, 0);
    m_hasAlpha = false;
    return false;
  }
  releasePixels();
  m_image = image;
  adopt(reinterpret_cast<unsigned int*>(m_image->bits()), width, height, false);
  return true;
}

void Bitmap::Init_wo_Context(unsigned int* pixels, int width, int height, bool alpha)
{
  releasePixels();
  adopt(pixels, width, height, alpha);
}

void Bitmap::adopt(unsigned int* pixels, int width, int height, bool alpha)
{
  m_background = 0;
  if (width <= 0 || height <= 0 || !pixels) {
    pixels = nullptr;
    width = height = 0;
  }
  m_pixels = pixels;
  m_ownsPixels = false;
  m_width = width;
  m_height = height;
  m_hasAlpha = alpha;
  if (m_clipStack.empty()) m_clipStack.emplace_back(Region(Rect(0, 0, width, height)), Point());
}

void Bitmap::SetClipping(const Region& region)
{
  const Point& o = GetOrigin();
  const Rect bounds(held(-std::int64_t(o.x)), held(-std::int64_t(o.y)), held(std::int64_t(m_width) - o.x),
                    held(std::int64_t(m_height) - o.y));
  const Rect box = region.GetRgnBox();
  if (region.NumRects() > 0 && bounds.left <= box.left && bounds.top <= box.top && box.right <= bounds.right &&
      box.bottom <= bounds.bottom) {
    // Already inside the bounds (a clip put back or narrowed while
    // painting): the intersection would give the same boxes.
    m_clipStack.back().first = region;
    return;
  }
  Region clip(bounds);
  clip.AssignIntersect(region);
  m_clipStack.back().first = std::move(clip);
}

void Bitmap::TranslateOrigin(const Point& delta)
{
  std::lock_guard<Bitmap> hold(*this);
  m_clipStack.back().second = m_clipStack.back().second + delta;
}

void Bitmap::SetOrigin(const Point& p)
{
  std::lock_guard<Bitmap> hold(*this);
  TranslateOrigin(p - GetOrigin());
}

Point Bitmap::GetPixelFromAddr(const void* address) const
{
  if (m_width <= 0) return Point();
  const auto index = static_cast<std::uint32_t>(
      (reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(m_pixels) + 3) / 4);
  return Point(static_cast<int>(index % unsigned(m_width)), static_cast<int>(index / unsigned(m_width)));
}

void Bitmap::FillRect(const Rect& rect, RGBQUAD colour)
{
  const unsigned int value = m_hasAlpha ? colour.value : colour.value & 0x00FFFFFFu;
  forEachFillTarget(*this, rect, [&](const Rect& t) {
    for (int y = t.top; y < t.bottom; ++y) std::fill(row(y) + t.left, row(y) + t.right, value);
  });
}

void Bitmap::FillTransparentRect(const Rect& rect, unsigned char transparency, unsigned int colour)
{
  std::lock_guard<Bitmap> hold(*this);
  const unsigned int keep = transparency;
  const unsigned int take = 255u - transparency;
  // Red and blue are mixed in one multiplication, green in another: every
  // channel's sum stays below 2^16 (255 x (keep + take)), so no lane
  // carries into the next, and the plain loop over a row vectorises.
  const unsigned int redBlue = ((colour & 0xFF) | ((colour >> 16) & 0xFF) << 16) * take;
  const unsigned int green = ((colour >> 8) & 0xFF) * take << 8;
  forEachFillTarget(*this, rect, [&](const Rect& t) {
    for (int y = t.top; y < t.bottom; ++y) {
      unsigned int* p = row(y);
      for (int x = t.left; x < t.right; ++x) {
        const unsigned int v = p[x];
        p[x] = (((redBlue + (v & 0x00FF00FFu) * keep) >> 8) & 0x00FF00FFu) |
               (((green + (v & 0x0000FF00u) * keep) >> 8) & 0x0000FF00u);
      }
    }
  });
}

void Bitmap::FillTransparentRegion(const Region& region, unsigned char transparency, unsigned int colour)
{
  bitmap_area::forEachBox(region, [&](const Rect& r) { FillTransparentRect(r, transparency, colour); });
}

void Bitmap::DrawPixelLocked(const Point& p, unsigned int colour)
{
  const std::int64_t x = std::int64_t(p.x) + GetOrigin().x;
  const std::int64_t y = std::int64_t(p.y) + GetOrigin().y;
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  if (!GetClipping().PointInRegion(Point(int(x), int(y)))) return;
  row(int(y))[x] = colour;
}

void Bitmap::DrawRect(const Rect& rect, unsigned int colour)
{
  std::lock_guard<Bitmap> hold(*this);
  // Only the positions that can land in the bitmap are walked.
  const Point& o = GetOrigin();
  const std::int64_t x0 = std::max<std::int64_t>(rect.left, -std::int64_t(o.x));
  const std::int64_t x1 = std::min<std::int64_t>(rect.right, std::int64_t(m_width) - o.x);
  for (std::int64_t x = x0; x < x1; ++x) {
    DrawPixelLocked(Point(int(x), rect.top), colour);
    DrawPixelLocked(Point(int(x), rect.bottom), colour);
  }
  const std::int64_t y0 = std::max<std::int64_t>(rect.top, -std::int64_t(o.y));
  const std::int64_t y1 = std::min<std::int64_t>(rect.bottom, std::int64_t(m_height) - o.y);
  for (std::int64_t y = y0; y < y1; ++y) {
    DrawPixelLocked(Point(rect.left, int(y)), colour);
    DrawPixelLocked(Point(rect.right, int(y)), colour);
  }
}

void Bitmap::DrawLine(const Point& a, const Point& b, unsigned int colour)
{
  std::lock_guard<Bitmap> hold(*this);
  // Each step goes to the neighbour nearest the ideal line, ties to the
  // straight step; for the u-th pixel along the major axis that puts the
  // minor coordinate at floor((2 |dMinor| u + dMajor - 1) / (2 dMajor)),
  // which lets the walk start and end where the major axis meets the bitmap.
  const std::int64_t adx = std::llabs(std::int64_t(b.x) - a.x);
  const std::int64_t ady = std::llabs(std::int64_t(b.y) - a.y);
  const bool xMajor = ady < adx;
  const Point& start = xMajor ? (a.x <= b.x ? a : b) : (a.y <= b.y ? a : b);
  const Point& end = &start == &a ? b : a;
  const std::int64_t major0 = xMajor ? start.x : start.y;
  const std::int64_t minor0 = xMajor ? start.y : start.x;
  const std::int64_t dMajor = (xMajor ? end.x : end.y) - major0;
  const std::int64_t dMinorSigned = (xMajor ? end.y : end.x) - minor0;
  const std::int64_t dMinor = std::llabs(dMinorSigned);
  const std::int64_t sign = dMinorSigned < 0 ? -1 : 1;
  const std::int64_t originMajor = xMajor ? GetOrigin().x : GetOrigin().y;
  const std::int64_t size = xMajor ? m_width : m_height;
  const std::int64_t u0 = std::max<std::int64_t>(0, -originMajor - major0);
  const std::int64_t u1 = std::min<std::int64_t>(dMajor, size - 1 - originMajor - major0);
  for (std::int64_t u = u0; u <= u1; ++u) {
    const __int128 steps =
        dMajor == 0 ? 0 : (__int128(2) * dMinor * u + dMajor - 1) / (__int128(2) * dMajor);
    const std::int64_t minor = minor0 + sign * static_cast<std::int64_t>(steps);
    const std::int64_t major = major0 + u;
    // Positions outside the 32-bit range cannot lie in the bitmap.
    if (minor < INT32_MIN || minor > INT32_MAX) continue;
    DrawPixelLocked(xMajor ? Point(int(major), int(minor)) : Point(int(minor), int(major)), colour);
  }
}

void Bitmap::ReplaceColor(const Rect& rect, unsigned int from, unsigned int to)
{
  std::lock_guard<Bitmap> hold(*this);
  forEachPixel(*this, within(rect, m_width, m_height), [&](unsigned int& p) {
    if (p == from) p = to;
  });
}

void Bitmap::Invert(const Rect& rect, bool invertAlpha, bool reverseBytes)
{
  if (!invertAlpha && !reverseBytes) return;
  std::lock_guard<Bitmap> hold(*this);
  const Rect r = within(rect, m_width, m_height);
  if (!reverseBytes)
    forEachPixel(*this, r, [](unsigned int& p) { p ^= 0xFF000000u; });
  else if (!invertAlpha)
    forEachPixel(*this, r, [](unsigned int& p) { p = __builtin_bswap32(p); });
  else
    forEachPixel(*this, r, [](unsigned int& p) { p = __builtin_bswap32(p) ^ 0xFFu; });
}

void Bitmap::FlipY()
{
  for (int y = 0; y < m_height / 2; ++y) std::swap_ranges(row(y), row(y) + m_width, row(m_height - 1 - y));
}

std::string Bitmap::toString() const
{
  char text[160];
  std::snprintf(text, sizeof text, "has buffer: %s, size: %s, row offset: %u", m_pixels ? "yes" : "no",
                GetSize().toString().c_str(), unsigned(m_width) * 4u);
  return text;
}

}  // namespace hx
