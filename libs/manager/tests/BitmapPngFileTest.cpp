#include "graphic/Bitmap.h"

#include "BitmapTesting.h"
#include "PngTesting.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace {

using bitmaptest::pathIn;
using bitmaptest::pixelsOf;
using bitmaptest::writeFile;
using hx::Bitmap;
using hx::Point;
using pngtest::chunk;
using pngtest::ihdrData;
using pngtest::kSignature;
using pngtest::zlibOf;

QImage loadWithQt(const std::string& path)
{
  QImage q;
  q.load(QString::fromStdString(path), "PNG");
  return q;
}

TEST(BitmapPngFile, TrueColourIsReadExactlyByAnIndependentDecoder)
{
  Bitmap b(61, 17, true, false);
  bitmaptest::paintGradient(b);
  b.row(3)[5] |= 0x80000000u;  // alpha is dropped
  ASSERT_EQ(b.SaveTrueColorPNGFile(pathIn("t.png")), hx::NoError);
  const QImage q = loadWithQt(pathIn("t.png"));
  ASSERT_EQ(q.size(), QSize(61, 17));
  EXPECT_FALSE(q.hasAlphaChannel());
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 61; ++x)
      ASSERT_EQ(q.pixel(x, y) & 0x00FFFFFFu, b.getPixel(x, y).value & 0x00FFFFFFu) << x << "," << y;
  Bitmap back(0, 0, true, false);
  ASSERT_EQ(back.LoadPNGFile(pathIn("t.png")), hx::NoError);
  EXPECT_TRUE(back.m_hasAlpha);  // not changed by the load
  ASSERT_EQ(back.GetSize(), Point(61, 17));
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 61; ++x) ASSERT_EQ(back.getPixel(x, y).value, b.getPixel(x, y).value & 0x00FFFFFFu);
}

TEST(BitmapPngFile, FixedPalette)
{
  EXPECT_EQ(hx::TrueColorFromSingleColor(0x1C).value, 0x0000E000u);
  EXPECT_EQ(hx::TrueColorFromSingleColor(0xFF).value, 0x00E0E0C0u);
  Bitmap b(3, 1, false, false);
  b.row(0)[0] = 0x00FFFFFFu;
  b.row(0)[1] = 0x001F1F3Fu;
  b.row(0)[2] = 0x00A0479Cu;  // red 101, green 010, blue 10: index 0xAA
  ASSERT_EQ(b.SavePalettePNGFile(pathIn("p.png"), false), hx::NoError);
  EXPECT_EQ(b.getPixel(0, 0).value, 0x00FFFFFFu);  // unchanged without quantize
  QImage q = loadWithQt(pathIn("p.png"));
  ASSERT_EQ(q.format(), QImage::Format_Indexed8);
  EXPECT_EQ(q.pixelIndex(0, 0), 255);
  EXPECT_EQ(q.pixelIndex(1, 0), 0);
  EXPECT_EQ(q.pixelIndex(2, 0), 0xAA);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(q.color(i) & 0x00FFFFFFu, hx::TrueColorFromSingleColor(i).value);
  ASSERT_EQ(b.SavePalettePNGFile(pathIn("q.png"), true), hx::NoError);
  EXPECT_EQ(pixelsOf(b), (std::vector<unsigned>{0x00E0E0C0u, 0u, 0x00A04080u}));
  Bitmap back(0, 0, false, false);
  ASSERT_EQ(back.LoadPNGFile(pathIn("q.png")), hx::NoError);
  EXPECT_EQ(pixelsOf(back), pixelsOf(b));
}

