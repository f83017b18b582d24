#include "graphic/Bitmap.h"

#include "BitmapTesting.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>

namespace {

using bitmaptest::pixelsOf;
using hx::Bitmap;
using hx::Point;
using hx::Rect;
using hx::Region;

TEST(Bitmap, EmptySizesMakeNoBufferAndCountNothing)
{
  const std::int64_t before = Bitmap::m_allocatedMemory;
  const struct {
    int w, h;
  } cases[] = {{0, 10}, {10, 0}, {-4, 5}, {5, -4}, {INT_MIN, INT_MIN}};
  for (const auto& c : cases) {
    Bitmap b(c.w, c.h, false, 0u);
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(b.width(), 0);
    EXPECT_EQ(b.height(), 0);
    b.FillRect(Rect(-10, -10, 100, 100), 0x123456u);
    b.DrawLine(Point(0, 0), Point(50, 50), 1u);
    EXPECT_EQ(Bitmap::m_allocatedMemory, before);
    EXPECT_EQ(b.GetClipping().NumRects(), 0);
  }
}

TEST(Bitmap, OversizedOrOverflowingSizesAreRefused)
{
  const std::int64_t before = Bitmap::m_allocatedMemory;
  // 65536 x 65536 x 4 wraps to 0 in 32 bits; 46341^2 x 4 overflows int.
  const struct {
    int w, h;
  } cases[] = {{65536, 65536}, {46341, 46341}, {INT_MAX, 2}, {1 << 14, (1 << 13) + 1}};
  for (const auto& c : cases) {
    Bitmap b(Point(c.w, c.h), true);
    EXPECT_TRUE(b.isEmpty()) << c.w << "x" << c.h;
    EXPECT_EQ(b.GetSize(), Point(0, 0));
    EXPECT_FALSE(b.Init(c.w, c.h));
    EXPECT_EQ(Bitmap::m_allocatedMemory, before);
  }
}

TEST(Bitmap, AllocationIsCountedAndReturned)
{
  const std::int64_t before = Bitmap::m_allocatedMemory;
  {
    Bitmap b(10, 20, false, false);
    EXPECT_EQ(Bitmap::m_allocatedMemory, before + 800);
    b.Init(3, 3);
    EXPECT_EQ(Bitmap::m_allocatedMemory, before + 36);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(b.pixels()[i], 0u);  // new pixels are zero
  }
  EXPECT_EQ(Bitmap::m_allocatedMemory, before);
}

TEST(Bitmap, ColourConstructorClearsAlphaUnlessAlpha)
{
  Bitmap plain(4, 4, false, 0xFF123456u);
  Bitmap withAlpha(4, 4, true, 0xFF123456u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(plain.pixels()[i], 0x00123456u);
    EXPECT_EQ(withAlpha.pixels()[i], 0xFF123456u);
  }
  EXPECT_EQ(plain.m_background, hx::RGBQUAD::BLACK_C);
}

TEST(Bitmap, QImageOwnsItsPixels)
{
  const std::int64_t before = Bitmap::m_allocatedMemory;
  Bitmap b(8, 6, true, true);
  ASSERT_TRUE(b.isQImageManagingPixelBuffer());
  EXPECT_FALSE(b.m_hasAlpha);
  EXPECT_EQ(b.qImage()->format(), QImage::Format_RGB32);
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(b.pixels()), b.qImage()->constBits());
  EXPECT_EQ(Bitmap::m_allocatedMemory, before);
  b.FillRect(Rect(0, 0, 8, 6), 0x00102030u);
  EXPECT_EQ(b.qImage()->pixel(7, 5) & 0x00FFFFFFu, 0x00102030u);
  // Re-initialising lets go of the image and allocates as usual.
  EXPECT_TRUE(b.Init(2, 2));
  EXPECT_FALSE(b.isQImageManagingPixelBuffer());
  EXPECT_EQ(Bitmap::m_allocatedMemory, before + 16);
}

