#include "bitmap_compression/DctTile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <random>
#include <turbojpeg.h>
#include <vector>

namespace {

using service::bmp_processing::DctTile;

JDIMENSION roundUp(JDIMENSION value, int multiple)
{
  const auto m = static_cast<JDIMENSION>(multiple);
  return (value + m - 1) / m * m;
}

// A strip written from coefficients: jpeg_write_coefficients realises the
// arrays, the tiles fill them and finish() codes them.
class StripWriter {
public:
  StripWriter(int width, int height, int lumaSampling = 2)
  {
    mInfo.err = jpeg_std_error(&mError);
    jpeg_create_compress(&mInfo);
    jpeg_mem_dest(&mInfo, &mBytes, &mSize);
    mInfo.image_width = static_cast<JDIMENSION>(width);
    mInfo.image_height = static_cast<JDIMENSION>(height);
    mInfo.input_components = 3;
    mInfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&mInfo);
    jpeg_set_quality(&mInfo, 75, TRUE);
    mInfo.comp_info[0].h_samp_factor = lumaSampling;
    mInfo.comp_info[0].v_samp_factor = lumaSampling;
    const int unit = 8 * lumaSampling;
    for (int c = 0; c < 3; ++c) {
      const jpeg_component_info& info = mInfo.comp_info[c];
      const int h = info.h_samp_factor, v = info.v_samp_factor;
      const auto across = static_cast<JDIMENSION>((width * h + unit - 1) / unit);
      const auto down = static_cast<JDIMENSION>((height * v + unit - 1) / unit);
      mArrays[c] = (*mInfo.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&mInfo), JPOOL_IMAGE, TRUE,
                                                     roundUp(across, h), roundUp(down, v),
                                                     static_cast<JDIMENSION>(v));
    }
    jpeg_write_coefficients(&mInfo, mArrays);
  }
  ~StripWriter()
  {
    jpeg_destroy_compress(&mInfo);
    std::free(mBytes);
  }
  StripWriter(const StripWriter&) = delete;
  StripWriter& operator=(const StripWriter&) = delete;

  jvirt_barray_ptr* arrays() { return mArrays; }
  jpeg_compress_struct* info() { return &mInfo; }
  std::vector<unsigned char> finish()
  {
    jpeg_finish_compress(&mInfo);
    return std::vector<unsigned char>(mBytes, mBytes + mSize);
  }

private:
  jpeg_compress_struct mInfo{};
  jpeg_error_mgr mError{};
  jvirt_barray_ptr mArrays[3] = {};
  unsigned char* mBytes = nullptr;
  unsigned long mSize = 0;
};

class StripReader {
public:
  explicit StripReader(const std::vector<unsigned char>& bytes) : mBytes(bytes)
  {
    mInfo.err = jpeg_std_error(&mError);
    jpeg_create_decompress(&mInfo);
    jpeg_mem_src(&mInfo, mBytes.data(), static_cast<unsigned long>(mBytes.size()));
    jpeg_read_header(&mInfo, TRUE);
    mArrays = jpeg_read_coefficients(&mInfo);
  }
  ~StripReader() { jpeg_destroy_decompress(&mInfo); }
  StripReader(const StripReader&) = delete;
  StripReader& operator=(const StripReader&) = delete;

  jvirt_barray_ptr* arrays() { return mArrays; }
  jpeg_decompress_struct* info() { return &mInfo; }

private:
  std::vector<unsigned char> mBytes;
  jpeg_decompress_struct mInfo{};
  jpeg_error_mgr mError{};
  jvirt_barray_ptr* mArrays = nullptr;
};

void fillRandom(DctTile& tile, std::mt19937& random)
{
  std::uniform_int_distribution<int> value(-40, 40);
  for (int i = 0; i < DctTile::kCoefficients; ++i)
    tile.coefficients()[i] = static_cast<std::int16_t>(i % 7 == 0 ? value(random) : 0);
}

bool same(const DctTile& a, const DctTile& b)
{
  return std::memcmp(a.coefficients(), b.coefficients(), sizeof(std::int16_t) * DctTile::kCoefficients) == 0;
}

void copyTile(DctTile& to, const DctTile& from)
{
  std::memcpy(to.coefficients(), from.coefficients(), sizeof(std::int16_t) * DctTile::kCoefficients);
}

TEST(DctTileExchange, FiveHundredTwelveTilesRoundTripAndDecode)
{
  constexpr int kTiles = 512;
  std::mt19937 random(46);
  std::vector<DctTile> tiles(kTiles);
  for (int t = 4; t < kTiles; ++t) fillRandom(tiles[t], random);
  // Tile 1: only the DC values of its four luminance blocks, so that the
  // decoded picture shows the block order as four grey quadrants.
  const std::int16_t dc[4] = {10, 20, 30, 40};
  for (int b = 0; b < 4; ++b) tiles[1].coefficients()[64 * b] = dc[b];

  StripWriter writer(16 * kTiles, 16);
  for (int t = 0; t < kTiles; ++t) ASSERT_TRUE(tiles[t].CopyOutCoeff(writer.arrays(), writer.info(), t, 0)) << t;
  const std::vector<unsigned char> strip = writer.finish();

  StripReader reader(strip);
  for (int t = 0; t < kTiles; ++t) {
    DctTile back;
    ASSERT_TRUE(back.CopyInCoeff(reader.arrays(), reader.info(), t)) << t;
    ASSERT_TRUE(same(back, tiles[t])) << t;
  }

  tjhandle handle = tjInitDecompress();
  ASSERT_NE(handle, nullptr);
  std::vector<unsigned char> rgb(16 * kTiles * 16 * 3);
  const int decoded = tjDecompress2(handle, strip.data(), static_cast<unsigned long>(strip.size()), rgb.data(),
                                    16 * kTiles, 0, 16, TJPF_RGB, TJFLAG_FASTUPSAMPLE);
  tjDestroy(handle);
  ASSERT_EQ(decoded, 0);
  // Quality 75 quantises the luminance DC by 8: a DC value v gives 128 + v.
  const int centres[4][2] = {{4, 4}, {12, 4}, {4, 12}, {12, 12}};
  for (int b = 0; b < 4; ++b) {
    const int x = 16 + centres[b][0], y = centres[b][1];
    const unsigned char* pixel = rgb.data() + 3 * (y * 16 * kTiles + x);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], 128 + dc[b], 2) << b;
  }
}

