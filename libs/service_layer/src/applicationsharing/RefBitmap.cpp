#include "applicationsharing/RefBitmap.h"

#include "graphic/BitArray.h"
#include "graphic/Bitmap.h"
#include "graphic/Clip.h"
#include "graphic/Rectlist.h"

#include <algorithm>
#include <cstdio>

namespace service::app_sharing {

namespace {

constexpr std::uint32_t kRgb = 0x00ffffffu;

int rowLengthOf(int width) { return width > 0 ? (width + 7) / 8 * 8 : 0; }

hx::Point sizeOf(const hx::Bitmap& bitmap) { return hx::Point(bitmap.width(), bitmap.height()); }

// The value recording the pixel writes in the mode.
std::uint16_t recordedValue(std::uint32_t pixel, bool keyMode, std::uint32_t keyColour)
{
  const std::uint32_t rgb = pixel & kRgb;
  if (keyMode && rgb == (keyColour & kRgb)) return 2;
  return RefBitmap::argb2ref(rgb);
}

bool excluded(std::uint16_t value, bool keyMode) { return (value & (keyMode ? 1u : 3u)) != 0; }

}  // namespace

RefBitmap::RefBitmap(const hx::Point& size)
    : mValues(static_cast<std::size_t>(rowLengthOf(size.x)) * static_cast<std::size_t>(std::max(size.y, 0)), 0),
      mSize(std::max(size.x, 0), std::max(size.y, 0)), mRowLength(rowLengthOf(size.x))
{
}

RefBitmap::~RefBitmap() = default;

std::uint16_t RefBitmap::argb2ref(std::uint32_t colour)
{
  const std::uint32_t t = colour ^ 0x5f336cf3u;
  const std::uint32_t s = (t >> 16) + t;
  const auto h = static_cast<std::uint16_t>((s >> 1) & 0xfffcu);
  return h < 4 ? std::uint16_t(4) : h;
}

std::uint32_t RefBitmap::toRgb(std::uint16_t value, int /*x*/, int /*y*/)
{
  if (value == 0) return 0x7d1616u;
  static constexpr std::uint32_t kBase[4] = {0xffffffu, 0xe8d8a0u, 0xc4c3a2u, 0x68756au};
  const std::uint32_t base = kBase[value & 3u];
  const std::uint32_t d = value & 0xfcu;
  if (d == 0) return base;
  std::uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) out |= (((base >> shift) & 0xffu) * d / 255u) << shift;
  return out;
}

// ---------------------------------------------------------------- size

void RefBitmap::resize(const hx::Point& size)
{
  const hx::Point wanted(std::max(size.x, 0), std::max(size.y, 0));
  if (wanted == mSize) return;
  RefBitmap old(hx::Point(0, 0));
  old.mValues.swap(mValues);
  old.mSize = mSize;
  old.mRowLength = mRowLength;
  mSize = wanted;
  mRowLength = rowLengthOf(wanted.x);
  mValues.assign(static_cast<std::size_t>(mRowLength) * static_cast<std::size_t>(mSize.y), 0);
  copy(hx::Point(0, 0), old, hx::Rect(0, 0, old.mSize.x, old.mSize.y));
}

void RefBitmap::lazy_resize(const hx::Point& size, std::uint32_t margin)
{
  const long long w = mSize.x, h = mSize.y, m = margin;
  if (size.x >= w || size.y >= h)
    resize(hx::Point(static_cast<int>(size.x + m), static_cast<int>(size.y + m)));
  else if (size.x + m < w)
    resize(size);
  else if (size.x + m == w && size.y + m < h)
    resize(size);
}

void RefBitmap::union_resize(const hx::Point& size, std::uint32_t margin)
{
  if (size.x < mSize.x && size.y < mSize.y) return;
  const long long m = margin;
  resize(hx::Point(static_cast<int>(std::max(mSize.x, size.x) + m), static_cast<int>(std::max(mSize.y, size.y) + m)));
}