TEST(BitmapPngFile, ReadsWhatTheIndependentEncoderWritesUnfiltered)
{
  // Palette images come out of Qt's encoder without row filters.
  QImage indexed(23, 9, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (int i = 0; i < 256; ++i) table.push_back(qRgb(i, 255 - i, (i * 37) & 0xFF));
  indexed.setColorTable(table);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 23; ++x) indexed.setPixel(x, y, uint((x * 11 + y * 29) & 0xFF));
  indexed.setText("Comment", "written by Qt");
  ASSERT_TRUE(indexed.save(QString::fromStdString(pathIn("qt.png")), "PNG"));
  Bitmap b(0, 0, false, false);
  ASSERT_EQ(b.LoadPNGFile(pathIn("qt.png")), hx::NoError);
  ASSERT_EQ(b.GetSize(), Point(23, 9));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 23; ++x) ASSERT_EQ(b.getPixel(x, y).value, indexed.pixel(x, y) & 0x00FFFFFFu);
  // Qt filters the rows of true-colour images, which are not read here.
  QImage rgb(8, 8, QImage::Format_RGB32);
  rgb.fill(qRgb(10, 20, 30));
  ASSERT_TRUE(rgb.save(QString::fromStdString(pathIn("rgb.png")), "PNG"));
  Bitmap c(0, 0, false, false);
  EXPECT_EQ(c.LoadPNGFile(pathIn("rgb.png")), hx::hx_NotSupportedFormat);
}

TEST(BitmapPngFile, RefusedFilesLeaveTheBitmap)
{
  const std::string rgbRow("\x00\x01\x02\x03", 4);
  std::string badCrc = chunk("IDAT", zlibOf(rgbRow));
  badCrc.back() ^= 1;
  const struct {
    std::string stream;
    hx::ErrorID rc;
  } cases[] = {
      {kSignature + chunk("IHDR", ihdrData(1, 1, 8, 2)) + chunk("IEND", ""), hx::hx_WrongFormat},  // no IDAT
      {kSignature + chunk("IDAT", zlibOf(rgbRow)) + chunk("IEND", ""), hx::hx_WrongFormat},        // no IHDR
      {kSignature + chunk("IHDR", ihdrData(1, 1, 8, 2)) + badCrc + chunk("IEND", ""), hx::dl_ContentMismatch},
      {kSignature + chunk("IHDR", ihdrData(0, 5, 8, 2)) + chunk("IDAT", zlibOf("\x00")), hx::hx_WrongFormat},
      {kSignature + chunk("IHDR", ihdrData(0xFFFFFFFFu, 1, 8, 2)) + chunk("IDAT", zlibOf(rgbRow)), hx::hx_WrongFormat},
      {kSignature + chunk("IHDR", ihdrData(60000, 60000, 8, 3)) + chunk("IDAT", zlibOf(rgbRow)), hx::hx_WrongFormat},
      {kSignature.substr(0, 5), hx::hx_WrongFormat},
  };
  for (const auto& c : cases) {
    writeFile(pathIn("bad.png"), c.stream);
    Bitmap b(2, 2, false, 0x00123456u);
    const std::int64_t before = Bitmap::m_allocatedMemory;
    EXPECT_EQ(b.LoadPNGFile(pathIn("bad.png")), c.rc);
    EXPECT_EQ(b.GetSize(), Point(2, 2));
    EXPECT_EQ(b.getPixel(1, 1).value, 0x00123456u);
    EXPECT_EQ(Bitmap::m_allocatedMemory, before);
  }
  Bitmap b(0, 0, false, false);
  EXPECT_EQ(b.LoadPNGFile(pathIn("missing.png")), hx::hx_CouldNotOpenFile);
}

TEST(BitmapPngFile, ARowThatDoesNotDecodeEndsTheLoad)
{
  // Two rows: the first unfiltered, the second with the Up filter.
  const std::string raw = std::string("\x00\x10\x20\x30", 4) + std::string("\x02\x00\x00\x00", 4);
  writeFile(pathIn("f.png"),
            kSignature + chunk("IHDR", ihdrData(1, 2, 8, 2)) + chunk("IDAT", zlibOf(raw)) + chunk("IEND", ""));
  Bitmap b(0, 0, false, false);
  EXPECT_EQ(b.LoadPNGFile(pathIn("f.png")), hx::hx_NotSupportedFormat);
  ASSERT_EQ(b.GetSize(), Point(1, 2));
  EXPECT_EQ(pixelsOf(b), (std::vector<unsigned>{0x102030u, 0u}));
}

}  // namespace
