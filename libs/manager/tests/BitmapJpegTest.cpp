#include "graphic/Bitmap.h"

#include "BitmapTesting.h"
#include "graphic/HxOFileAdapter.h"
#include "support/LogCapture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <random>
#include <string>
#include <turbojpeg.h>
#include <vector>

namespace {

using bitmaptest::pathIn;
using bitmaptest::pixelsOf;
using bitmaptest::readFile;
using bitmaptest::writeFile;
using hx::Bitmap;
using hx::Point;

// The library's own one-call coder at the quality, subsampling and DCT that
// jpeg_set_defaults chooses (75, 4:2:0, the accurate integer DCT).
std::string turboCompress(const Bitmap& b, int pixelFormat = TJPF_BGRX, int subsampling = TJSAMP_420)
{
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::vector<unsigned char> grey;
  const unsigned char* source = reinterpret_cast<const unsigned char*>(b.pixels());
  int pitch = b.width() * 4;
  if (pixelFormat == TJPF_GRAY) {
    for (int i = 0; i < b.width() * b.height(); ++i) grey.push_back(static_cast<unsigned char>(b.pixels()[i] >> 8));
    source = grey.data();
    pitch = b.width();
  }
  const int rc = tjCompress2(tj, source, b.width(), pitch, b.height(), pixelFormat, &out, &size, subsampling, 75,
                             TJFLAG_ACCURATEDCT);
  std::string bytes = rc == 0 ? std::string(reinterpret_cast<char*>(out), size) : std::string();
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

// The library's own decoder, as blue, green, red, alpha 0 pixels.
std::vector<unsigned> turboDecompress(const std::string& jpeg, int& width, int& height)
{
  tjhandle tj = tjInitDecompress();
  int subsampling = 0, colourspace = 0;
  tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), &width, &height,
                      &subsampling, &colourspace);
  std::vector<unsigned> pixels(std::size_t(width) * height);
  tjDecompress2(tj, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(),
                reinterpret_cast<unsigned char*>(pixels.data()), width, width * 4, height, TJPF_BGRX, 0);
  tjDestroy(tj);
  for (unsigned& p : pixels) p &= 0x00FFFFFFu;
  return pixels;
}

hx::BitmapPtr gradient(int w, int h)
{
  hx::BitmapPtr b(new Bitmap(w, h, false, false));
  bitmaptest::paintGradient(*b);
  return b;
}

TEST(BitmapJpeg, WritesWhatTheLibraryWritesAtItsDefaults)
{
  const hx::BitmapPtr picture = gradient(37, 23);
  const Bitmap& b = *picture;
  ASSERT_EQ(b.SaveJPGFile(pathIn("a.jpg")), hx::NoError);
  const std::string ours = readFile(pathIn("a.jpg"));
  EXPECT_EQ(ours, turboCompress(b));
  QImage q;
  ASSERT_TRUE(q.load(QString::fromStdString(pathIn("a.jpg")), "JPG"));
  EXPECT_EQ(q.size(), QSize(37, 23));
}

TEST(BitmapJpeg, APictureLargerThanTheFirstBufferIsWrittenWholeAndReplacesTheFile)
{
  // Noise codes to far more than a screenshot does: the coded bytes
  // outgrow the writer's first buffer twice.
  hx::BitmapPtr noise(new Bitmap(1280, 1024, false, false));
  std::mt19937 random(11);
  for (int y = 0; y < noise->height(); ++y)
    for (int x = 0; x < noise->width(); ++x) noise->row(y)[x] = unsigned(random()) & 0x00FFFFFFu;
  ASSERT_EQ(noise->SaveJPGFile(pathIn("n.jpg")), hx::NoError);
  const std::string big = readFile(pathIn("n.jpg"));
  EXPECT_GT(big.size(), 2 * hx::HxOFileAdapter::kBufferSize);
  EXPECT_TRUE(big == turboCompress(*noise)) << big.size();
  // A smaller picture saved under the same name leaves only its own bytes.
  const hx::BitmapPtr small = gradient(16, 16);
  ASSERT_EQ(small->SaveJPGFile(pathIn("n.jpg")), hx::NoError);
  EXPECT_EQ(readFile(pathIn("n.jpg")), turboCompress(*small));
}

