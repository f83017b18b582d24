#include "graphic/Bitmap.h"

#include "BitmapTesting.h"
#include "mem/MemoryAtomList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using bitmaptest::pixelsOf;
using hx::Bitmap;
using hx::Point;
using hx::Rect;
using hx::Region;
using hx::mem::MemoryAtomList;

// A bitmap whose pixel (x, y) is base + x + 16 y.
void numbered(Bitmap& b, unsigned base)
{
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) b.row(y)[x] = base + unsigned(x) + 16u * unsigned(y);
}

TEST(BitmapBlit, CopiesASourceWithoutAlpha)
{
  Bitmap src(6, 5, false, false);
  numbered(src, 0x00100000u);
  Bitmap dst(8, 8, false, 0u);
  dst.BitBlt(Point(1, 2), src, Region(Rect(2, 1, 5, 3)), false);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
      const unsigned expected = inside ? src.getPixel(x - 1 + 2, y - 2 + 1).value : 0u;
      EXPECT_EQ(dst.getPixel(x, y).value, expected) << x << "," << y;
    }
}

TEST(BitmapBlit, BlendsASourceWithAlphaInBothSenses)
{
  Bitmap src(3, 1, true, false);
  src.row(0)[0] = 0x00FF8040u;  // alpha 0
  src.row(0)[1] = 0xFF112233u;  // alpha 255
  src.row(0)[2] = 0x80C8C8C8u;  // alpha 128
  const struct {
    bool flag;
    unsigned out[3];
  } cases[] = {
      // false: the alpha byte is a transparency.
      {false, {0x00FE7F3Fu, 0x00636363u, 0x00959595u}},
      // true: the alpha byte is an opacity.
      {true, {0x00636363u, 0x00102132u, 0x00959595u}},
  };
  for (const auto& c : cases) {
    Bitmap dst(3, 1, false, 0x00646464u);
    dst.BitBlt(Point(0, 0), src, Region(Rect(0, 0, 3, 1)), c.flag);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.getPixel(x, 0).value, c.out[x]) << c.flag << " at " << x;
  }
}

TEST(BitmapBlit, RegionBlitIsClippedInDevicePositions)
{
  Bitmap src(20, 20, false, 0x00ABCDEFu);
  Bitmap dst(20, 20, false, 0u);
  dst.SetOrigin(Point(5, 5));
  dst.SetClipping(Region(Rect(0, 0, 10, 10)));
  dst.BitBlt(Point(0, 0), src, Region(Rect(0, 0, 20, 20)), false);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      EXPECT_EQ(dst.getPixel(x, y).value, (x >= 5 && x < 10 && y >= 5 && y < 10) ? 0x00ABCDEFu : 0u) << x << "," << y;
}

TEST(BitmapBlit, ByteLaneMovesOneByte)
{
  Bitmap dst(2, 1, false, 0x00112233u);
  Bitmap mask(2, 1, false, 0x00AB0000u);
  dst.BitBlt(Point(0, 0), mask, Region(Rect(0, 0, 1, 1)), 24, 16);
  EXPECT_EQ(dst.getPixel(0, 0).value, 0xAB112233u);
  EXPECT_EQ(dst.getPixel(1, 0).value, 0x00112233u);
  dst.BitBlt(Point(0, 0), mask, Region(Rect(0, 0, 2, 1)), 8, 16);  // downward: refused
  EXPECT_EQ(dst.getPixel(1, 0).value, 0x00112233u);
  dst.BitBlt(Point(0, 0), mask, Region(Rect(0, 0, 2, 1)), 16, 16);
  EXPECT_EQ(dst.getPixel(1, 0).value, 0x00AB2233u);
}

