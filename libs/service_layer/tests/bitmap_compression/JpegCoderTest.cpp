#include "bitmap_compression/JpegCoder.h"

#include "LayeredTesting.h"
#include "LogCapture.h"
#include "bitmap_compression/JpegDecoderEx.h"
#include "bitmap_compression/PixelMask.h"
#include "graphic/BitArray.h"
#include "graphic/Region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <turbojpeg.h>

namespace {

using namespace bmp_testing;
using Coder = LayeredBitmapEx::JpegCoder;
using Bytes = std::vector<unsigned char>;

// The abbreviated strip a one-rectangle DCT section carries.
Bytes stripOf(const LayeredBitmapEx& bitmap, const hx::Rect& rect)
{
  hx::mem::MemoryAtomList map, payload;
  bitmap.serializeDctLayer(map, payload, hx::Region(rect), nullptr, false, nullptr, nullptr);
  return bytesOf(payload);
}

struct FreshError {
  jpeg_error_mgr pub;
  std::jmp_buf exit;
};

// A decompressor of its own, with no tables given beforehand and silent;
// an error jumps back to `error.exit`, which its user sets.
struct FreshDecompressor {
  jpeg_decompress_struct info{};
  FreshError error{};
  FreshDecompressor()
  {
    info.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = [](j_common_ptr common) { std::longjmp(reinterpret_cast<FreshError*>(common->err)->exit, 1); };
    error.pub.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&info);
  }
  ~FreshDecompressor() { jpeg_destroy_decompress(&info); }
  FreshDecompressor(const FreshDecompressor&) = delete;
  FreshDecompressor& operator=(const FreshDecompressor&) = delete;
};

// Whether a decompressor of its own, with no tables given beforehand,
// reads the datastream's coefficients.
bool freshDecoderReads(const Bytes& bytes)
{
  FreshDecompressor fresh;
  jpeg_decompress_struct& info = fresh.info;
  if (setjmp(fresh.error.exit) != 0) return false;
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  const bool read = jpeg_read_coefficients(&info) != nullptr;
  jpeg_finish_decompress(&info);
  return read;
}

// The pixels (red, green, blue) a decompressor of its own makes of a JPEG
// image, with libjpeg's default decoding; false when it fails or warns.
bool freshDecoderPixels(const Bytes& bytes, std::vector<unsigned char>& rgb)
{
  FreshDecompressor fresh;
  jpeg_decompress_struct& info = fresh.info;
  if (setjmp(fresh.error.exit) != 0) return false;
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  rgb.assign(static_cast<std::size_t>(info.output_width) * info.output_height * 3, 0);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rgb.data() + static_cast<std::size_t>(info.output_scanline) * info.output_width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  const bool clean = info.err->num_warnings == 0;
  return clean;
}

int channelDistance(std::uint32_t a, std::uint32_t b)
{
  int worst = 0;
  for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int((a >> 8 * c) & 0xff) - int((b >> 8 * c) & 0xff)));
  return worst;
}

TEST(JpegCoder, AbbreviatedStripsNeedTheSharedTables)
{
  LayeredBitmapEx bitmap(hx::Point(2, 1));
  bitmap.SetTile(hx::Point(0, 0), DCT_LAYER, coefficients(3));
  bitmap.SetTile(hx::Point(1, 0), DCT_LAYER, coefficients(8));
  const Bytes strip = stripOf(bitmap, hx::Rect(0, 0, 2, 1));
  ASSERT_FALSE(strip.empty());
  EXPECT_FALSE(freshDecoderReads(strip));

  tjhandle turbo = tjInitDecompress();
  std::vector<unsigned char> pixels(32 * 16 * 3);
  EXPECT_NE(tjDecompress2(turbo, strip.data(), static_cast<unsigned long>(strip.size()), pixels.data(), 32, 0, 16,
                          TJPF_RGB, 0),
            0);
  tjDestroy(turbo);

  hx::mem::MemoryAtomList map, payload;
  bitmap.serializeDctLayer(map, payload, hx::Region(hx::Rect(0, 0, 2, 1)), nullptr, false, nullptr, nullptr);
  LayeredBitmapEx receiver;
  hx::BitArray changed;
  receiver.deserializeDctLayer(hx::Region(hx::Rect(0, 0, 2, 1)), false, map, payload, changed);
  EXPECT_TRUE(receiver.equals(bitmap, DCT_LAYER, REFERENCE_LAYER));
}

TEST(JpegCoder, FlatTileSurvivesTheRoundTripWithinTheLossOfQuality40)
{
  LayeredBitmapEx bitmap(hx::Point(1, 1));
  const std::uint32_t colour = 0x00336699u;
  bitmap.SetTile(hx::Point(0, 0), TRUECOLOR_LAYER, flat(colour));
  EXPECT_EQ(bitmap.TranscodeTrueColor2Jpeg(hx::Rect(0, 0, 1, 1)), 1);
  ASSERT_NE(bitmap.getTile(0, 0, DCT_LAYER), nullptr);
  bitmap.SetTile(hx::Point(0, 0), TRUECOLOR_LAYER, flat(0));
  EXPECT_EQ(bitmap.TranscodeJpeg2TrueColor(hx::Rect(0, 0, 1, 1)), 1);
  const auto* back = static_cast<const TrueColorTile*>(bitmap.getTile(0, 0, TRUECOLOR_LAYER));
  ASSERT_NE(back, nullptr);
  for (int i = 0; i < 256; ++i) ASSERT_LE(channelDistance(back->pixels()[i], colour), 6) << i;

  LayeredBitmapEx empty(hx::Point(1, 1));
  EXPECT_EQ(empty.TranscodeJpeg2TrueColor(hx::Rect(0, 0, 1, 1)), 0);
  EXPECT_EQ(empty.TranscodeTrueColor2Jpeg(hx::Rect(0, 0, 1, 1)), 0);
}

TEST(JpegCoder, TranscodingStripsOf512And1KeepEveryTileInItsPlace)
{
  // Flat tiles of colours of their own, both ways through strips of 512 and 1.
  const auto colourOf = [](int x) { return static_cast<std::uint32_t>(0x00204060u + (x % 7) * 0x00180c06u + (x / 7) * 0x00010203u); };
  LayeredBitmapEx wide(hx::Point(513, 1));
  for (int x = 0; x < 513; ++x) wide.SetTile(hx::Point(x, 0), TRUECOLOR_LAYER, flat(colourOf(x)));
  EXPECT_EQ(wide.TranscodeTrueColor2Jpeg(hx::Rect(0, 0, 513, 1)), 1);
  wide.Delete(TRUECOLOR_LAYER);
  EXPECT_EQ(wide.TranscodeJpeg2TrueColor(hx::Rect(0, 0, 513, 1)), 1);
  for (int x = 0; x < 513; ++x) {
    const auto* got = static_cast<const TrueColorTile*>(wide.getTile(x, 0, TRUECOLOR_LAYER));
    ASSERT_NE(got, nullptr) << x;
    // The centre, away from the seams the chroma upsampling blends.
    EXPECT_LE(channelDistance(got->pixel(8, 8), colourOf(x)), 8) << x;
  }
}