TEST(DctTileExchange, DeltaWriteReproducesTheTileOnTheReference)
{
  std::mt19937 random(7);
  DctTile reference, tile;
  fillRandom(reference, random);
  copyTile(tile, reference);
  tile.coefficients()[0] = static_cast<std::int16_t>(reference.coefficients()[0] + 3);
  tile.coefficients()[70] = 12;
  tile.coefficients()[300] = -5;

  StripWriter writer(32, 16);
  int differing = 0, equal = 0;
  ASSERT_TRUE(reference.CopyOutCoeff(writer.arrays(), writer.info(), 0, 0));
  ASSERT_TRUE(tile.CopyOutDeltaCoeff(writer.arrays(), writer.info(), &reference, 1, 0, &differing, &equal));
  EXPECT_EQ(differing, 3);
  EXPECT_GT(equal, 0);
  StripReader reader(writer.finish());
  DctTile received;
  copyTile(received, reference);
  ASSERT_TRUE(received.CopyInDeltaCoeff(reader.arrays(), reader.info(), 1));
  EXPECT_TRUE(same(received, tile));
}

TEST(DctTileExchange, DeltaOfAnEqualTileIsZeros)
{
  std::mt19937 random(8);
  DctTile tile;
  fillRandom(tile, random);
  StripWriter writer(16, 16);
  int differing = 0, equal = 0;
  ASSERT_TRUE(tile.CopyOutDeltaCoeff(writer.arrays(), writer.info(), &tile, 0, 0, &differing, &equal));
  EXPECT_EQ(differing, 0);
  int nonZero = 0;
  for (int i = 0; i < DctTile::kCoefficients; ++i) nonZero += tile.coefficients()[i] != 0;
  EXPECT_EQ(equal, nonZero);
  StripReader reader(writer.finish());
  DctTile read;
  read.coefficients()[5] = 99;
  ASSERT_TRUE(read.CopyInCoeff(reader.arrays(), reader.info(), 0));
  EXPECT_TRUE(same(read, DctTile()));
}

TEST(DctTileExchange, SparseTileAgainstManyDifferencesIsWrittenPlainly)
{
  DctTile reference, tile;
  for (int i : {1, 2, 3, 4, 5}) reference.coefficients()[i] = 9;
  for (int i : {1, 100, 200}) tile.coefficients()[i] = 4;  // 3 non-zero against 7 differences
  StripWriter writer(16, 16);
  int differing = 0, equal = 0;
  ASSERT_TRUE(tile.CopyOutDeltaCoeff(writer.arrays(), writer.info(), &reference, 0, 0, &differing, &equal));
  EXPECT_EQ(differing, 7);
  EXPECT_EQ(equal, 0);
  StripReader reader(writer.finish());
  DctTile read;
  ASSERT_TRUE(read.CopyInCoeff(reader.arrays(), reader.info(), 0));
  EXPECT_TRUE(same(read, tile));
}

// Strips that do not hold 2×2 luminance and 1×1 chroma blocks per tile, and
// columns outside the strip, are refused without touching the tile.
TEST(DctTileExchange, StripsThatDoNotFitAreRefused)
{
  struct Row {
    int width, height, lumaSampling, column;
  };
  const Row rows[] = {
      {24, 16, 2, 1},  // the second tile is cut short
      {8, 16, 2, 0},   // narrower than a tile
      {4, 16, 2, 0},   // four blocks across a tile by the header's count
      {16, 8, 2, 0},   // lower than a tile
      {32, 16, 1, 0},  // 1×1 luminance sampling
      {32, 16, 2, 2},  // past the last column
      {32, 16, 2, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.width << "x" << row.height << " sampling " << row.lumaSampling
                                      << " column " << row.column);
    DctTile tile;
    tile.coefficients()[17] = 3;
    StripWriter writer(row.width, row.height, row.lumaSampling);
    EXPECT_FALSE(tile.CopyOutCoeff(writer.arrays(), writer.info(), row.column, 0));
    EXPECT_FALSE(tile.CopyOutDeltaCoeff(writer.arrays(), writer.info(), &tile, row.column, 0, nullptr, nullptr));
    StripReader reader(writer.finish());
    EXPECT_FALSE(tile.CopyInCoeff(reader.arrays(), reader.info(), row.column));
    EXPECT_FALSE(tile.CopyInDeltaCoeff(reader.arrays(), reader.info(), row.column));
    DctTile expected;
    expected.coefficients()[17] = 3;
    EXPECT_TRUE(same(tile, expected));
  }
  // A tile row below the strip is refused as well (libjpeg wants the rows
  // of a strip written from the top).
  DctTile tile;
  StripWriter writer(32, 32);
  EXPECT_TRUE(tile.CopyOutCoeff(writer.arrays(), writer.info(), 0, 0));
  EXPECT_TRUE(tile.CopyOutCoeff(writer.arrays(), writer.info(), 1, 1));
  EXPECT_FALSE(tile.CopyOutCoeff(writer.arrays(), writer.info(), 0, 2));
  writer.finish();
}

}  // namespace