TEST(BitmapBlit, ByteLaneClipsTheSourceRegion)
{
  // The clip is applied to the region before it is moved.
  Bitmap dst(6, 1, false, 0u);
  dst.SetClipping(Region(Rect(2, 0, 4, 1)));
  Bitmap src(6, 1, false, 0x00FF0000u);
  dst.BitBlt(Point(0, 0), src, Region(Rect(1, 0, 6, 1)), 24, 16);
  EXPECT_EQ(pixelsOf(dst), (std::vector<unsigned>{0, 0xFF000000u, 0xFF000000u, 0, 0, 0}));
}

TEST(BitmapBlit, AlphaBlitUsesTheSourceTransparency)
{
  Bitmap dst(3, 2, true, 0x7F112233u);
  Bitmap src(2, 1, true, false);
  src.row(0)[0] = 0xFF445566u;
  src.row(0)[1] = 0x00C8C8C8u;
  dst.SetOrigin(Point(9, 9));  // not used
  dst.BitBltAlpha(Point(1, 1), src, Rect(0, 0, 5, 5));
  EXPECT_EQ(dst.getPixel(0, 1).value, 0x7F112233u);
  EXPECT_EQ(dst.getPixel(1, 1).value, 0x00102132u);  // alpha 255 keeps the colour, clears alpha
  EXPECT_EQ(dst.getPixel(2, 1).value, 0x00C7C7C7u);  // alpha 0 gives 200 x 255 / 256
}

TEST(BitmapBlit, CopyTakesAlphaBytesAndTheOrigin)
{
  Bitmap src(4, 4, true, false);
  numbered(src, 0xEE000000u);
  Bitmap dst(4, 4, false, 0u);
  dst.SetOrigin(Point(-1, 1));
  dst.SetClipping(Region(Rect(0, 0, 1, 1)));  // not used
  dst.BitBltCopy(Point(0, 0), src, Rect(0, 0, 4, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(dst.getPixel(x, y).value, (x < 3 && y >= 1) ? src.getPixel(x + 1, y - 1).value : 0u);
}

TEST(BitmapBlit, CopyWithinOneBitmapOverlapping)
{
  for (const Point shift : {Point(1, 1), Point(-1, -1), Point(2, 0), Point(0, -2)}) {
    Bitmap b(6, 6, false, false);
    numbered(b, 0);
    const Bitmap before(6, 6, b);
    b.BitBltCopy(shift, b, Rect(0, 0, 6, 6));
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) {
        const int sx = x - shift.x, sy = y - shift.y;
        const bool moved = sx >= 0 && sy >= 0 && sx < 6 && sy < 6;
        EXPECT_EQ(b.getPixel(x, y).value, moved ? before.getPixel(sx, sy).value : before.getPixel(x, y).value);
      }
  }
}

TEST(BitmapBlit, CopyRegionExUsesDevicePositions)
{
  Bitmap src(5, 5, false, false);
  numbered(src, 0x100u);
  Bitmap dst(5, 5, false, 0u);
  dst.SetOrigin(Point(3, 3));
  Region region(Rect(0, 0, 2, 2));
  region.AssignUnion(Region(Rect(3, 3, 5, 5)));
  dst.BitBltCopyRegionEx(Point(1, 0), src, region);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const int sx = x - 1, sy = y;
      const bool in = sx >= 0 && ((sx < 2 && sy < 2) || (sx >= 3 && sy >= 3));
      EXPECT_EQ(dst.getPixel(x, y).value, in ? src.getPixel(sx, sy).value : 0u) << x << "," << y;
    }
}

TEST(BitmapBlit, CopyConstructorTakesClipAndAlpha)
{
  Bitmap src(4, 3, false, false);
  numbered(src, 0x00AA0000u);
  src.SetClipping(Region(Rect(1, 0, 3, 3)));
  const Bitmap copy(4, 3, src);
  EXPECT_FALSE(copy.m_hasAlpha);
  EXPECT_EQ(copy.GetClipping().GetRgnBox(), Rect(1, 0, 3, 3));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(copy.getPixel(x, y).value, (x == 1 || x == 2) ? src.getPixel(x, y).value : 0u);
  const Bitmap smaller(2, 2, Bitmap(6, 6, true, 0x80102030u));
  EXPECT_TRUE(smaller.m_hasAlpha);
  EXPECT_EQ(smaller.getPixel(1, 1).value, 0x00070F17u);  // blended over zero pixels
}