TEST(JpegCoder, WebImageOfOneTileDecodesWithDjpeg)
{
  LayeredBitmapEx bitmap(hx::Point(3, 2));
  bitmap.SetTile(hx::Point(0, 0), TRUECOLOR_LAYER, flat(0x00c02040u));
  bitmap.TranscodeTrueColor2Jpeg(hx::Rect(0, 0, 1, 1));
  bitmap.Delete(TRUECOLOR_LAYER);
  hx::mem::MemoryAtomList head, body;
  EXPECT_EQ(bitmap.serializeDctLayer(true, body, hx::Rect(0, 0, 3, 2), nullptr), 1u);
  bitmap.serialize_web_format(head, body, DCT_LAYER, hx::Rect(0, 0, 3, 2), nullptr);
  EXPECT_TRUE(head.empty());
  const Bytes all = bytesOf(body);
  const Bytes jpeg(all.begin(), all.begin() + all.size() / 2);
  ASSERT_EQ(Bytes(all.begin() + all.size() / 2, all.end()), jpeg);

  const std::string dir = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
  const std::string in = dir + "/web.jpg", out = dir + "/web.ppm";
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  ASSERT_EQ(std::system(("djpeg -pnm -outfile '" + out + "' '" + in + "'").c_str()), 0);
  std::ifstream ppm(out, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, max = 0;
  ppm >> magic >> width >> height >> max;
  ppm.get();
  ASSERT_EQ(magic, "P6");
  ASSERT_EQ(width, 48);
  ASSERT_EQ(height, 32);
  std::vector<unsigned char> rgb(48 * 32 * 3);
  ppm.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) {
      const unsigned char* p = &rgb[3 * (y * 48 + x)];
      const std::uint32_t got = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
      // The tile's colour top left (its edge blurs into the grey through
      // the chroma upsampling), mid-grey well away from it.
      if (x < 12 && y < 12) EXPECT_LE(channelDistance(got, 0x00c02040u), 24) << x << "," << y;
      if (x >= 20 || y >= 20) EXPECT_LE(channelDistance(got, 0x00808080u), 3) << x << "," << y;
    }

  LayeredBitmapEx none(hx::Point(1, 1));
  hx::mem::MemoryAtomList nothing;
  EXPECT_EQ(none.serializeDctLayer(true, nothing, hx::Rect(0, 0, 1, 1), nullptr), 0u);
  EXPECT_TRUE(nothing.empty());
}

// DCT tiles become the pixels that a decoder of their own JPEG image gives,
// with coefficients on both sides of the values that the Huffman codes
// reach (AC ±1023, DC differences ±2047 per component in scan order). A
// strip whose image is not decodable without complaint leaves its tiles.
struct CoefficientCase {
  const char* name;
  // (tile, block, coefficient, value); blocks 0–3 luminance, 4 and 5 chroma.
  std::vector<std::array<int, 4>> values;
  bool codable;
};

class DctPixels : public ::testing::TestWithParam<CoefficientCase> {};

TEST_P(DctPixels, AreThoseOfTheTilesJpegImage)
{
  constexpr int kTiles = 3;
  constexpr std::uint32_t kBefore = 0x00123456u;
  LayeredBitmapEx bitmap(hx::Point(kTiles, 1));
  std::mt19937 random(5);
  std::vector<DctTile*> tiles;
  for (int t = 0; t < kTiles; ++t) {
    auto* tile = new DctTile;
    for (int b = 0; b < 6; ++b) {
      tile->coefficients()[64 * b] = static_cast<std::int16_t>(static_cast<int>(random() % 601) - 300);
      for (int k = 1; k < 10; ++k)
        tile->coefficients()[64 * b + k] = static_cast<std::int16_t>(static_cast<int>(random() % 81) - 40);
    }
    tiles.push_back(tile);
    bitmap.SetTile(hx::Point(t, 0), DCT_LAYER, tile);
    bitmap.SetTile(hx::Point(t, 0), TRUECOLOR_LAYER, flat(kBefore));
  }
  for (const auto& [t, b, k, v] : GetParam().values)
    tiles[static_cast<std::size_t>(t)]->coefficients()[64 * b + k] = static_cast<std::int16_t>(v);

  hx::mem::MemoryAtomList image;
  bitmap.serializeDctLayer(true, image, hx::Rect(0, 0, kTiles, 1), nullptr);
  std::vector<unsigned char> rgb;
  const Bytes jpeg = bytesOf(image);
  ASSERT_FALSE(jpeg.empty());
  const bool clean = freshDecoderPixels(jpeg, rgb);
  ASSERT_EQ(rgb.size(), 16u * kTiles * 16 * 3);

  bitmap.TranscodeJpeg2TrueColor(hx::Rect(0, 0, kTiles, 1));
  // Values that every code reaches make a clean image; others may not, and
  // then the coder may also refuse the strip, which keeps its tiles whole.
  if (GetParam().codable) {
    ASSERT_TRUE(clean);
  }
  int kept = 0, same = 0;
  for (int t = 0; t < kTiles; ++t) {
    const auto* got = static_cast<const TrueColorTile*>(bitmap.getTile(t, 0, TRUECOLOR_LAYER));
    ASSERT_NE(got, nullptr);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const unsigned char* p = &rgb[3 * (16 * kTiles * y + 16 * t + x)];
        kept += got->pixel(x, y) == kBefore ? 1 : 0;
        same += got->pixel(x, y) == (std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]) ? 1 : 0;
      }
  }
  if (clean || same == 256 * kTiles)
    EXPECT_EQ(same, 256 * kTiles);
  else
    EXPECT_EQ(kept, 256 * kTiles);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DctPixels,
    ::testing::Values(CoefficientCase{"Small", {}, true},
                      CoefficientCase{"AcOf1023", {{1, 2, 5, 1023}, {2, 5, 63, -1023}, {0, 4, 1, 1023}}, true},
                      CoefficientCase{"AcOf1024", {{1, 0, 1, 1024}}, false},
                      CoefficientCase{"AcOfMinus1024", {{2, 5, 63, -1024}}, false},
                      CoefficientCase{"LastAcOfMinus32768", {{0, 3, 63, -32768}}, false},
                      CoefficientCase{"DcStepsOf2047",
                                      {{0, 0, 0, 0}, {0, 1, 0, 2047}, {0, 2, 0, 0}, {0, 3, 0, -2047},
                                       {1, 0, 0, 0}, {0, 4, 0, -1000}, {1, 4, 0, 1047}, {2, 4, 0, 0},
                                       {0, 5, 0, 2047}, {1, 5, 0, 0}},
                                      true},
                      CoefficientCase{"LumaDcStepOf2048", {{0, 3, 0, -1024}, {1, 0, 0, 1024}}, false},
                      CoefficientCase{"ChromaDcStepOfMinus2048", {{1, 5, 0, 1024}, {2, 5, 0, -1024}}, false},
                      CoefficientCase{"FirstDcOf2048", {{0, 0, 0, 2048}}, false}),
    [](const ::testing::TestParamInfo<CoefficientCase>& info) { return std::string(info.param.name); });