TEST(Bitmap, LentMemoryIsNeitherCountedNorFreed)
{
  const std::int64_t before = Bitmap::m_allocatedMemory;
  std::vector<unsigned int> memory(12, 7u);
  {
    Bitmap b(2, 2, false, false);
    b.SetOrigin(Point(1, 1));
    b.Init_wo_Context(memory.data(), 4, 3, true);
    EXPECT_EQ(Bitmap::m_allocatedMemory, before);
    EXPECT_TRUE(b.m_hasAlpha);
    EXPECT_EQ(b.m_background, 0u);
    EXPECT_EQ(b.GetOrigin(), Point(1, 1));  // an existing entry stays
    b.FillRect(Rect(0, 0, 1, 1), 0x0A0B0C0Du);
    EXPECT_EQ(memory[5], 0x0A0B0C0Du);
    EXPECT_TRUE(b.Init(1, 1));  // back to memory of its own; the lent memory stays
    EXPECT_EQ(Bitmap::m_allocatedMemory, before + 4);
  }
  EXPECT_EQ(memory[0], 7u);
}

TEST(Bitmap, OriginShiftsFills)
{
  Bitmap b(20, 20, false, 0u);
  b.SetOrigin(Point(10, 10));
  b.FillRect(Rect(0, 0, 5, 5), 0x00FFFFFFu);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      EXPECT_EQ(b.getPixel(x, y).value, (x >= 10 && x < 15 && y >= 10 && y < 15) ? 0x00FFFFFFu : 0u) << x << "," << y;
  b.TranslateOrigin(Point(-3, 1));
  EXPECT_EQ(b.GetOrigin(), Point(7, 11));
}

TEST(Bitmap, EmptyClipFillsEverythingButDrawsNothing)
{
  Bitmap b(6, 6, false, 0u);
  b.SetClipping(Region());
  b.lock();
  b.DrawPixelLocked(Point(1, 1), 5u);
  b.unlock();
  b.DrawLine(Point(0, 0), Point(5, 5), 5u);
  b.DrawRect(Rect(0, 0, 3, 3), 5u);
  EXPECT_EQ(pixelsOf(b), std::vector<unsigned>(36, 0u));
  b.FillRect(Rect(-5, 4, 50, 50), 9u);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(b.getPixel(x, y).value, y >= 4 ? 9u : 0u);
}

TEST(Bitmap, ClipIsHeldToTheBitmapSeenFromTheOrigin)
{
  Bitmap b(10, 10, false, 0u);
  b.SetOrigin(Point(4, -2));
  b.SetClipping(Region(Rect(-100, -100, 100, 100)));
  EXPECT_EQ(b.GetClipping().GetRgnBox(), Rect(-4, 2, 6, 12));
  b.SetOrigin(Point(0, 0));
  EXPECT_EQ(b.GetClipping().GetRgnBox(), Rect(-4, 2, 6, 12));  // not moved
  b.FillRect(Rect(0, 0, 10, 10), 1u);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(b.getPixel(x, y).value, (x < 6 && y >= 2) ? 1u : 0u);
}

// A clip of several boxes under an origin: a fill lands on (rect ∩ clip)
// moved by the origin, whether the rectangle holds the whole clip, matches
// its box or cuts it; a clip inside the bounds is kept as given.
TEST(Bitmap, FillsKeepToAClipOfSeveralBoxesWhateverTheRectangleHolds)
{
  Region clip(Rect(1, 1, 5, 3));
  clip.AddRect(Rect(3, 3, 8, 6));
  const Rect rects[] = {Rect(-10, -10, 30, 30), Rect(1, 1, 8, 6), Rect(4, 0, 6, 9), Rect(0, 2, 9, 4)};
  for (const Point origin : {Point(0, 0), Point(2, 1), Point(-2, -1)})
    for (const Rect& rect : rects) {
      Bitmap b(10, 8, false, 0u);
      b.SetOrigin(origin);
      b.SetClipping(clip);
      if (origin == Point(0, 0)) EXPECT_TRUE(b.GetClipping().equals(clip));
      b.FillRect(rect, 7u);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
          const Point logical(x - origin.x, y - origin.y);
          const bool inside = clip.PointInRegion(logical) && logical.x >= rect.left &&
                              logical.x < rect.right && logical.y >= rect.top && logical.y < rect.bottom;
          ASSERT_EQ(b.getPixel(x, y).value, inside ? 7u : 0u) << x << "," << y << " origin " << origin.x << ","
                                                               << origin.y << " rect " << rect.left << "," << rect.top;
        }
    }
}

TEST(Bitmap, InitKeepsTheOriginAndClipsTheWholeBitmap)
{
  Bitmap b(5, 5, false, 0u);
  b.SetOrigin(Point(3, 4));
  b.SetClipping(Region(Rect(0, 0, 1, 1)));
  b.Init(8, 6);
  EXPECT_EQ(b.GetOrigin(), Point(3, 4));
  EXPECT_EQ(b.GetClipping().GetRgnBox(), Rect(0, 0, 8, 6));
  EXPECT_EQ(b.GetClipping().NumRects(), 1);
}