TEST(BitmapBlit, BufferFormsRoundTrip)
{
  Bitmap src(5, 4, true, false);
  numbered(src, 0xA0B0C000u);
  MemoryAtomList buffer;
  src.BitBlt(buffer, Rect(1, 1, 4, 3));
  ASSERT_EQ(buffer.size(), 24u);  // two rows of 12 bytes
  std::string bytes;
  buffer.peek(bytes);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x11);  // blue of pixel (1, 1) first
  EXPECT_EQ(static_cast<unsigned char>(bytes[3]), 0xA0);
  buffer.push_back("tail", 4);
  Bitmap dst(5, 4, true, 0u);
  dst.BitBlt(Rect(1, 1, 4, 3), buffer);
  EXPECT_EQ(buffer.size(), 4u);  // exactly 24 bytes taken
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(dst.getPixel(x, y).value, (x >= 1 && x < 4 && y >= 1 && y < 3) ? src.getPixel(x, y).value : 0u);
}

TEST(BitmapBlit, BufferFormsKeepTheBufferInStepOutsideTheBitmap)
{
  Bitmap src(3, 3, true, false);
  numbered(src, 0x01000000u);
  MemoryAtomList buffer;
  src.BitBlt(buffer, Rect(-1, 2, 2, 4));  // 3 x 2 pixels, four of them outside
  ASSERT_EQ(buffer.size(), 24u);
  std::string bytes;
  buffer.peek(bytes);
  EXPECT_EQ(bytes.substr(0, 4), std::string(4, '\0'));
  EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 0x20);  // pixel (0, 2)
  EXPECT_EQ(bytes.substr(12), std::string(12, '\0'));
  buffer.push_back("tail", 4);
  Bitmap dst(3, 3, true, 0u);
  dst.BitBlt(Rect(-1, 2, 2, 4), buffer);
  EXPECT_EQ(buffer.size(), 4u);
  EXPECT_EQ(dst.getPixel(0, 2).value, src.getPixel(0, 2).value);
  EXPECT_EQ(dst.getPixel(1, 2).value, src.getPixel(1, 2).value);
  EXPECT_EQ(dst.getPixel(2, 2).value, 0u);
  // A rectangle far beyond the bitmap takes only what the buffer holds.
  dst.BitBlt(Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), buffer);
  EXPECT_EQ(buffer.size(), 0u);
  // A buffer that ends early leaves the remaining pixels.
  MemoryAtomList shortBuffer("\x01\x02\x03\x04\x05\x06", 6);
  Bitmap part(2, 1, true, 0x99999999u);
  part.BitBlt(Rect(0, 0, 2, 1), shortBuffer);
  EXPECT_EQ(part.getPixel(0, 0).value, 0x04030201u);
  EXPECT_EQ(part.getPixel(1, 0).value, 0x99990605u);
  MemoryAtomList none;
  part.BitBlt(none, Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));  // would not fit any buffer
  EXPECT_EQ(none.size(), 0u);
}

TEST(BitmapBlit, ExtractAlphaFromTheGreenDifference)
{
  const struct {
    unsigned dst, src, out;
  } cases[] = {
      {0x0000FF00u, 0x00000000u, 0xFF000000u},
      {0x00338833u, 0x00128834u, 0x00128834u},
      {0x00008000u, 0x00400000u, 0x80800000u},  // red 0x40 x 255 / 127 = 128
      // D = (0x01 - 0xFF) mod 256 = 2, E = 253: each channel 255 x 255 / 253 = 257, low byte 1.
      {0x00000100u, 0x00FFFFFFu, 0x02010101u},
  };
  for (const auto& c : cases) {
    Bitmap dst(1, 1, false, false);
    dst.row(0)[0] = c.dst;
    Bitmap src(1, 1, false, c.src);
    dst.ExtractAlpha(Point(0, 0), src, Region(Rect(0, 0, 1, 1)));
    EXPECT_EQ(dst.getPixel(0, 0).value, c.out) << std::hex << c.dst << " " << c.src;
  }
}