void RefBitmap::copy(const hx::Point& destination, const RefBitmap& source, const hx::Rect& sourceRect)
{
  hx::Rect to, from;
  hx::graphic::clip(to, mSize, destination, from, source.mSize, sourceRect);
  if (from.isEmpty()) return;
  const int width = from.width();
  for (int y = 0; y < from.height(); ++y) {
    const std::uint16_t* in = source.row(from.top + y) + from.left;
    std::copy(in, in + width, row(to.top + y) + to.left);
  }
}

// ---------------------------------------------------------------- rectangles

void RefBitmap::unchecked_fill(const hx::Rect& rect, std::uint16_t value)
{
  for (int y = rect.top; y < rect.bottom; ++y) std::fill(row(y) + rect.left, row(y) + rect.right, value);
}

void RefBitmap::unchecked_and(const hx::Rect& rect, std::uint16_t mask)
{
  for (int y = rect.top; y < rect.bottom; ++y)
    for (std::uint16_t* v = row(y) + rect.left; v != row(y) + rect.right; ++v) *v = static_cast<std::uint16_t>(*v & mask);
}

void RefBitmap::unchecked_or(const hx::Rect& rect, std::uint16_t bits)
{
  for (int y = rect.top; y < rect.bottom; ++y)
    for (std::uint16_t* v = row(y) + rect.left; v != row(y) + rect.right; ++v) *v = static_cast<std::uint16_t>(*v | bits);
}

void RefBitmap::unchecked_set_bit_mask(std::uint32_t x, std::uint32_t y, std::uint16_t andMask, std::uint16_t orBits)
{
  std::uint16_t& v = mValues[index(static_cast<int>(x), static_cast<int>(y))];
  v = static_cast<std::uint16_t>((v & andMask) | orBits);
}

hx::Rect RefBitmap::limited(const hx::Rect& rect) const
{
  const hx::Rect r(std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, mSize.x),
                   std::min(rect.bottom, mSize.y));
  return r.isEmpty() ? hx::Rect() : r;
}

void RefBitmap::fill(const hx::Rectlist& rects, std::uint16_t value)
{
  for (const hx::Rect& rect : rects) unchecked_fill(limited(rect), value);
}

void RefBitmap::set_bit_mask(const hx::Rectlist& rects, std::uint16_t andMask, std::uint16_t orBits)
{
  for (const hx::Rect& rect : rects) {
    const hx::Rect r = limited(rect);
    for (int y = r.top; y < r.bottom; ++y)
      for (std::uint16_t* v = row(y) + r.left; v != row(y) + r.right; ++v)
        *v = static_cast<std::uint16_t>((*v & andMask) | orBits);
  }
}

// ---------------------------------------------------------------- recording and checking

int RefBitmap::ccCopy(const hx::Point& destination, const hx::Bitmap& bitmap, const hx::Rect& sourceRect,
                      bool keyMode, std::uint32_t keyColour)
{
  hx::Rect to, from;
  hx::graphic::clip(to, mSize, destination, from, sizeOf(bitmap), sourceRect);
  if (from.isEmpty()) return 0;
  bool written = false, fixed = false;
  const std::uint16_t fixedBits = keyMode ? 1u : 3u;
  for (int y = 0; y < from.height(); ++y) {
    const std::uint32_t* in = bitmap.row(from.top + y) + from.left;
    std::uint16_t* out = row(to.top + y) + to.left;
    for (int x = 0; x < from.width(); ++x) {
      if ((out[x] & fixedBits) != 0) {
        fixed = true;
        continue;
      }
      out[x] = recordedValue(in[x], keyMode, keyColour);
      written = true;
    }
  }
  if (!written) return 2;
  return fixed ? 1 : 0;
}

bool RefBitmap::ccCopy(const hx::BitArray& tiles, const hx::Bitmap& bitmap, const hx::Point& offset, bool keyMode,
                       std::uint32_t keyColour)
{
  bool any = false;
  for (int y = 0; y < tiles.height(); ++y)
    for (int x = 0; x < tiles.width(); ++x) {
      if (!tiles.test(static_cast<unsigned>(x), static_cast<unsigned>(y))) continue;
      const hx::Rect square(16 * x + offset.x, 16 * y + offset.y, 16 * x + offset.x + 16, 16 * y + offset.y + 16);
      if (ccCopy(hx::Point(16 * x, 16 * y), bitmap, square, keyMode, keyColour) != 0) any = true;
    }
  return any;
}

