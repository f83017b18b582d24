#include "graphic/Bitmap.h"

#include "BitmapTesting.h"
#include "OsErrorMap.h"
#include "support/LogCapture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

namespace {

using bitmaptest::pathIn;
using bitmaptest::pixelsOf;
using bitmaptest::readFile;
using bitmaptest::writeFile;
using hx::Bitmap;
using hx::Point;
using hx::Rect;

std::string le16(unsigned v) { return {char(v), char(v >> 8)}; }
std::string le32(std::uint32_t v) { return le16(v) + le16(v >> 16); }

// A BMP file: the 54 header bytes, then the pixel bytes as given.
std::string bmp(std::int32_t width, std::int32_t height, unsigned bits, const std::string& pixels)
{
  return "BM" + le32(54 + std::uint32_t(pixels.size())) + le32(0) + le32(54) + le32(40) + le32(std::uint32_t(width)) +
         le32(std::uint32_t(height)) + le16(1) + le16(bits) + le32(0) + le32(std::uint32_t(pixels.size())) +
         le32(0) + le32(0) + le32(0) + le32(0) + pixels;
}

TEST(BitmapFiles, TwentyFourBitBottomUp)
{
  // Rows of 6 pixel bytes and 2 padding bytes; the last row is the top.
  const std::string pixels("\x01\x02\x03\x04\x05\x06\xEE\xEE"
                           "\x11\x12\x13\x14\x15\x16\xEE\xEE",
                           16);
  writeFile(pathIn("a.bmp"), bmp(2, 2, 24, pixels));
  Bitmap b(0, 0, false, false);
  ASSERT_EQ(b.LoadBMPFile(pathIn("a.bmp"), 1, 1, true), hx::NoError);
  EXPECT_EQ(pixelsOf(b), (std::vector<unsigned>{0x131211u, 0x161514u, 0x030201u, 0x060504u}));
}

TEST(BitmapFiles, ThirtyTwoBitTopDownWithInvertedAlpha)
{
  const std::string pixels("\x01\x02\x03\x00\x04\x05\x06\x40", 8);
  writeFile(pathIn("a.bmp"), bmp(2, -1, 32, pixels));
  Bitmap b(0, 0, false, false);
  ASSERT_EQ(b.LoadBMPFile(pathIn("a.bmp"), 1, 1, false), hx::NoError);
  EXPECT_EQ(pixelsOf(b), (std::vector<unsigned>{0x00030201u, 0x40060504u}));
  ASSERT_EQ(b.LoadBMPFile(pathIn("a.bmp"), 1, 1, true), hx::NoError);
  EXPECT_EQ(pixelsOf(b), (std::vector<unsigned>{0xFF030201u, 0xBF060504u}));
}

TEST(BitmapFiles, AlignmentPadsWithZero)
{
  std::string pixels;
  for (int i = 0; i < 10 * 3; ++i) pixels += le32(0x01000000u + unsigned(i));
  writeFile(pathIn("a.bmp"), bmp(10, -3, 32, pixels));
  Bitmap b(0, 0, false, false);
  ASSERT_EQ(b.LoadBMPFile(pathIn("a.bmp"), 8, 2, false), hx::NoError);
  ASSERT_EQ(b.GetSize(), Point(16, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(b.getPixel(x, y).value, (x < 10 && y < 3) ? 0x01000000u + unsigned(y * 10 + x) : 0u) << x << "," << y;
  // An alignment below 1 counts as 1.
  ASSERT_EQ(b.LoadBMPFile(pathIn("a.bmp"), 0, -3, false), hx::NoError);
  EXPECT_EQ(b.GetSize(), Point(10, 3));
  // Bottom-up files keep their picture at the top when the height is padded.
  writeFile(pathIn("b.bmp"), bmp(1, 2, 32, le32(0x0A) + le32(0x0B)));
  ASSERT_EQ(b.LoadBMPFile(pathIn("b.bmp"), 1, 3, false), hx::NoError);
  EXPECT_EQ(pixelsOf(b), (std::vector<unsigned>{0x0B, 0x0A, 0}));
}

TEST(BitmapFiles, RefusedHeadersLeaveTheBitmap)
{
  const struct {
    std::int32_t w, h;
  } cases[] = {{0, 4}, {-4, 4}, {4, 0}, {INT_MIN, 1}, {1, INT_MIN}, {65536, 65536}, {INT_MAX, 1}, {46341, -46341}};
  for (const auto& c : cases) {
    writeFile(pathIn("bad.bmp"), bmp(c.w, c.h, 32, std::string(64, '\x07')));
    Bitmap b(3, 2, false, 0x00ABCDEFu);
    const std::int64_t before = Bitmap::m_allocatedMemory;
    EXPECT_EQ(b.LoadBMPFile(pathIn("bad.bmp"), 1, 1, false), hx::hx_WrongFormat) << c.w << "x" << c.h;
    EXPECT_EQ(b.GetSize(), Point(3, 2));
    EXPECT_EQ(b.getPixel(2, 1).value, 0x00ABCDEFu);
    EXPECT_EQ(Bitmap::m_allocatedMemory, before);
  }
  // Alignment must not push a size past the limits either.
  writeFile(pathIn("big.bmp"), bmp(INT_MAX - 2, 1, 24, ""));
  Bitmap b(0, 0, false, false);
  EXPECT_EQ(b.LoadBMPFile(pathIn("big.bmp"), 1 << 30, 1, false), hx::hx_WrongFormat);
}

TEST(BitmapFiles, ShortFilesAreReadErrorsWithZeroRows)
{
  // Two of four 24-bit rows and half of the third.
  std::string rows;
  for (int i = 0; i < 2; ++i) rows += std::string("\x10\x20\x30\x10\x20\x30\x00\x00", 8);
  writeFile(pathIn("short.bmp"), bmp(2, 4, 24, rows + std::string("\x40\x50", 2)));
  Bitmap b(9, 9, false, 0x00FFFFFFu);
  EXPECT_EQ(b.LoadBMPFile(pathIn("short.bmp"), 1, 1, false), hx::hx_CouldNotReadFile);
  ASSERT_EQ(b.GetSize(), Point(2, 4));
  EXPECT_EQ(pixelsOf(b), (std::vector<unsigned>{0, 0, 0x5040u, 0, 0x302010u, 0x302010u, 0x302010u, 0x302010u}));
  // 32 bits, top down, one and a half of three rows.
  writeFile(pathIn("short32.bmp"), bmp(2, -3, 32, le32(1) + le32(2) + le32(3)));
  EXPECT_EQ(b.LoadBMPFile(pathIn("short32.bmp"), 1, 1, false), hx::hx_CouldNotReadFile);
  EXPECT_EQ(pixelsOf(b), (std::vector<unsigned>{1, 2, 3, 0, 0, 0}));
  // A header cut short: nothing known, nothing changed.
  writeFile(pathIn("header.bmp"), bmp(2, 2, 24, "").substr(0, 30));
  EXPECT_EQ(b.LoadBMPFile(pathIn("header.bmp"), 1, 1, false), hx::hx_CouldNotReadFile);
  EXPECT_EQ(b.GetSize(), Point(2, 3));
  EXPECT_EQ(b.LoadBMPFile(pathIn("missing.bmp"), 1, 1, false), hx::hx_CouldNotOpenFile);
}

TEST(BitmapFiles, SavedBmpLayout)
{
  Bitmap plain(5, 1, false, 0x00112233u);
  ASSERT_EQ(plain.SaveBMPFile(pathIn("p.bmp")), hx::NoError);
  const std::string p = readFile(pathIn("p.bmp"));
  ASSERT_EQ(p.size(), 70u);
  EXPECT_EQ(p.substr(0, 2), "BM");
  EXPECT_EQ(p.substr(2, 4), le32(70));
  EXPECT_EQ(p.substr(10, 4), le32(54));
  EXPECT_EQ(p.substr(14, 4), le32(40));
  EXPECT_EQ(p.substr(18, 8), le32(5) + le32(std::uint32_t(-1)));
  EXPECT_EQ(p.substr(26, 4), le16(1) + le16(24));
  EXPECT_EQ(p.substr(34, 4), le32(16));
  EXPECT_EQ(p.substr(54, 3), "\x33\x22\x11");
  EXPECT_EQ(p[69], '\0');
  Bitmap alpha(5, 1, true, 0x80112233u);
  ASSERT_EQ(alpha.SaveBMPFile(pathIn("a.bmp")), hx::NoError);
  const std::string a = readFile(pathIn("a.bmp"));
  ASSERT_EQ(a.size(), 74u);
  EXPECT_EQ(a.substr(2, 4), le32(74));
  EXPECT_EQ(a.substr(28, 2), le16(32));
  EXPECT_EQ(a.substr(34, 4), le32(20));
  EXPECT_EQ(a.substr(54, 4), le32(0x80112233u));
}

TEST(BitmapFiles, BmpRoundTripAndAnIndependentReader)
{
  for (const bool alpha : {false, true}) {
    Bitmap b(7, 5, alpha, false);
    bitmaptest::paintGradient(b);
    if (alpha) b.row(2)[3] |= 0x7F000000u;
    ASSERT_EQ(b.SaveBMPFile(pathIn("r.bmp")), hx::NoError);
    Bitmap back(0, 0, false, false);
    ASSERT_EQ(back.LoadBMPFile(pathIn("r.bmp"), 1, 1, false), hx::NoError);
    EXPECT_EQ(pixelsOf(back), pixelsOf(b));
    if (alpha) continue;
    QImage q;
    ASSERT_TRUE(q.load(QString::fromStdString(pathIn("r.bmp")), "BMP"));
    ASSERT_EQ(q.size(), QSize(7, 5));
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) EXPECT_EQ(q.pixel(x, y) & 0x00FFFFFFu, b.getPixel(x, y).value) << x << "," << y;
  }
}

TEST(BitmapFiles, UnwritableFiles)
{
  Bitmap b(3, 3, false, 0u);
  EXPECT_EQ(b.SaveBMPFile(pathIn("no/such/folder.bmp")), hx::hx_CouldNotWriteFile);
  EXPECT_EQ(b.SaveJPGFile(pathIn("no/such/folder.jpg")), hx::hx_CouldNotWriteFile);
  // The PNG savers report the system's error.
  EXPECT_EQ(b.SaveTrueColorPNGFile(pathIn("no/such/folder.png")), hx::getTiremErrorId(ENOENT));
  // A device that takes no data: every saver notices.
  Bitmap big(300, 300, false, false);
  bitmaptest::paintGradient(big);
  EXPECT_EQ(big.SaveBMPFile("/dev/full"), hx::hx_CouldNotWriteFile);
  EXPECT_EQ(big.SaveJPGFile("/dev/full"), hx::hx_CouldNotWriteFile);
  EXPECT_EQ(big.SaveTrueColorPNGFile("/dev/full"), hx::hx_CouldNotWriteFile);
  EXPECT_EQ(big.SavePalettePNGFile("/dev/full", false), hx::hx_CouldNotWriteFile);
}

TEST(BitmapFiles, LoaderByEnding)
{
  Bitmap picture(4, 2, false, false);
  bitmaptest::paintGradient(picture);
  ASSERT_EQ(picture.SaveJPGFile(pathIn("p.Jpeg")), hx::NoError);
  ASSERT_EQ(picture.SaveBMPFile(pathIn("p.gif")), hx::NoError);
  ASSERT_EQ(picture.SaveBMPFile(pathIn("noending")), hx::NoError);
  ASSERT_EQ(picture.SaveTrueColorPNGFile(pathIn("p.PNG")), hx::NoError);
  norvale::testing::LogCapture log;
  Bitmap b(0, 0, true, false);
  EXPECT_EQ(b.LoadFile(pathIn("p.Jpeg"), 1, 1, false), hx::NoError);
  EXPECT_FALSE(b.m_hasAlpha);  // a JPEG picture has none
  EXPECT_EQ(b.GetSize(), Point(4, 2));
  EXPECT_TRUE(log.linesWith("unknown, trying BMP").empty());
  EXPECT_EQ(b.LoadFile(pathIn("p.gif"), 1, 1, false), hx::NoError);
  EXPECT_EQ(pixelsOf(b), pixelsOf(picture));
  EXPECT_EQ(log.linesWith("File format GIF unknown, trying BMP... ").size(), 1u);
  EXPECT_EQ(b.LoadFile(pathIn("noending"), 1, 1, false), hx::NoError);
  EXPECT_EQ(log.linesWith("File format  unknown, trying BMP... ").size(), 1u);
  b.Init(1, 1);
  EXPECT_EQ(b.LoadFile(pathIn("p.PNG"), 1, 1, false), hx::NoError);
  EXPECT_EQ(pixelsOf(b), pixelsOf(picture));
}

TEST(BitmapFiles, FileConstructors)
{
  Bitmap picture(4, 3, false, false);
  bitmaptest::paintGradient(picture);
  ASSERT_EQ(picture.SaveBMPFile(pathIn("pic.bmp")), hx::NoError);
  Bitmap mask(3, 2, false, 0x00400000u);  // red 0x40 becomes the alpha byte
  ASSERT_EQ(mask.SaveBMPFile(pathIn("mask.bmp")), hx::NoError);

  const Bitmap single(pathIn("pic.bmp"), 1, 1, false);
  EXPECT_FALSE(single.m_hasAlpha);
  EXPECT_EQ(pixelsOf(single), pixelsOf(picture));

  const Bitmap masked(pathIn("pic.bmp"), pathIn("mask.bmp"), 1, 1, false);
  EXPECT_TRUE(masked.m_hasAlpha);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(masked.getPixel(x, y).value, picture.getPixel(x, y).value | ((x < 3 && y < 2) ? 0x40000000u : 0u));
  const Bitmap inverted(pathIn("pic.bmp"), pathIn("mask.bmp"), 1, 1, true);
  EXPECT_EQ(inverted.getPixel(0, 0).value >> 24, 0xBFu);
  EXPECT_EQ(inverted.getPixel(3, 2).value >> 24, 0xFFu);  // inverted without a mask value too
  const Bitmap noMask(pathIn("pic.bmp"), pathIn("missing.bmp"), 1, 1, true);
  EXPECT_EQ(noMask.getPixel(1, 1).value >> 24, 0xFFu);

  // A file that cannot be read leaves an empty bitmap with one clip entry.
  const Bitmap missing(pathIn("missing.bmp"), 1, 1, false);
  EXPECT_TRUE(missing.isEmpty());
  EXPECT_EQ(missing.GetClipping().NumRects(), 0);
  EXPECT_EQ(missing.GetOrigin(), Point(0, 0));
  const Bitmap none("", pathIn("mask.bmp"), 1, 1, false);
  EXPECT_TRUE(none.isEmpty());
}

}  // namespace