TEST(BitmapBlit, AddAlphaChannelTurnsARangeIntoShadedBlack)
{
  Bitmap b(4, 1, false, false);
  b.row(0)[0] = 0x00101010u;
  b.row(0)[1] = 0x00101011u;
  b.row(0)[2] = 0x00202020u;
  b.row(0)[3] = 0x000F1010u;
  Bitmap c(4, 1, false, false);
  std::copy(b.pixels(), b.pixels() + 4, c.pixels());
  b.AddAlphaChannel(Region(Rect(0, 0, 4, 1)), 0x00101010u, 0x00101010u);
  EXPECT_EQ(pixelsOf(b), (std::vector<unsigned>{0xFF000000u, 0x00101011u, 0x00202020u, 0x000F1010u}));
  EXPECT_TRUE(b.m_hasAlpha);
  c.AddAlphaChannel(Region(Rect(0, 0, 4, 1)), 0x00101010u, 0x00FFFFFFu);
  // d = channel sum above low's: 1 and 48.
  EXPECT_EQ(pixelsOf(c), (std::vector<unsigned>{0xFF000000u, 0xFE000000u, 0xCF000000u, 0x000F1010u}));
}

TEST(BitmapBlit, CopyDeltaMarksEqualPixelsTransparent)
{
  Bitmap src(3, 2, false, false);
  numbered(src, 0x00010000u);
  Bitmap dst(3, 2, false, false);
  std::copy(src.pixels(), src.pixels() + 6, dst.pixels());
  dst.row(1)[2] = 0x55000000u | src.row(1)[2];  // differs only in alpha: counts as equal
  dst.row(0)[1] = 0u;
  dst.CopyDelta(Point(0, 0), Rect(0, 0, 3, 2), src);
  EXPECT_EQ(pixelsOf(dst), (std::vector<unsigned>{0xFF000000u, src.row(0)[1], 0xFF000000u, 0xFF000000u, 0xFF000000u,
                                                  0xFF000000u}));
}

TEST(BitmapBlit, MainColorSamplesTheRegion)
{
  Bitmap b(10, 10, false, 0x00336699u);
  auto [count, colour] = b.GetMainColor(Region(Rect(0, 0, 10, 10)));
  EXPECT_EQ(count, 25u);  // 100 pixels at step 4
  EXPECT_EQ(colour.value, 0x00336699u);
  // Samples 0, 4, 8: columns 0, 4, 8 of row 0, then row 1 from 2...
  Bitmap stripes(20, 20, true, 0xFF000001u);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; x += 2) stripes.row(y)[x] = 0x00000002u;
  std::tie(count, colour) = stripes.GetMainColor(Region(Rect(0, 0, 20, 20)));
  EXPECT_EQ(count, 100u);  // every sample lands on an even column
  EXPECT_EQ(colour.value, 2u);
  // Equal counts: the smaller colour wins; alpha is cleared before counting.
  Bitmap halves(8, 1, true, 0x00000009u);
  halves.FillRect(Rect(4, 0, 8, 1), 0xFF000003u);
  std::tie(count, colour) = halves.GetMainColor(Region(Rect(0, 0, 8, 1)));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(colour.value, 3u);
  std::tie(count, colour) = halves.GetMainColor(Region());
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(colour.value, 0u);
}