// Strips of DCT tiles become exactly the pixels of libjpeg's own decoding of
// their image to RGB: its chroma upsampling across the tiles' seams and at
// the strip's ends, and its colour conversion up to both clamps.
struct StripCase {
  const char* name;
  int tiles;
  // Coefficients of tile t into `c` (6 blocks of 64).
  void (*fill)(int t, std::mt19937& random, std::int16_t* c);
};

int uniform(std::mt19937& random, int low, int high) { return low + static_cast<int>(random() % unsigned(high - low + 1)); }

void busyBlocks(int, std::mt19937& random, std::int16_t* c)
{
  for (int b = 0; b < 6; ++b) {
    c[64 * b] = static_cast<std::int16_t>(uniform(random, -120, 120));
    for (int k = 1; k < 64; ++k) c[64 * b + k] = static_cast<std::int16_t>(k < 28 ? uniform(random, -60, 60) : 0);
  }
}

// Luminance and chroma at their extremes, alternating from tile to tile, so
// that red, green and blue clamp at 0 and at 255 and each seam jumps.
void extremeColours(int t, std::mt19937& random, std::int16_t* c)
{
  static constexpr int kLuma[] = {0, 200, -200, 200, -200, 200, -200};
  static constexpr int kBlue[] = {180, -180, -180, 180, 180, 0, -180};
  static constexpr int kRed[] = {-180, -180, 180, -180, 180, 180, 0};
  for (int b = 0; b < 6; ++b) {
    const int dc = b < 4 ? kLuma[t % 7] : b == 4 ? kBlue[t % 7] : kRed[t % 7];
    c[64 * b] = static_cast<std::int16_t>(dc);
    for (int k = 1; k < 64; ++k) c[64 * b + k] = static_cast<std::int16_t>(k < 6 ? uniform(random, -30, 30) : 0);
  }
}

// Chroma that varies inside each tile (AC terms) on a flat luminance.
void chromaDetail(int t, std::mt19937& random, std::int16_t* c)
{
  for (int b = 0; b < 6; ++b) {
    c[64 * b] = static_cast<std::int16_t>(b < 4 ? 10 * (t % 5) : uniform(random, -150, 150));
    for (int k = 1; k < 64; ++k) c[64 * b + k] = static_cast<std::int16_t>(b >= 4 ? uniform(random, -90, 90) : 0);
  }
}

class DctStripPixels : public ::testing::TestWithParam<StripCase> {};