TEST(Bitmap, FillTransparentRectBlends)
{
  Bitmap b(2, 1, true, 0xFF808080u);
  b.FillTransparentRect(Rect(0, 0, 1, 1), 255, 0x00FFFFFFu);
  EXPECT_EQ(b.getPixel(0, 0).value, 0x007F7F7Fu);  // 0x80 x 255 >> 8; alpha cleared
  b.FillTransparentRect(Rect(1, 0, 2, 1), 0, 0x00FFFFFFu);
  EXPECT_EQ(b.getPixel(1, 0).value, 0x00FEFEFEu);
  Bitmap c(3, 1, false, 0u);
  Region two(Rect(0, 0, 1, 1));
  two.AddRect(Rect(2, 0, 3, 1));
  c.FillTransparentRegion(two, 128, 0x00C80000u);
  EXPECT_EQ(c.getPixel(0, 0).value, 0x00630000u);  // 200 x 127 >> 8 = 99
  EXPECT_EQ(c.getPixel(1, 0).value, 0u);
  EXPECT_EQ(c.getPixel(2, 0).value, 0x00630000u);
}

// Every channel on its own: (colour x (255 - t) + old x t) >> 8, alpha 0,
// also at the extremes where a sum spilling into the next channel would show.
TEST(Bitmap, FillTransparentRectMixesEachChannelOnItsOwn)
{
  const unsigned int colours[] = {0x00FFFFFFu, 0x00000000u, 0x0012FF34u, 0xFF80017Fu};
  const unsigned char transparencies[] = {0, 1, 127, 128, 254, 255};
  for (unsigned int colour : colours)
    for (unsigned char t : transparencies) {
      Bitmap b(37, 3, true, 0u);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 37; ++x)
          b.row(y)[x] = x % 5 == 0 ? 0xFFFFFFFFu : static_cast<unsigned int>((x * 0x9E3779B9u) ^ (y * 0x7F4A7C15u));
      Bitmap before(37, 3, true, 0u);
      for (int y = 0; y < 3; ++y) std::copy(b.row(y), b.row(y) + 37, before.row(y));
      b.FillTransparentRect(Rect(1, 0, 36, 2), t, colour);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 37; ++x) {
          const unsigned int old = before.row(y)[x];
          unsigned int expected = old;
          if (x >= 1 && x < 36 && y < 2) {
            expected = 0;
            for (int shift = 0; shift < 24; shift += 8)
              expected |= ((((colour >> shift) & 0xFF) * (255u - t) + ((old >> shift) & 0xFF) * t) >> 8) << shift;
          }
          ASSERT_EQ(b.row(y)[x], expected) << std::hex << "colour " << colour << " t " << int(t) << " at " << x;
        }
    }
}

TEST(Bitmap, InvertAndReverse)
{
  const struct {
    bool alpha, reverse;
    unsigned out;
  } cases[] = {{false, false, 0x11223344u}, {false, true, 0x44332211u}, {true, true, 0x443322EEu},
               {true, false, 0xEE223344u}};
  for (const auto& c : cases) {
    Bitmap b(3, 1, true, 0x11223344u);
    b.Invert(Rect(-1, 0, 1, 9), c.alpha, c.reverse);
    EXPECT_EQ(b.getPixel(0, 0).value, c.out);
    EXPECT_EQ(b.getPixel(1, 0).value, 0x11223344u);
  }
}

TEST(Bitmap, ReplaceColorUsesDevicePositions)
{
  Bitmap b(3, 2, true, 0x01020304u);
  b.FillRect(Rect(2, 0, 3, 1), 0x0u);
  b.SetOrigin(Point(5, 5));
  b.SetClipping(Region());
  b.ReplaceColor(Rect(1, 0, 10, 1), 0x01020304u, 0xAAu);
  EXPECT_EQ(pixelsOf(b), (std::vector<unsigned>{0x01020304u, 0xAAu, 0u, 0x01020304u, 0x01020304u, 0x01020304u}));
}

TEST(Bitmap, FlipYSwapsRows)
{
  Bitmap b(2, 3, false, 0u);
  for (int y = 0; y < 3; ++y) b.FillRect(Rect(0, y, 2, y + 1), unsigned(y + 1));
  b.FlipY();
  EXPECT_EQ(pixelsOf(b), (std::vector<unsigned>{3, 3, 2, 2, 1, 1}));
}

