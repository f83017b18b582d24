#include "graphic/BitmapScaling.h"

#include "BitmapTesting.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using bitmaptest::pixelsOf;
using hx::Bitmap;
using hx::BitmapPtr;
using hx::Point;
using hx::Rect;
using hx::graphic::lazy_resize;
using hx::graphic::union_resize;

BitmapPtr numberedBitmap(int w, int h, bool alpha)
{
  BitmapPtr b(new Bitmap(w, h, alpha, false));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->row(y)[x] = 0xAB000000u + unsigned(x) + 256u * unsigned(y);
  return b;
}

TEST(BitmapResize, LazyResize)
{
  const BitmapPtr b = numberedBitmap(100, 100, false);
  const struct {
    Point needed;
    Point size;
  } cases[] = {{{120, 10}, {136, 26}}, {{50, 50}, {50, 50}}, {{84, 90}, {100, 100}}, {{84, 80}, {84, 80}},
               {{100, 0}, {116, 16}}};
  for (const auto& c : cases) {
    const BitmapPtr r = lazy_resize(b, c.needed, 16);
    EXPECT_EQ(r->GetSize(), c.size) << c.needed;
    EXPECT_EQ(r == b, c.size == Point(100, 100)) << c.needed;
    EXPECT_FALSE(r->m_hasAlpha);
    // The old pixels, as far as they fit, with their alpha bytes.
    EXPECT_EQ(r->getPixel(3, 7).value, b->getPixel(3, 7).value);
    const Point last(std::min(99, c.size.x - 1), std::min(99, c.size.y - 1));
    EXPECT_EQ(r->getPixel(last).value, b->getPixel(last).value);
  }
}

TEST(BitmapResize, UnionResize)
{
  const BitmapPtr b = numberedBitmap(100, 100, true);
  EXPECT_EQ(union_resize(b, Point(120, 10), 16)->GetSize(), Point(136, 116));
  EXPECT_EQ(union_resize(b, Point(50, 50), 16), b);
  const BitmapPtr grown = union_resize(b, Point(10, 100), 0);
  EXPECT_EQ(grown->GetSize(), Point(100, 100));  // max sizes + 0: the same size, the same bitmap
  EXPECT_EQ(grown, b);
  const BitmapPtr wider = union_resize(b, Point(100, 3), 1);
  EXPECT_EQ(wider->GetSize(), Point(101, 101));
  EXPECT_TRUE(wider->m_hasAlpha);
  EXPECT_EQ(wider->getPixel(99, 99).value, b->getPixel(99, 99).value);
}

TEST(BitmapResize, EmptyPointerGivesANewAlphaBitmap)
{
  for (auto resize : {lazy_resize, union_resize}) {
    const BitmapPtr r = resize(nullptr, Point(3, 4), 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetSize(), Point(3, 4));
    EXPECT_TRUE(r->m_hasAlpha);
  }
  // A size beyond what a bitmap may hold gives an empty bitmap, not a crash.
  EXPECT_TRUE(lazy_resize(nullptr, Point(INT_MAX, INT_MAX), 100)->isEmpty());
}

TEST(ScaleBitBlt, RepeatsAndSkipsPixels)
{
  const BitmapPtr src = numberedBitmap(4, 4, true);
  Bitmap up(4, 4, false, 0u);
  hx::ScaleBitBlt(*src, up, Rect(0, 0, 2, 2), Rect(0, 0, 4, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(up.getPixel(x, y).value, src->getPixel(x / 2, y / 2).value & 0x00FFFFFFu);
  Bitmap down(2, 2, false, 0u);
  hx::ScaleBitBlt(*src, down, Rect(0, 0, 4, 4), Rect(0, 0, 2, 2));
  EXPECT_EQ(pixelsOf(down), (std::vector<unsigned>{0x000u, 0x002u, 0x200u, 0x202u}));
}

TEST(ScaleBitBlt, EmptyRectangles)
{
  const BitmapPtr src = numberedBitmap(8, 8, false);
  Bitmap dst(4, 4, false, 0x00123456u);
  hx::ScaleBitBlt(*src, dst, Rect(5, 5, 5, 5), Rect(1, 1, 3, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(dst.getPixel(x, y).value, (x >= 1 && x < 3 && y >= 1) ? 0x505u : 0x00123456u) << x << "," << y;
  Bitmap untouched(4, 4, false, 0x00123456u);
  hx::ScaleBitBlt(*src, untouched, Rect(0, 0, 8, 8), Rect(2, 2, 2, 2));
  EXPECT_EQ(pixelsOf(untouched), std::vector<unsigned>(16, 0x00123456u));
}

TEST(ScaleBitBlt, SkippedRowsAndColumnsStillAdvance)
{
  const BitmapPtr src = numberedBitmap(8, 8, false);
  Bitmap dst(4, 4, false, 0u);
  // Destination rows and columns -2 and -1 lie outside: the source position
  // still moves on by one per skipped step.
  dst.SetOrigin(Point(50, 50));  // not used
  hx::ScaleBitBlt(*src, dst, Rect(0, 0, 6, 6), Rect(-2, -2, 4, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.getPixel(x, y).value, unsigned(x + 2) + 256u * unsigned(y + 2));
  // Source positions outside the source are skipped too.
  Bitmap partly(4, 1, false, 0x00EEEEEEu);
  hx::ScaleBitBlt(*src, partly, Rect(-2, 0, 2, 1), Rect(0, 0, 4, 1));
  EXPECT_EQ(pixelsOf(partly), (std::vector<unsigned>{0x00EEEEEEu, 0x00EEEEEEu, 0u, 1u}));
  // A destination rectangle reaching far beyond the bitmap ends quickly.
  Bitmap far(3, 3, false, 0u);
  // 2^31 skipped steps of 8 / (2^32 - 1) put the source position at (4, 4),
  // where further steps are too small to move it.
  hx::ScaleBitBlt(*src, far, Rect(0, 0, 8, 8), Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
  EXPECT_EQ(pixelsOf(far), std::vector<unsigned>(9, 0x404u));
  // Steps of about 1.4e9 from -2^31 never land inside the source.
  hx::ScaleBitBlt(*src, far, Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), Rect(0, 0, 3, 3));
  EXPECT_EQ(pixelsOf(far), std::vector<unsigned>(9, 0x404u));
}

}  // namespace