TEST_P(DctStripPixels, AreLibjpegsOwnRgbDecoding)
{
  const StripCase& strip = GetParam();
  LayeredBitmapEx bitmap(hx::Point(strip.tiles, 1));
  std::mt19937 random(static_cast<unsigned>(strip.tiles) * 7919u);
  for (int t = 0; t < strip.tiles; ++t) {
    auto* tile = new DctTile;
    strip.fill(t, random, tile->coefficients());
    bitmap.SetTile(hx::Point(t, 0), DCT_LAYER, tile);
    // Every other tile held before: both the new and the held ones change.
    if (t % 2 == 1) bitmap.SetTile(hx::Point(t, 0), TRUECOLOR_LAYER, flat(0x00123456u));
  }
  hx::mem::MemoryAtomList image;
  bitmap.serializeDctLayer(true, image, hx::Rect(0, 0, strip.tiles, 1), nullptr);
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(freshDecoderPixels(bytesOf(image), rgb));
  ASSERT_EQ(bitmap.TranscodeJpeg2TrueColor(hx::Rect(0, 0, strip.tiles, 1)), 1);
  int clampedLow = 0, clampedHigh = 0;
  for (int t = 0; t < strip.tiles; ++t) {
    const auto* got = static_cast<const TrueColorTile*>(bitmap.getTile(t, 0, TRUECOLOR_LAYER));
    ASSERT_NE(got, nullptr);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const unsigned char* p = &rgb[3 * (16 * static_cast<std::size_t>(strip.tiles) * y + 16 * t + x)];
        ASSERT_EQ(got->pixel(x, y), std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2])
            << "tile " << t << " at " << x << "," << y;
        for (int k = 0; k < 3; ++k) clampedLow += p[k] == 0 ? 1 : 0, clampedHigh += p[k] == 255 ? 1 : 0;
      }
  }
  if (std::string(strip.name).rfind("Extreme", 0) == 0) {
    EXPECT_GT(clampedLow, 0);
    EXPECT_GT(clampedHigh, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Strips, DctStripPixels,
                         ::testing::Values(StripCase{"BusyOne", 1, &busyBlocks}, StripCase{"BusyTwo", 2, &busyBlocks},
                                           StripCase{"Busy37", 37, &busyBlocks},
                                           StripCase{"Busy512", 512, &busyBlocks},
                                           StripCase{"ExtremeOne", 1, &extremeColours},
                                           StripCase{"Extreme14", 14, &extremeColours},
                                           StripCase{"ChromaDetailOne", 1, &chromaDetail},
                                           StripCase{"ChromaDetail9", 9, &chromaDetail}),
                         [](const ::testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

// Each of the processor's vector forms gives the portable path's pixels
// for samples of every kind: all chroma pairs on a ramp of luminance, and
// random planes whose neighbouring columns differ from the tile's own. The
// chroma rows end right after their column 8, so a form reading past it
// trips the address checker.
TEST(TrueColorTileYcc, VectorsMatchThePortablePath)
{
  constexpr int kYStride = 24, kChromaStride = 14;
  std::vector<unsigned char> y(16 * kYStride), cb(7 * kChromaStride + 11), cr(7 * kChromaStride + 11);
  TrueColorTile vector(TrueColorTile::Unfilled{}), portable(TrueColorTile::Unfilled{});
  std::vector<VectorForm> forms;
  for (VectorForm form : {VectorForm::Avx2, VectorForm::Avx512})
    if (vectorFormRuns(form)) forms.push_back(form);
  if (forms.empty()) GTEST_SKIP() << "no vector form on this processor";
  auto compare = [&](const std::string& what) {
    portable.CopyInYcc(y.data() + 3, kYStride, cb.data() + 2, cr.data() + 2, kChromaStride, VectorForm::Plain);
    for (VectorForm form : forms) {
      vector.CopyInYcc(y.data() + 3, kYStride, cb.data() + 2, cr.data() + 2, kChromaStride, form);
      for (int n = 0; n < 256; ++n)
        ASSERT_EQ(vector.pixels()[n], portable.pixels()[n])
            << what << " form " << static_cast<int>(form) << " pixel " << n;
    }
  };
  for (int i = 0; i < 256; ++i) y[static_cast<std::size_t>(kYStride * (i / 16) + 3 + i % 16)] = static_cast<unsigned char>(i);
  for (int blue = 0; blue < 256; ++blue)
    for (int red = 0; red < 256; red += (blue % 8 == 0 ? 1 : 17)) {
      std::fill(cb.begin(), cb.end(), static_cast<unsigned char>(blue));
      std::fill(cr.begin(), cr.end(), static_cast<unsigned char>(red));
      compare("flat " + std::to_string(blue) + "," + std::to_string(red));
      if (HasFatalFailure()) return;
    }
  std::mt19937 random(11);
  for (int n = 0; n < 2000; ++n) {
    for (auto* plane : {&y, &cb, &cr})
      for (auto& v : *plane) v = static_cast<unsigned char>(n % 3 == 0 ? (random() % 2) * 255 : random() % 256);
    compare("random " + std::to_string(n));
    if (HasFatalFailure()) return;
  }
}

// Flat chroma needs no upsampling: the pixels are libjpeg's conversion of
// the samples, here worked out in floating point and rounded as its tables
// round (red and blue each alone, green's two products summed).
TEST(TrueColorTileYcc, FlatChromaConvertsWithLibjpegsRounding)
{
  struct Case {
    int y, cb, cr;
  };
  const Case cases[] = {{0, 128, 128}, {255, 128, 128}, {0, 0, 0}, {255, 255, 255}, {128, 0, 255},
                        {128, 255, 0}, {76, 85, 255}, {29, 255, 107}, {150, 44, 21}, {1, 129, 127}};
  for (const Case& c : cases) {
    std::vector<unsigned char> y(16 * 16, static_cast<unsigned char>(c.y)), cb(8 * 10, static_cast<unsigned char>(c.cb)),
        cr(8 * 10, static_cast<unsigned char>(c.cr));
    TrueColorTile tile(TrueColorTile::Unfilled{});
    tile.CopyInYcc(y.data(), 16, cb.data() + 1, cr.data() + 1, 10);
    const auto fixed = [](double k) { return static_cast<long>(k * 65536 + 0.5); };
    const long xb = c.cb - 128, xr = c.cr - 128;
    const auto clamp = [](long v) { return static_cast<std::uint32_t>(std::clamp(v, 0L, 255L)); };
    const std::uint32_t red = clamp(c.y + ((fixed(1.402) * xr + 32768) >> 16));
    const std::uint32_t green = clamp(c.y + ((-fixed(0.34414) * xb - fixed(0.71414) * xr + 32768) >> 16));
    const std::uint32_t blue = clamp(c.y + ((fixed(1.772) * xb + 32768) >> 16));
    for (int n = 0; n < 256; ++n)
      ASSERT_EQ(tile.pixels()[n], red << 16 | green << 8 | blue) << c.y << "," << c.cb << "," << c.cr << " pixel " << n;
  }
}

TEST(JpegCoder, DatastreamsBackToBackAreReadInTurn)
{
  LayeredBitmapEx sender(hx::Point(2, 1));
  sender.SetTile(hx::Point(0, 0), DCT_LAYER, coefficients(11));
  sender.SetTile(hx::Point(1, 0), DCT_LAYER, coefficients(22));
  hx::mem::MemoryAtomList both, second;
  sender.serializeDctLayer(true, both, hx::Rect(0, 0, 1, 1), nullptr);
  sender.serializeDctLayer(true, second, hx::Rect(1, 0, 2, 1), nullptr);
  const unsigned secondSize = second.size();
  both.push_back(second);

  LayeredBitmapEx receiver;
  EXPECT_TRUE(receiver.deserializeDctLayer(hx::Rect(0, 0, 1, 1), false, both));
  EXPECT_EQ(both.size(), secondSize);
  EXPECT_TRUE(receiver.deserializeDctLayer(hx::Rect(1, 0, 2, 1), false, both));
  EXPECT_TRUE(both.empty());
  EXPECT_TRUE(receiver.equals(sender, DCT_LAYER, REFERENCE_LAYER));
}

struct TruncatedRead {
  service::bmp_processing::JpegDecoderEx* decoder;
  bool coefficients;
};

TEST(JpegCoder, ASourceThatEndsInsideAStripReportsTheError)
{
  LayeredBitmapEx bitmap(hx::Point(1, 1));
  bitmap.SetTile(hx::Point(0, 0), DCT_LAYER, coefficients(9));
  const Bytes strip = stripOf(bitmap, hx::Rect(0, 0, 1, 1));
  hx::mem::MemoryAtomList cut(strip.data(), static_cast<unsigned>(strip.size() - 5));
  service::bmp_processing::JpegDecoderEx decoder(cut);
  TruncatedRead read{&decoder, true};
  std::lock_guard<Coder> guard(LayeredBitmapEx::gSharedCoder);
  EXPECT_TRUE(LayeredBitmapEx::gSharedCoder.run(
      [](Coder& coder, void* context) {
        auto* r = static_cast<TruncatedRead*>(context);
        r->decoder->attach(coder.decompressor());
        jpeg_read_header(&coder.decompressor(), TRUE);
        r->coefficients = jpeg_read_coefficients(&coder.decompressor()) != nullptr;
        jpeg_abort_decompress(&coder.decompressor());
      },
      &read));
  EXPECT_FALSE(read.coefficients);
  EXPECT_EQ(decoder.error(), hx::dl_JPEG_Error);
}

TEST(JpegCoder, ACorruptStripLeavesItsTilesAndTheCoderServesTheNext)
{
  LayeredBitmapEx bitmap(hx::Point(2, 1));
  norvale::testing::LogCapture log;

  // A garbage strip in a section: abandoned, the tile keeps its coefficients.
  LayeredBitmapEx receiver(hx::Point(1, 1));
  receiver.SetTile(hx::Point(0, 0), DCT_LAYER, coefficients(5));
  const unsigned char map[] = {1, 0, 0, 0, 0x00};
  const Bytes garbage = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03, 0x01, 0x22, 0x00,
                         0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11,
                         0x03, 0x11, 0x00, 0x3F, 0x00, 0xFF, 0xFF, 0x12, 0x34, 0xFF, 0xD9};
  hx::mem::MemoryAtomList mapList(map, sizeof map), payload(garbage.data(), static_cast<unsigned>(garbage.size()));
  hx::BitArray changed;
  receiver.deserializeDctLayer(hx::Region(hx::Rect(0, 0, 1, 1)), false, mapList, payload, changed);
  EXPECT_FALSE(changed.test(0, 0));
  EXPECT_FALSE(log.linesWith("does not decode").empty());
  auto* expected = coefficients(5);
  EXPECT_TRUE(receiver.getTile(0, 0, DCT_LAYER)->equals(*expected, service::PixelMask<16, 16>::full()));
  MicroTile::Delete(expected);

  // The next good strip decodes.
  bitmap.SetTile(hx::Point(1, 0), DCT_LAYER, coefficients(6));
  const Bytes good = stripOf(bitmap, hx::Rect(1, 0, 2, 1));
  hx::mem::MemoryAtomList goodMap(map, sizeof map), goodPayload(good.data(), static_cast<unsigned>(good.size()));
  receiver.deserializeDctLayer(hx::Region(hx::Rect(0, 0, 1, 1)), false, goodMap, goodPayload, changed);
  EXPECT_TRUE(changed.test(0, 0));
  EXPECT_TRUE(receiver.getTile(0, 0, DCT_LAYER)->equals(*bitmap.getTile(1, 0, DCT_LAYER), service::PixelMask<16, 16>::full()));
}


// The coefficients of every block of a JPEG image with its tables, as a
// decompressor of its own reads them, tile by tile in row order (six blocks
// of 64 each); empty when it fails or warns.
std::vector<std::int16_t> freshDecoderTiles(const Bytes& bytes)
{
  FreshDecompressor fresh;
  jpeg_decompress_struct& info = fresh.info;
  std::vector<std::int16_t> tiles;
  if (setjmp(fresh.error.exit) != 0) return {};
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
  const int across = static_cast<int>(info.image_width / 16), down = static_cast<int>(info.image_height / 16);
  tiles.resize(static_cast<std::size_t>(across) * down * DctTile::kCoefficients);
  constexpr int kFirst[3] = {0, 4, 5}, kSide[3] = {2, 1, 1};
  for (int c = 0; c < 3; ++c) {
    for (int row = 0; row < down; ++row) {
      JBLOCKARRAY rows = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), arrays[c],
                                                          static_cast<JDIMENSION>(row * kSide[c]),
                                                          static_cast<JDIMENSION>(kSide[c]), FALSE);
      for (int column = 0; column < across; ++column)
        for (int r = 0; r < kSide[c]; ++r)
          for (int b = 0; b < kSide[c]; ++b)
            std::copy_n(rows[r][column * kSide[c] + b], 64,
                        tiles.begin() + (static_cast<std::ptrdiff_t>(row) * across + column) * DctTile::kCoefficients +
                            64 * (kFirst[c] + r * kSide[c] + b));
    }
  }
  jpeg_finish_decompress(&info);
  const bool clean = info.err->num_warnings == 0;
  return clean ? tiles : std::vector<std::int16_t>{};
}