TEST(Bitmap, DrawRectRunsOnTheEdgeValues)
{
  Bitmap b(4, 4, false, 0u);
  b.DrawRect(Rect(0, 0, 2, 2), 1u);
  const std::set<std::pair<int, int>> set = {{0, 0}, {1, 0}, {0, 2}, {1, 2}, {2, 0}, {2, 1}, {0, 1}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(b.getPixel(x, y).value, set.count({x, y}) ? 1u : 0u) << x << "," << y;
}

// The step rule written out as stated: from each pixel to the neighbour
// (straight or diagonal) with the smaller error, ties to the straight one.
std::vector<Point> referenceLine(Point a, Point b)
{
  const bool xMajor = std::abs(b.y - a.y) < std::abs(b.x - a.x);
  Point start = xMajor ? (a.x <= b.x ? a : b) : (a.y <= b.y ? a : b);
  Point end = (start == a) ? b : a;
  const long dx = end.x - start.x, dy = end.y - start.y;
  const int s = xMajor ? (end.y < start.y ? -1 : 1) : (end.x < start.x ? -1 : 1);
  const Point straight = xMajor ? Point(1, 0) : Point(0, 1);
  const Point diagonal = xMajor ? Point(1, s) : Point(s, 1);
  const long n = std::max(dx, dy);
  std::vector<Point> out;
  Point p = start;
  for (long i = 0; i <= n; ++i) {
    out.push_back(p);
    auto err = [&](Point q) { return std::labs(dx * (q.y - start.y) - dy * (q.x - start.x)); };
    const Point qs = p + straight, qd = p + diagonal;
    p = err(qd) < err(qs) ? qd : qs;
  }
  return out;
}

TEST(Bitmap, DrawLineFollowsTheStepRule)
{
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> coord(-12, 30);
  for (int round = 0; round < 400; ++round) {
    const Point a(coord(rng), coord(rng)), b(coord(rng), coord(rng));
    const Point origin(coord(rng) / 3, coord(rng) / 3);
    Bitmap drawn(16, 12, false, 0u);
    drawn.SetOrigin(origin);
    drawn.SetClipping(Region(Rect(-20, -20, 40, 40)));
    drawn.DrawLine(a, b, 1u);
    Bitmap expected(16, 12, false, 0u);
    for (const Point& p : referenceLine(a, b)) {
      const Point d = p + origin;
      // The device position is tested against the clip region as stored.
      const bool inClip = drawn.GetClipping().PointInRegion(d);
      if (inClip && d.x >= 0 && d.y >= 0 && d.x < 16 && d.y < 12) expected.pixels()[d.y * 16 + d.x] = 1u;
    }
    ASSERT_EQ(pixelsOf(drawn), pixelsOf(expected)) << "from " << a << " to " << b << " origin " << origin;
  }
}

TEST(Bitmap, FarAwayLinesEndQuickly)
{
  Bitmap b(8, 8, false, 0u);
  b.DrawLine(Point(INT_MIN, 3), Point(INT_MAX, 3), 1u);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(b.getPixel(x, 3).value, 1u);
  b.DrawLine(Point(INT_MIN, INT_MIN), Point(INT_MAX, INT_MAX), 2u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b.getPixel(i, i).value, 2u);
  b.DrawRect(Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), 3u);  // its edges lie outside
  EXPECT_EQ(b.getPixel(0, 0).value, 2u);
}

TEST(Bitmap, PixelFromAddressRoundsUp)
{
  Bitmap b(4, 3, false, 0u);
  const unsigned char* base = reinterpret_cast<const unsigned char*>(b.pixels());
  EXPECT_EQ(b.GetPixelFromAddr(base + 5), Point(2, 0));
  EXPECT_EQ(b.GetPixelFromAddr(base + 16), Point(0, 1));
  EXPECT_EQ(b.GetPixelFromAddr(base + 47), Point(0, 3));
}

TEST(Bitmap, Text)
{
  EXPECT_EQ(Bitmap(5, 2, false, false).toString(), "has buffer: yes, size:     x: 5, y: 2, row offset: 20");
  EXPECT_EQ(Bitmap(0, 2, false, false).toString(), "has buffer: no, size:     x: 0, y: 0, row offset: 0");
}

}  // namespace