TEST(BitmapJpeg, ReadsWhatTheLibraryReads)
{
  const hx::BitmapPtr picture = gradient(50, 31);
  Bitmap& b = *picture;
  b.row(4)[9] = 0x00FF0000u;
  writeFile(pathIn("t.jpg"), turboCompress(b, TJPF_BGRX, TJSAMP_444));
  Bitmap back(0, 0, true, false);
  ASSERT_EQ(back.LoadJPGFile(pathIn("t.jpg")), hx::NoError);
  EXPECT_FALSE(back.m_hasAlpha);
  int w = 0, h = 0;
  EXPECT_EQ(pixelsOf(back), turboDecompress(readFile(pathIn("t.jpg")), w, h));
  EXPECT_EQ(back.GetSize(), Point(w, h));
  EXPECT_GT(back.ComputePSNR(b), 30.0f);
}

TEST(BitmapJpeg, GreyscaleIsReadAsRgb)
{
  const hx::BitmapPtr picture = gradient(20, 10);
  const Bitmap& b = *picture;
  writeFile(pathIn("g.jpg"), turboCompress(b, TJPF_GRAY, TJSAMP_GRAY));
  Bitmap back(0, 0, false, false);
  ASSERT_EQ(back.LoadJPGFile(pathIn("g.jpg")), hx::NoError);
  ASSERT_EQ(back.GetSize(), Point(20, 10));
  QImage q;
  ASSERT_TRUE(q.load(QString::fromStdString(pathIn("g.jpg")), "JPG"));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const unsigned p = back.getPixel(x, y).value;
      EXPECT_EQ(p >> 16, p & 0xFF);
      EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF);
      EXPECT_EQ(p & 0xFF, unsigned(qGray(q.pixel(x, y))));
      EXPECT_NEAR(int(p & 0xFF), int((b.getPixel(x, y).value >> 8) & 0xFF), 8);
    }
}

TEST(BitmapJpeg, CmykIsReadAsRgb)
{
  // Adobe's convention: the stored values are 255 minus the inks.
  const int w = 16, h = 8;
  std::vector<JSAMPLE> cmyk;
  std::vector<unsigned> rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned c = unsigned(x * 16), m = unsigned(y * 30), yel = 40, k = unsigned((x + y) * 6);
      for (const unsigned v : {c, m, yel, k}) cmyk.push_back(JSAMPLE(255 - v));
      rgb.push_back(((255 - c) * (255 - k) / 255) << 16 | ((255 - m) * (255 - k) / 255) << 8 |
                    (255 - yel) * (255 - k) / 255);
    }
  {
    std::FILE* f = std::fopen(pathIn("cmyk.jpg").c_str(), "wb");
    ASSERT_TRUE(f);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < h; ++y) {
      JSAMPROW row = cmyk.data() + y * w * 4;
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
  }
  Bitmap back(0, 0, false, false);
  ASSERT_EQ(back.LoadJPGFile(pathIn("cmyk.jpg")), hx::NoError);
  ASSERT_EQ(back.GetSize(), Point(w, h));
  QImage q;
  ASSERT_TRUE(q.load(QString::fromStdString(pathIn("cmyk.jpg")), "JPG"));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned p = back.getPixel(x, y).value;
      const QRgb theirs = q.pixel(x, y);
      EXPECT_NEAR(int(p >> 16), qRed(theirs), 1) << x << "," << y;
      EXPECT_NEAR(int((p >> 8) & 0xFF), qGreen(theirs), 1);
      EXPECT_NEAR(int(p & 0xFF), qBlue(theirs), 1);
      EXPECT_NEAR(int(p >> 16), int(rgb[std::size_t(y * w + x)] >> 16), 6);
    }
}