// A web image of several tile rows holds each selected tile in its block
// and zeros in every other, whatever the rectangle's shape.
struct WebImageCase {
  const char* name;
  hx::Rect rect;
  int heldEvery;  // positions x + 3y divisible by it hold a tile
};

class WebImageBlocks : public ::testing::TestWithParam<WebImageCase> {};

TEST_P(WebImageBlocks, AreTheTilesInScanOrder)
{
  const WebImageCase& c = GetParam();
  LayeredBitmapEx bitmap(hx::Point(c.rect.right, c.rect.bottom));
  std::vector<const DctTile*> expected;
  for (int y = c.rect.top; y < c.rect.bottom; ++y)
    for (int x = c.rect.left; x < c.rect.right; ++x) {
      DctTile* tile = nullptr;
      if ((x + 3 * y) % c.heldEvery == 0) {
        tile = coefficients(x * 31 + y);
        // DC values far apart, so that the scan's DC differences change sign.
        for (int b = 0; b < 6; ++b) tile->coefficients()[64 * b] = static_cast<std::int16_t>((x * 397 + y * 211 + b) % 1500 - 750);
        bitmap.SetTile(hx::Point(x, y), DCT_LAYER, tile);
      }
      expected.push_back(tile);
    }
  hx::mem::MemoryAtomList image;
  unsigned held = 0;
  for (const DctTile* t : expected) held += t != nullptr ? 1 : 0;
  ASSERT_EQ(bitmap.serializeDctLayer(true, image, c.rect, nullptr), held);
  const std::vector<std::int16_t> decoded = freshDecoderTiles(bytesOf(image));
  ASSERT_EQ(decoded.size(), expected.size() * DctTile::kCoefficients);
  for (std::size_t i = 0; i < expected.size(); ++i)
    for (int k = 0; k < DctTile::kCoefficients; ++k)
      ASSERT_EQ(decoded[i * DctTile::kCoefficients + k], expected[i] != nullptr ? expected[i]->coefficients()[k] : 0)
          << "tile " << i << " coefficient " << k;
}

INSTANTIATE_TEST_SUITE_P(Shapes, WebImageBlocks,
                         ::testing::Values(WebImageCase{"OneTile", hx::Rect(0, 0, 1, 1), 1},
                                           WebImageCase{"ThreeByTwo", hx::Rect(0, 0, 3, 2), 2},
                                           WebImageCase{"OneColumn", hx::Rect(4, 1, 5, 9), 1},
                                           WebImageCase{"Offset", hx::Rect(2, 3, 19, 8), 3}),
                         [](const ::testing::TestParamInfo<WebImageCase>& info) { return std::string(info.param.name); });

// What libjpeg's own coefficient controller reads of a strip: the blocks of
// the strip's first `tiles` MCUs; false when it fails or warns.
struct ControllerRead {
  const Bytes* bytes;
  int tiles;
  std::vector<std::int16_t>* out;
  bool done;
};