TEST(BitmapBlit, MainColorFollowsClipAndOrigin)
{
  Bitmap b(10, 10, false, 0x00000001u);
  b.FillRect(Rect(6, 6, 10, 10), 0x00000002u);
  b.SetOrigin(Point(6, 6));
  b.SetClipping(Region(Rect(0, 0, 2, 2)));
  auto [count, colour] = b.GetMainColor(Region(Rect(-50, -50, 50, 50)));
  EXPECT_EQ(count, 1u);  // 4 pixels, one sample
  EXPECT_EQ(colour.value, 2u);
  b.SetClipping(Region());
  std::tie(count, colour) = b.GetMainColor(Region(Rect(-50, -50, 50, 50)));
  EXPECT_EQ(colour.value, 2u);  // the whole bitmap seen from the origin: only 16 pixels inside
  EXPECT_EQ(count, 4u);
}

TEST(BitmapBlit, EqualCountsDifferingBytes)
{
  Bitmap a(2, 1, true, 0x00102030u);
  Bitmap b(2, 1, true, 0x00102030u);
  Point first(-1, -1);
  unsigned count = 99;
  EXPECT_TRUE(a.Equal(b, first, &count));
  EXPECT_EQ(count, 0u);
  b.row(0)[0] = 0x01102030u;
  EXPECT_FALSE(a.Equal(b, first, &count));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(first, Point(1, 0));  // the alpha byte's address rounds up to the next pixel
  b.row(0)[1] = 0x00112131u;
  EXPECT_FALSE(a.Equal(b, first, nullptr));
  first = Point(-1, -1);
  count = 99;
  EXPECT_FALSE(a.Equal(Bitmap(1, 2, true, 0x00102030u), first, &count));
  EXPECT_EQ(first, Point(-1, -1));
  EXPECT_EQ(count, 99u);
}

TEST(BitmapBlit, PeakSignalToNoiseRatio)
{
  Bitmap a(4, 4, false, 0x00808080u);
  const Bitmap same(4, 4, false, 0x00808080u);
  EXPECT_EQ(a.ComputePSNR(same), 0.0f);
  Bitmap b(4, 4, false, 0x00808080u);
  b.row(0)[0] = 0x0080808Fu;  // blue differs by 15 in one of 16 pixels: MSE 225 / 16
  EXPECT_NEAR(a.ComputePSNR(b), 10.0 * std::log10(65025.0 / (225.0 / 16)), 1e-4);
  b.row(0)[0] = 0x0081808Fu;  // red by 1 too: the mean over the two channels that differ
  const double red = 10.0 * std::log10(65025.0 * 16);
  const double blue = 10.0 * std::log10(65025.0 / (225.0 / 16));
  EXPECT_NEAR(a.ComputePSNR(b), (red + blue) / 2, 1e-4);
  EXPECT_TRUE(std::isnan(Bitmap(0, 0, false, 0u).ComputePSNR(Bitmap(0, 0, false, 0u))));
  EXPECT_TRUE(std::isnan(a.ComputePSNR(Bitmap(2, 2, false, 0u))));
}

TEST(BitmapBlit, DeltaBoundingRect)
{
  Bitmap a(8, 8, false, 0u);
  Bitmap b(8, 8, false, 0u);
  EXPECT_EQ(a.GetDeltaBoundingRect(b), Rect(8, 8, 0, 0));
  b.row(4)[3] = 1u;
  EXPECT_EQ(a.GetDeltaBoundingRect(b), Rect(3, 4, 4, 5));
  b.row(1)[6] = 0xFF000000u;
  EXPECT_EQ(a.GetDeltaBoundingRect(b), Rect(3, 1, 7, 5));
  EXPECT_EQ(a.GetDeltaBoundingRect(Bitmap(9, 2, false, 0u)), Rect(0, 0, 9, 8));
}

TEST(BitmapBlit, UncheckedRectangleCopy)
{
  std::vector<unsigned> src(4 * 3), dst(5 * 3, 0u);
  for (unsigned i = 0; i < src.size(); ++i) src[i] = i + 1;
  hx::CopyRectUnchecked(dst.data(), src.data(), 5, 4, Rect(1, 1, 3, 3));
  EXPECT_EQ(dst, (std::vector<unsigned>{0, 0, 0, 0, 0, 0, 6, 7, 0, 0, 0, 10, 11, 0, 0}));
}

}  // namespace