bool RefBitmap::areaNeedUpdate(const hx::Point& destination, const hx::Bitmap& bitmap, const hx::Rect& sourceRect,
                               bool keyMode, std::uint32_t keyColour) const
{
  hx::Rect to, from;
  hx::graphic::clip(to, mSize, destination, from, sizeOf(bitmap), sourceRect);
  if (from.isEmpty()) return false;
  for (int y = 0; y < from.height(); ++y) {
    const std::uint32_t* in = bitmap.row(from.top + y) + from.left;
    const std::uint16_t* values = row(to.top + y) + to.left;
    for (int x = 0; x < from.width(); ++x)
      if (!excluded(values[x], keyMode) && values[x] != recordedValue(in[x], keyMode, keyColour)) return true;
  }
  return false;
}

void RefBitmap::areaNeedUpdate(hx::BitArray& tiles, const hx::Bitmap& bitmap, const hx::Rect& tileRect, bool keyMode,
                               std::uint32_t keyColour) const
{
  const hx::Rect pixels(tileRect.left * 16, tileRect.top * 16, tileRect.right * 16, tileRect.bottom * 16);
  hx::Rect to, from;
  hx::graphic::clip(to, mSize, hx::Point(pixels.left, pixels.top), from, sizeOf(bitmap), pixels);
  if (from.isEmpty()) return;
  const int firstX = from.left / 16, lastX = (from.right - 1) / 16;
  const int firstY = from.top / 16, lastY = (from.bottom - 1) / 16;
  for (int ty = firstY; ty <= lastY; ++ty)
    for (int tx = firstX; tx <= lastX; ++tx) {
      const bool inMatrix = tx < tiles.width() && ty < tiles.height();
      if (inMatrix && tiles.test(static_cast<unsigned>(tx), static_cast<unsigned>(ty))) continue;
      const hx::Rect square(std::max(16 * tx, from.left), std::max(16 * ty, from.top),
                            std::min(16 * tx + 16, from.right), std::min(16 * ty + 16, from.bottom));
      if (areaNeedUpdate(hx::Point(square.left, square.top), bitmap, square, keyMode, keyColour) && inMatrix)
        tiles.Set(static_cast<unsigned>(tx), static_cast<unsigned>(ty));
    }
}

int RefBitmap::cleanUp(const hx::Rect& tileRect, bool keyMode, bool strip)
{
  const hx::Rect r = limited(hx::Rect(tileRect.left * 16, tileRect.top * 16, tileRect.right * 16, tileRect.bottom * 16));
  bool flagged = false, unflagged = false;
  for (int y = r.top; y < r.bottom; ++y)
    for (std::uint16_t* v = row(y) + r.left; v != row(y) + r.right; ++v) {
      if (!excluded(*v, keyMode)) {
        unflagged = true;
        continue;
      }
      flagged = true;
      if (strip) *v = static_cast<std::uint16_t>(*v & 3u);
    }
  if (r.isEmpty() || !flagged) return 0;
  return unflagged ? 1 : 2;
}

// ---------------------------------------------------------------- showing

void RefBitmap::copyOut(hx::Bitmap& bitmap, const hx::Point& destination, const hx::Rect& sourceRect) const
{
  hx::Rect to, from;
  hx::graphic::clip(to, sizeOf(bitmap), destination, from, mSize, sourceRect);
  if (from.isEmpty()) return;
  for (int y = 0; y < from.height(); ++y) {
    const std::uint16_t* values = row(from.top + y) + from.left;
    std::uint32_t* out = bitmap.row(to.top + y) + to.left;
    for (int x = 0; x < from.width(); ++x) out[x] = toRgb(values[x], from.left + x, from.top + y);
  }
}

std::string RefBitmap::toString() const
{
  char text[512];
  std::snprintf(text, sizeof text, "size: %s", mSize.toString().c_str());
  return text;
}

}  // namespace service::app_sharing