bool controllerReads(const Bytes& bytes, int tiles, std::vector<std::int16_t>& out)
{
  hx::mem::MemoryAtomList in(bytes.data(), static_cast<unsigned>(bytes.size()));
  service::bmp_processing::JpegDecoderEx decoder(in);
  struct Context {
    service::bmp_processing::JpegDecoderEx* decoder;
    int tiles;
    std::vector<std::int16_t>* out;
    bool done;
  } context{&decoder, tiles, &out, false};
  std::lock_guard<Coder> guard(LayeredBitmapEx::gSharedCoder);
  LayeredBitmapEx::gSharedCoder.run(
      [](Coder& coder, void* raw) {
        auto* c = static_cast<Context*>(raw);
        jpeg_decompress_struct& d = coder.decompressor();
        coder.restoreTables();
        c->decoder->attach(d);
        d.err->num_warnings = 0;
        jpeg_read_header(&d, TRUE);
        jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d);
        if (arrays == nullptr || d.err->num_warnings != 0) {
          jpeg_abort_decompress(&d);
          return;
        }
        c->out->assign(static_cast<std::size_t>(c->tiles) * DctTile::kCoefficients, 0);
        for (int i = 0; i < c->tiles; ++i) {
          // Static: nothing with a destructor may live across libjpeg's exit.
          static DctTile tile;
          if (!tile.CopyInCoeff(arrays, &d, i)) {
            jpeg_abort_decompress(&d);
            return;
          }
          std::copy_n(tile.coefficients(), DctTile::kCoefficients, c->out->begin() + i * DctTile::kCoefficients);
        }
        jpeg_finish_decompress(&d);
        c->done = d.err->num_warnings == 0;
      },
      &context);
  return context.done;
}

// A strip whose interleaved scan comes twice, the second time with another
// strip's data: libjpeg's own coefficient controller refuses it, and so does
// the section reader, over held and new tiles alike.
TEST(JpegCoder, AStripWithASecondScanIsRefusedAsLibjpegRefusesIt)
{
  constexpr int kTiles = 5;
  LayeredBitmapEx first(hx::Point(kTiles, 1)), second(hx::Point(kTiles, 1));
  for (int x = 0; x < kTiles; ++x) {
    first.SetTile(hx::Point(x, 0), DCT_LAYER, coefficients(x + 1));
    second.SetTile(hx::Point(x, 0), DCT_LAYER, coefficients(40 + 3 * x));
  }
  const Bytes a = stripOf(first, hx::Rect(0, 0, kTiles, 1)), b = stripOf(second, hx::Rect(0, 0, kTiles, 1));
  const auto sosOf = [](const Bytes& s) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
      if (s[i] == 0xFF && s[i + 1] == 0xDA) return i;
    return s.size();
  };
  ASSERT_LT(sosOf(b), b.size());
  // The first strip without its end of image, then the second's scan.
  Bytes twice(a.begin(), a.end() - 2);
  twice.insert(twice.end(), b.begin() + static_cast<std::ptrdiff_t>(sosOf(b)), b.end());
  std::vector<std::int16_t> read;
  ASSERT_TRUE(controllerReads(a, kTiles, read));
  EXPECT_FALSE(controllerReads(twice, kTiles, read));

  for (int heldEvery : {0, 2}) {
    LayeredBitmapEx receiver(hx::Point(kTiles, 1));
    for (int x = 0; heldEvery != 0 && x < kTiles; x += heldEvery)
      receiver.SetTile(hx::Point(x, 0), DCT_LAYER, coefficients(90 + x));
    norvale::testing::LogCapture log;
    const std::uint32_t before = DctTile::statistics().allocatedBlocks;
    const unsigned char map[] = {kTiles, 0, 0, 0, 0x84};
    hx::mem::MemoryAtomList mapList(map, sizeof map), payload(twice.data(), static_cast<unsigned>(twice.size()));
    hx::BitArray changed;
    receiver.deserializeDctLayer(hx::Region(hx::Rect(0, 0, kTiles, 1)), false, mapList, payload, changed);
    EXPECT_FALSE(log.linesWith("does not decode").empty()) << heldEvery;
    EXPECT_EQ(DctTile::statistics().allocatedBlocks, before) << heldEvery;
    for (int x = 0; x < kTiles; ++x) {
      const MicroTile* got = receiver.getTile(x, 0, DCT_LAYER);
      if (heldEvery == 0 || x % heldEvery != 0) {
        EXPECT_EQ(got, nullptr) << heldEvery << " " << x;
        continue;
      }
      auto* want = coefficients(90 + x);
      ASSERT_NE(got, nullptr);
      EXPECT_TRUE(got->equals(*want, service::PixelMask<16, 16>::full())) << heldEvery << " " << x;
      MicroTile::Delete(want);
    }
  }
}

// A strip that ends early over positions of which some hold tiles: the held
// tiles keep their coefficients, the others stay empty, no tile is left
// allocated, and the strip's bytes stay where they were.
TEST(JpegCoder, ACutStripAddsNoTileAndChangesNone)
{
  constexpr int kTiles = 6;
  LayeredBitmapEx sender(hx::Point(kTiles, 1));
  for (int x = 0; x < kTiles; ++x) sender.SetTile(hx::Point(x, 0), DCT_LAYER, coefficients(x + 60));
  const Bytes strip = stripOf(sender, hx::Rect(0, 0, kTiles, 1));
  for (std::size_t keep : {strip.size() - 2, strip.size() / 2, std::size_t{30}}) {
    LayeredBitmapEx receiver(hx::Point(kTiles, 1));
    for (int x = 0; x < kTiles; x += 2) receiver.SetTile(hx::Point(x, 0), DCT_LAYER, coefficients(x));
    norvale::testing::LogCapture log;
    const std::uint32_t before = DctTile::statistics().allocatedBlocks;
    const unsigned char map[] = {kTiles, 0, 0, 0, 0x85};
    hx::mem::MemoryAtomList mapList(map, sizeof map), payload(strip.data(), static_cast<unsigned>(keep));
    hx::BitArray changed;
    receiver.deserializeDctLayer(hx::Region(hx::Rect(0, 0, kTiles, 1)), false, mapList, payload, changed);
    EXPECT_EQ(DctTile::statistics().allocatedBlocks, before) << keep;
    EXPECT_FALSE(log.linesWith("does not decode").empty()) << keep;
    for (int x = 0; x < kTiles; ++x) {
      EXPECT_FALSE(changed.test(static_cast<unsigned>(x), 0)) << keep << " " << x;
      const MicroTile* got = receiver.getTile(x, 0, DCT_LAYER);
      if (x % 2 != 0) {
        EXPECT_EQ(got, nullptr) << keep << " " << x;
        continue;
      }
      auto* want = coefficients(x);
      ASSERT_NE(got, nullptr);
      EXPECT_TRUE(got->equals(*want, service::PixelMask<16, 16>::full())) << keep << " " << x;
      MicroTile::Delete(want);
    }
  }
}