TEST(BitmapJpeg, TruncatedFilesAreReadErrors)
{
  const hx::BitmapPtr picture = gradient(64, 48);
  const Bitmap& b = *picture;
  ASSERT_EQ(b.SaveJPGFile(pathIn("full.jpg")), hx::NoError);
  const std::string full = readFile(pathIn("full.jpg"));
  norvale::testing::LogCapture log;
  for (std::size_t n = 0; n + 2 < full.size(); n += (n < 700 ? 23 : 211)) {
    writeFile(pathIn("cut.jpg"), full.substr(0, n));
    Bitmap cut(3, 3, false, 0x00ABCDEFu);
    EXPECT_EQ(cut.LoadJPGFile(pathIn("cut.jpg")), hx::hx_CouldNotReadFile) << n;
    // Once the header is read the bitmap has the picture's size.
    EXPECT_TRUE(cut.GetSize() == Point(3, 3) || cut.GetSize() == Point(64, 48)) << n;
  }
  EXPECT_FALSE(log.linesWith("Error during jpg loading, dying").empty());
  // Only the end marker missing: every row is there.
  writeFile(pathIn("cut.jpg"), full.substr(0, full.size() - 2));
  Bitmap almost(0, 0, false, false);
  EXPECT_EQ(almost.LoadJPGFile(pathIn("cut.jpg")), hx::NoError);
}

TEST(BitmapJpeg, DamagedAndForeignFilesDoNotEndTheProcess)
{
  const hx::BitmapPtr picture = gradient(40, 40);
  const Bitmap& b = *picture;
  ASSERT_EQ(b.SaveJPGFile(pathIn("full.jpg")), hx::NoError);
  const std::string full = readFile(pathIn("full.jpg"));
  for (std::size_t at = 2; at < full.size(); at += 37) {
    std::string damaged = full;
    damaged[at] = char(damaged[at] ^ 0x5A);
    writeFile(pathIn("d.jpg"), damaged);
    Bitmap d(0, 0, false, false);
    const hx::ErrorID rc = d.LoadJPGFile(pathIn("d.jpg"));
    EXPECT_TRUE(rc == hx::NoError || rc == hx::hx_CouldNotReadFile || rc == hx::hx_WrongFormat) << at << " " << rc;
  }
  writeFile(pathIn("x.jpg"), "this is not a picture at all");
  Bitmap x(2, 2, false, 0u);
  EXPECT_EQ(x.LoadJPGFile(pathIn("x.jpg")), hx::hx_CouldNotReadFile);
  EXPECT_EQ(x.GetSize(), Point(2, 2));
  EXPECT_EQ(x.LoadJPGFile(pathIn("missing.jpg")), hx::hx_CouldNotOpenFile);
}

TEST(BitmapJpeg, HugeAnnouncedSizesAreRefused)
{
  const hx::BitmapPtr picture = gradient(8, 8);
  const Bitmap& b = *picture;
  ASSERT_EQ(b.SaveJPGFile(pathIn("s.jpg")), hx::NoError);
  std::string bytes = readFile(pathIn("s.jpg"));
  const std::size_t sof = bytes.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // Height and width follow the length and the precision.
  bytes[sof + 5] = bytes[sof + 7] = '\xFF';
  bytes[sof + 6] = bytes[sof + 8] = '\xD0';
  writeFile(pathIn("huge.jpg"), bytes);
  const std::int64_t before = Bitmap::m_allocatedMemory;
  Bitmap huge(1, 1, false, 0x00123456u);
  EXPECT_EQ(huge.LoadJPGFile(pathIn("huge.jpg")), hx::hx_WrongFormat);
  EXPECT_EQ(huge.GetSize(), Point(1, 1));
  EXPECT_EQ(Bitmap::m_allocatedMemory, before + 4);
}

TEST(BitmapJpeg, AnEmptyBitmapIsNoJpeg)
{
  norvale::testing::LogCapture log;
  const Bitmap empty(0, 0, false, false);
  EXPECT_EQ(empty.SaveJPGFile(pathIn("e.jpg")), hx::hx_CouldNotWriteFile);
  EXPECT_EQ(log.linesWith("Error during jpeg writing..").size(), 1u);
}

}  // namespace