// Tiles of pixel patterns that reach the ends of the colour arithmetic's
// rounding: noise, the corners of the colour cube, checkers whose 2×2
// chroma sums are odd and even, gradients; alpha bytes that the coding
// ignores.
TrueColorTile* patternTile(int n)
{
  static const std::uint32_t corners[] = {0x000000u, 0xffffffu, 0xff0000u, 0x00ff00u, 0x0000ffu,
                                          0xff00ffu, 0x00ffffu, 0xffff00u, 0x010101u, 0xfefefeu};
  auto* tile = new TrueColorTile;
  std::mt19937 random(static_cast<unsigned>(n) * 7919u + 1u);
  for (int i = 0; i < 256; ++i) {
    const int x = i % 16, y = i / 16;
    std::uint32_t p = 0;
    switch (n % 6) {
      case 0: p = static_cast<std::uint32_t>(random()); break;
      case 1: p = corners[(n / 6 + i) % 10]; break;
      case 2: p = ((x + y) % 2 != 0) ? corners[(n / 6) % 10] : corners[(n / 6 + 3) % 10]; break;
      case 3: p = static_cast<std::uint32_t>(x * 17) << 16 | static_cast<std::uint32_t>(y * 17) << 8 | static_cast<std::uint32_t>(255 - x * y); break;
      case 4: p = corners[static_cast<std::size_t>(random() % 10)] ^ (static_cast<std::uint32_t>(random()) & 0x030303u); break;
      default: p = 0x00808080u + static_cast<std::uint32_t>(i % 3) - static_cast<std::uint32_t>(i % 5 == 0 ? 0x010101 : 0); break;
    }
    tile->pixels()[i] = (p & 0x00ffffffu) | (n % 4 == 0 ? 0xab000000u : 0u);
  }
  return tile;
}

// The portable and the vector path lay out the same samples.
TEST(TrueColorTile, LuminanceAndChromaRowsAreTheSameOnEveryPath)
{
  for (int n = 0; n < 60; ++n) {
    TrueColorTile* tile = patternTile(n);
    // Rows wider than the tile, so that a write past a row shows.
    std::array<unsigned char, 16 * 20> yVector{}, yPortable{};
    std::array<unsigned char, 8 * 12> cbVector{}, crVector{}, cbPortable{}, crPortable{};
    yVector.fill(0x5a), yPortable.fill(0x5a), cbVector.fill(0x5a), crVector.fill(0x5a), cbPortable.fill(0x5a),
        crPortable.fill(0x5a);
    tile->CopyOutYcc(yVector.data(), 20, cbVector.data(), crVector.data(), 12, true);
    tile->CopyOutYcc(yPortable.data(), 20, cbPortable.data(), crPortable.data(), 12, false);
    EXPECT_EQ(yVector, yPortable) << n;
    EXPECT_EQ(cbVector, cbPortable) << n;
    EXPECT_EQ(crVector, crPortable) << n;
    for (int r = 0; r < 16; ++r)
      for (int x = 16; x < 20; ++x) ASSERT_EQ(yVector[static_cast<std::size_t>(20 * r + x)], 0x5a) << n;
    for (int r = 0; r < 8; ++r)
      for (int x = 8; x < 12; ++x) ASSERT_EQ(cbVector[static_cast<std::size_t>(12 * r + x)], 0x5a) << n;
    MicroTile::Delete(tile);
  }
}

// Every colour of a lattice through the cube (its edges, its middle and
// every seventh level), each filling a 2×2 square so that a chroma sample
// is that one pixel's value, under each alpha byte: the vector path's
// luminance and chroma equal the portable path's for each of them.
TEST(TrueColorTile, EachColourOfALatticeHasThePortablePathsSamples)
{
  std::vector<std::uint32_t> levels = {0, 1, 2, 3, 126, 127, 128, 129, 252, 253, 254, 255};
  for (std::uint32_t v = 5; v < 252; v += 7) levels.push_back(v);
  std::vector<std::uint32_t> colours;
  for (std::uint32_t r : levels)
    for (std::uint32_t g : levels)
      for (std::uint32_t b : levels) colours.push_back(r << 16 | g << 8 | b);
  const std::uint32_t alphas[] = {0x00000000u, 0xff000000u, 0x80000000u};
  auto* tile = new TrueColorTile;
  for (std::size_t first = 0; first < colours.size(); first += 64) {
    for (int i = 0; i < 256; ++i) {
      const int square = (i / 16 / 2) * 8 + (i % 16) / 2;
      const std::uint32_t colour = colours[(first + static_cast<std::size_t>(square)) % colours.size()];
      tile->pixels()[i] = colour | alphas[(first / 64 + static_cast<std::size_t>(i)) % 3];
    }
    std::array<unsigned char, 16 * 16> yVector{}, yPortable{};
    std::array<unsigned char, 8 * 8> cbVector{}, crVector{}, cbPortable{}, crPortable{};
    tile->CopyOutYcc(yVector.data(), 16, cbVector.data(), crVector.data(), 8, true);
    tile->CopyOutYcc(yPortable.data(), 16, cbPortable.data(), crPortable.data(), 8, false);
    ASSERT_EQ(yVector, yPortable) << "colours from " << first;
    ASSERT_EQ(cbVector, cbPortable) << "colours from " << first;
    ASSERT_EQ(crVector, crPortable) << "colours from " << first;
  }
  MicroTile::Delete(tile);
}

// Coefficients from pixels are those of libjpeg's own compression of the
// tiles' RGB image at quality 40 (its colour conversion, downsampling and
// transform), over two strips.
TEST(JpegCoder, CoefficientsFromPixelsAreThoseOfLibjpegsOwnCompression)
{
  constexpr int kTiles = 520;
  LayeredBitmapEx bitmap(hx::Point(kTiles, 1));
  std::vector<unsigned char> rgb(static_cast<std::size_t>(kTiles) * 16 * 16 * 3);
  for (int t = 0; t < kTiles; ++t) {
    TrueColorTile* tile = patternTile(t);
    for (int i = 0; i < 256; ++i) {
      const std::uint32_t p = tile->pixels()[i];
      unsigned char* out = &rgb[3 * (static_cast<std::size_t>(i / 16) * kTiles * 16 + static_cast<std::size_t>(t) * 16 + i % 16)];
      out[0] = static_cast<unsigned char>(p >> 16), out[1] = static_cast<unsigned char>(p >> 8),
      out[2] = static_cast<unsigned char>(p);
    }
    bitmap.SetTile(hx::Point(t, 0), TRUECOLOR_LAYER, tile);
  }
  ASSERT_EQ(bitmap.TranscodeTrueColor2Jpeg(hx::Rect(0, 0, kTiles, 1)), 1);

  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &bytes, &size);
  info.image_width = 16 * kTiles;
  info.image_height = 16;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 40, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = &rgb[static_cast<std::size_t>(info.next_scanline) * kTiles * 16 * 3];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  const std::vector<std::int16_t> expected = freshDecoderTiles(Bytes(bytes, bytes + size));
  std::free(bytes);
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(kTiles) * DctTile::kCoefficients);
  for (int t = 0; t < kTiles; ++t) {
    const auto* got = static_cast<const DctTile*>(bitmap.getTile(t, 0, DCT_LAYER));
    ASSERT_NE(got, nullptr) << t;
    for (int k = 0; k < DctTile::kCoefficients; ++k)
      ASSERT_EQ(got->coefficients()[k], expected[static_cast<std::size_t>(t) * DctTile::kCoefficients + k])
          << "tile " << t << " coefficient " << k;
  }
}

// The slots a transcoding or a section read fills: some already hold tiles
// (whose contents are overwritten), the others get new tiles, and the pool
// may hand out slots that held other tiles before. Every tile ends up as it
// does in an empty layer, and the pool holds one slot more per new tile.
struct HeldCase {
  const char* name;
  int heldEvery;  // 0: no slot holds a tile, n: every n-th does
  bool staleSlots;
};

class StripTargets : public ::testing::TestWithParam<HeldCase> {
protected:
  // Two strips: one of 512 tiles and one of 88.
  static constexpr int kTiles = 600;

  static bool held(int x) { return GetParam().heldEvery != 0 && x % GetParam().heldEvery == 0; }
  static std::uint32_t missing()
  {
    std::uint32_t n = 0;
    for (int x = 0; x < kTiles; ++x) n += held(x) ? 0 : 1;
    return n;
  }
  // Freed slots of the class with other values in them, which the pool
  // hands out first.
  static void leaveStaleSlots(MicroTile* (*make)(int))
  {
    if (!GetParam().staleSlots) return;
    std::vector<MicroTile*> tiles;
    for (int x = 0; x < kTiles; ++x) tiles.push_back(make(x));
    for (MicroTile* t : tiles) MicroTile::Delete(t);
  }
  static MicroTile* staleColours(int x) { return flat(0xffa5c3e1u ^ static_cast<std::uint32_t>(x)); }
  static MicroTile* staleCoefficients(int x)
  {
    auto* tile = new DctTile;
    for (int k = 0; k < DctTile::kCoefficients; ++k) tile->coefficients()[k] = static_cast<std::int16_t>(x - k);
    return tile;
  }
  static const hx::Rect& row()
  {
    static const hx::Rect r(0, 0, kTiles, 1);
    return r;
  }
};

TEST_P(StripTargets, PixelsFromCoefficients)
{
  LayeredBitmapEx expected(hx::Point(kTiles, 1)), bitmap(hx::Point(kTiles, 1));
  for (int x = 0; x < kTiles; ++x) {
    expected.SetTile(hx::Point(x, 0), DCT_LAYER, coefficients(x));
    bitmap.SetTile(hx::Point(x, 0), DCT_LAYER, coefficients(x));
    if (held(x)) bitmap.SetTile(hx::Point(x, 0), TRUECOLOR_LAYER, flat(0xff000000u | static_cast<std::uint32_t>(x)));
  }
  ASSERT_EQ(expected.TranscodeJpeg2TrueColor(row()), 1);
  leaveStaleSlots(&staleColours);
  const std::uint32_t before = TrueColorTile::statistics().allocatedBlocks;
  ASSERT_EQ(bitmap.TranscodeJpeg2TrueColor(row()), 1);
  EXPECT_EQ(TrueColorTile::statistics().allocatedBlocks - before, missing());
  for (int x = 0; x < kTiles; ++x) {
    const auto* want = static_cast<const TrueColorTile*>(expected.getTile(x, 0, TRUECOLOR_LAYER));
    const auto* got = static_cast<const TrueColorTile*>(bitmap.getTile(x, 0, TRUECOLOR_LAYER));
    ASSERT_NE(want, nullptr);
    ASSERT_NE(got, nullptr) << x;
    for (int n = 0; n < 256; ++n) ASSERT_EQ(got->pixels()[n], want->pixels()[n]) << x << " pixel " << n;
  }
}

TEST_P(StripTargets, CoefficientsFromPixels)
{
  LayeredBitmapEx expected(hx::Point(kTiles, 1)), bitmap(hx::Point(kTiles, 1));
  for (int x = 0; x < kTiles; ++x) {
    expected.SetTile(hx::Point(x, 0), TRUECOLOR_LAYER, gradient(0x00102030u * static_cast<std::uint32_t>(x % 5) + x));
    bitmap.SetTile(hx::Point(x, 0), TRUECOLOR_LAYER, gradient(0x00102030u * static_cast<std::uint32_t>(x % 5) + x));
    if (held(x)) bitmap.SetTile(hx::Point(x, 0), DCT_LAYER, staleCoefficients(x));
  }
  ASSERT_EQ(expected.TranscodeTrueColor2Jpeg(row()), 1);
  leaveStaleSlots(&staleCoefficients);
  const std::uint32_t before = DctTile::statistics().allocatedBlocks;
  ASSERT_EQ(bitmap.TranscodeTrueColor2Jpeg(row()), 1);
  EXPECT_EQ(DctTile::statistics().allocatedBlocks - before, missing());
  EXPECT_TRUE(bitmap.equals(expected, DCT_LAYER, REFERENCE_LAYER));
}

TEST_P(StripTargets, CoefficientsFromASection)
{
  LayeredBitmapEx sender(hx::Point(kTiles, 1)), receiver(hx::Point(kTiles, 1));
  for (int x = 0; x < kTiles; ++x) {
    sender.SetTile(hx::Point(x, 0), DCT_LAYER, coefficients(x));
    if (held(x)) receiver.SetTile(hx::Point(x, 0), DCT_LAYER, staleCoefficients(x));
  }
  hx::mem::MemoryAtomList map, payload;
  ASSERT_EQ(sender.serializeDctLayer(map, payload, hx::Region(row()), nullptr, false, nullptr, nullptr),
            static_cast<unsigned>(kTiles));
  leaveStaleSlots(&staleCoefficients);
  const std::uint32_t before = DctTile::statistics().allocatedBlocks;
  hx::BitArray changed;
  receiver.deserializeDctLayer(hx::Region(row()), false, map, payload, changed);
  EXPECT_EQ(DctTile::statistics().allocatedBlocks - before, missing());
  EXPECT_TRUE(receiver.equals(sender, DCT_LAYER, REFERENCE_LAYER));
  EXPECT_EQ(changed.GetRgnBox().second, static_cast<unsigned>(kTiles));
}

INSTANTIATE_TEST_SUITE_P(Slots, StripTargets,
                         ::testing::Values(HeldCase{"Empty", 0, false}, HeldCase{"EmptyOverStaleSlots", 0, true},
                                           HeldCase{"EveryThirdHeld", 3, true}, HeldCase{"AllHeld", 1, false}),
                         [](const ::testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

}  // namespace
