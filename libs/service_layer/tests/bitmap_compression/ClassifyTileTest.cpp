#include "bitmap_compression/ClassifyTile.h"

#include "CloudTesting.h"
#include "LogCapture.h"
#include "bitmap_compression/ColorStamps.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteTile.h"
#include "bitmap_compression/PixelMask.h"
#include "bitmap_compression/ReferenceTile.h"
#include "bitmap_compression/ShiftedColorTable.h"
#include "bitmap_compression/SingleColorTile.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/BitArray.h"
#include "graphic/Bitmap.h"
#include "graphic/RGBQUAD.h"
#include "graphic/Region.h"
#include "log/LogLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace service::bmp_processing;
using Statistics = ClassifyTile::Statistics;

constexpr std::uint32_t kWhite = 0x00ffffffu;
constexpr std::uint32_t kBlack = 0x00000000u;

// A smooth photo-like square: colours change by at most 2 per channel from
// a pixel to its neighbours, within a narrow range.
std::uint32_t photo(int x, int y)
{
  return static_cast<std::uint32_t>(150 + 2 * x) << 16 | 120u << 8 | static_cast<std::uint32_t>(90 + y);
}

class ClassifyTileTest : public ::testing::Test {
protected:
  void SetUp() override { InitializeShiftedColorTable(); }

  // Classifies the 16×16 pixels (stride 16) into tile (0, 0) of the target.
  PixelCloud::SegmentationProperties classify(const std::vector<std::uint32_t>& pixels)
  {
    target.PreserveWorkSize(hx::Point(1, 1), LAYER_COUNT);
    if (target.GetAdaptivePalette()->state() != SortedPixelClouds::CYCLE_OPEN)
      target.GetAdaptivePalette()->SetState(SortedPixelClouds::CYCLE_OPEN);
    return classifier.Classify(pixels.data(), 16, target, hx::Point(0, 0), target.GetAdaptivePalette());
  }

  ClassifyTile classifier;
  LayeredBitmapEx target{hx::Point(1, 1)};
};

std::vector<std::uint32_t> filled(std::uint32_t colour) { return std::vector<std::uint32_t>(256, colour); }

TEST_F(ClassifyTileTest, OneColourGoesToThePaletteLayerAndReplacesTheTrueColourTile)
{
  hx::Bitmap source(16, 16, false, 0x00336699u);
  LayeredBitmapEx previous;
  target.SetTile(hx::Point(0, 0), TRUECOLOR_LAYER, new TrueColorTile);
  Statistics stats[2];
  hx::BitArray changed[2];
  classifier.AnalyzeRects(target, stats, changed, hx::Point(), hx::Point(), hx::Region(hx::Rect(0, 0, 16, 16)),
                          source, previous, 0);

  const MicroTile* palette = target.getTile(0, 0, PALETTE_LAYER);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->GetType(), SINGLE_COLOR);
  EXPECT_EQ(static_cast<const SingleColorTile*>(palette)->colour(), 0x00336699u);
  EXPECT_EQ(target.getTile(0, 0, TRUECOLOR_LAYER), nullptr);
  EXPECT_NE(target.getTile(0, 0, REFERENCE_LAYER), nullptr);
  EXPECT_TRUE(classifier.mainColors().isMainColor(0x00336699u));
  EXPECT_EQ(stats[0], Statistics(hx::Rect(0, 0, 1, 1), 1));
  EXPECT_EQ(stats[1], Statistics(hx::Rect(937, 937, -937, -937), 0));
  EXPECT_TRUE(changed[0].test(0, 0));
  EXPECT_FALSE(changed[1].test(0, 0));
}

TEST_F(ClassifyTileTest, SmoothPhotoGoesToTheTrueColourLayerOnly)
{
  std::vector<std::uint32_t> pixels(256);
  for (int i = 0; i < 256; ++i) pixels[i] = photo(i % 16, i / 16);
  EXPECT_EQ(classify(pixels), PixelCloud::LOSSY_LAYER);
  EXPECT_EQ(classifier.paletteCloudCount(), 0);
  EXPECT_EQ(target.getTile(0, 0, PALETTE_LAYER), nullptr);
  const auto* lossy = static_cast<const TrueColorTile*>(target.getTile(0, 0, TRUECOLOR_LAYER));
  ASSERT_NE(lossy, nullptr);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(lossy->pixels()[i], pixels[i]) << i;
}

TEST_F(ClassifyTileTest, MainColouredTextOnAPhotoSplitsTheTile)
{
  ASSERT_EQ(classify(filled(kBlack)), PixelCloud::PALETTE_LAYER);  // black becomes a main colour
  std::vector<std::uint32_t> pixels(256);
  auto isText = [](int x, int y) { return y >= 6 && y <= 9 && x >= 2 && x <= 13; };
  for (int i = 0; i < 256; ++i) pixels[i] = isText(i % 16, i / 16) ? kBlack : photo(i % 16, i / 16);

  ASSERT_EQ(classify(pixels), PixelCloud::BOTH_LAYERS);
  // The lossy part's mean colour, from the pixels whose cloud went there.
  std::uint64_t sum[3] = {0, 0, 0}, n = 0;
  for (int i = 0; i < 256; ++i) {
    const PixelCloud* cloud = classifier.tileClouds().cloudOfIndex(classifier.pixelDescriptions()[i].cloudIndex);
    ASSERT_NE(cloud, nullptr);
    if (cloud->mRating != PixelCloud::LOSSY_LAYER) continue;
    ASSERT_FALSE(isText(i % 16, i / 16));
    for (int c = 0; c < 3; ++c) sum[c] += (pixels[i] >> (16 - 8 * c)) & 0xff;
    ++n;
  }
  ASSERT_GT(n, 63u);
  const auto mean = static_cast<std::uint32_t>(sum[0] / n << 16 | sum[1] / n << 8 | sum[2] / n);

  const auto* lossy = static_cast<const TrueColorTile*>(target.getTile(0, 0, TRUECOLOR_LAYER));
  const auto* lossless = static_cast<const PaletteTile<1>*>(target.getTile(0, 0, PALETTE_LAYER));
  ASSERT_NE(lossy, nullptr);
  ASSERT_NE(lossless, nullptr);
  ASSERT_EQ(lossless->GetType(), PALETTE_2_COLORS);
  ASSERT_GE(lossless->seeThroughSlot(), 0);
  EXPECT_EQ(PaletteBasedTile::IndexOf(lossless->entry(lossless->seeThroughSlot())), kSeeThroughIndex);
  for (int i = 0; i < 256; ++i) {
    const bool text = isText(i % 16, i / 16);
    EXPECT_EQ(lossless->slotOf(i) == lossless->seeThroughSlot(), !text) << i;
    EXPECT_EQ(lossy->pixels()[i], text ? mean : pixels[i]) << i;
  }
}

// White (a main colour by its own 128 or more pixels) around a block of
// another colour, whose border makes it an edge cloud of the lossy part.
class LossyPartSize : public ClassifyTileTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(LossyPartSize, DecidesWhetherAJpegTileIsWorthIt)
{
  const auto [width, height] = GetParam();
  std::vector<std::uint32_t> pixels = filled(kWhite);
  for (int y = 4; y < 4 + height; ++y)
    for (int x = 4; x < 4 + width; ++x) pixels[16 * y + x] = 0x002050a0u;
  const auto result = classify(pixels);
  if (width * height <= 63) {
    EXPECT_EQ(result, PixelCloud::PALETTE_LAYER);
    EXPECT_EQ(classifier.lossyCloudCount(), 0);
    EXPECT_EQ(classifier.paletteCloudCount(), 2);
    EXPECT_EQ(target.getTile(0, 0, TRUECOLOR_LAYER), nullptr);
  } else {
    EXPECT_EQ(result, PixelCloud::BOTH_LAYERS);
    EXPECT_EQ(classifier.lossyCloudCount(), 1);
    EXPECT_EQ(classifier.paletteCloudCount(), 1);
  }
  const MicroTile* lossless = target.getTile(0, 0, PALETTE_LAYER);
  ASSERT_NE(lossless, nullptr);
  EXPECT_EQ(lossless->GetType(), PALETTE_2_COLORS);
}

INSTANTIATE_TEST_SUITE_P(Pixels, LossyPartSize,
                         ::testing::Values(std::make_pair(9, 7), std::make_pair(8, 8), std::make_pair(7, 9)));

// Pixel (0, 0) of a black tile has one differing neighbour, (1, 0), whose
// squared distance is 158² + 6² (+ 1²).
class EdgeThreshold : public ClassifyTileTest, public ::testing::WithParamInterface<std::pair<std::uint32_t, bool>> {};

TEST_P(EdgeThreshold, LiesAbove25000)
{
  const auto [neighbour, edge] = GetParam();
  std::vector<std::uint32_t> pixels = filled(kBlack);
  pixels[1] = neighbour;
  classify(pixels);
  const PixelDescription& corner = classifier.pixelDescriptions()[0];
  EXPECT_EQ(corner.edgeEnergy, edge ? 25001 : 25000);
  EXPECT_EQ(corner.edge, edge);
  // The neighbour's own energy: to its left, lower-left, lower, right and
  // lower-right neighbours.
  EXPECT_EQ(classifier.pixelDescriptions()[1].edgeEnergy, 5 * corner.edgeEnergy);
  // (0, 1) does not count its upper-right neighbour.
  EXPECT_EQ(classifier.pixelDescriptions()[16].edgeEnergy, 0);
}

INSTANTIATE_TEST_SUITE_P(Energy, EdgeThreshold,
                         ::testing::Values(std::make_pair(0x009e0600u, false), std::make_pair(0x009e0601u, true)));

// Every pixel of a busy square, with and without alpha in its colours, sums
// the colour distances to its seven neighbours other than the upper-right
// one; squares of one colour have none.
class EdgeEnergy : public ClassifyTileTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(EdgeEnergy, SumsSevenNeighbours)
{
  const std::uint32_t alpha = GetParam();
  std::vector<std::uint32_t> pixels(256);
  std::uint32_t state = 12345;
  for (std::uint32_t& p : pixels) {
    state = state * 1103515245u + 12345u;
    // Runs of one colour between changes, as on a screen.
    p = (state >> 28) < 6 && &p != pixels.data() ? (&p)[-1] : ((state >> 4) & 0x00ffffffu) | alpha;
  }
  classify(pixels);
  constexpr int kNeighbours[7][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      std::int64_t expected = 0;
      for (const auto& n : kNeighbours) {
        const int nx = x + n[0], ny = y + n[1];
        if (nx < 0 || ny < 0 || nx > 15 || ny > 15) continue;
        expected += hx::RGBQUAD::RgbSquareDistance(pixels[16 * y + x], pixels[16 * ny + nx]);
      }
      ASSERT_EQ(classifier.pixelDescriptions()[16 * y + x].edgeEnergy, expected) << x << "," << y;
    }
  classify(filled(0x00123456u | alpha));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(classifier.pixelDescriptions()[i].edgeEnergy, 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Alpha, EdgeEnergy, ::testing::Values(0u, 0x80000000u));

// Squares whose runs of one colour start and end anywhere: across row
// ends, at the last pixel, one pixel long, with edge pixels inside them, and
// with more distinct colours than the tile set holds clouds.
std::vector<std::uint32_t> runSquare(int kind)
{
  std::vector<std::uint32_t> pixels(256);
  std::uint32_t state = 777u + static_cast<std::uint32_t>(kind);
  auto next = [&] { return state = state * 1103515245u + 12345u; };
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t r = next();
    switch (kind) {
    case 0:  // long runs of far-apart colours: edges inside runs, runs across rows
      pixels[i] = i > 0 && (r >> 28) < 13 ? pixels[i - 1] : ((r >> 4) & 0x00ffffffu);
      break;
    case 1:  // antialiased-text-like greys on white, many close shades
      pixels[i] = (r >> 28) < 9 ? kWhite : 0x010101u * ((r >> 8) & 0xffu);
      break;
    case 2:  // two colours alternating pixel by pixel, then one run to the end
      pixels[i] = i >= 200 ? 0x00102030u : (i % 2 == 0 ? kBlack : kWhite);
      break;
    case 3:  // all pixels one colour but the first
      pixels[i] = i == 0 ? kBlack : 0x00336699u;
      break;
    case 4:  // one colour throughout
      pixels[i] = 0x00336699u;
      break;
    case 5:  // one colour with alpha throughout
      pixels[i] = 0x80336699u;
      break;
    case 6:  // one colour but a far one at 62 and 130: the run from 63 to 129
             // spans three words, with edge pixels at its start and in each
      pixels[i] = i == 62 || i == 130 ? kWhite : 0x00336699u;
      break;
    default:  // two shades of 0x336699 row by row: one cloud, not one colour
      pixels[i] = (i / 16) % 2 == 0 ? 0x00336699u : 0x0033669au;
      break;
    }
  }
  return pixels;
}

constexpr int kRunSquares = 8;

class RunAssignment : public ClassifyTileTest, public ::testing::WithParamInterface<int> {
protected:
  // The classifier's descriptions and clouds of the square it classified
  // last against inserting the square's pixels one by one in row order.
  void expectAsPixelByPixel(const std::vector<std::uint32_t>& pixels)
  {
    const PixelDescription* described = classifier.pixelDescriptions();
    SortedPixelClouds expected(ClassifyTile::kTileClouds);
    const bool flat = std::all_of(pixels.begin(), pixels.end(), [&](std::uint32_t p) { return p == pixels[0]; });
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(described[i].colour, pixels[static_cast<std::size_t>(i)]) << i;
      ASSERT_EQ(described[i].edge, described[i].edgeEnergy > ClassifyTile::kEdgeEnergy) << i;
      if (flat) {
        ASSERT_EQ(described[i].edgeEnergy, 0) << i;
      }
      const int index = expected.InsertPixel(pixels[static_cast<std::size_t>(i)], described[i].edge ? 1 : 0);
      ASSERT_EQ(described[i].cloudIndex, index) << i;
    }
    // Classify packs its set before rating; so does the expectation.
    expected.PackClouds(ClassifyTile::kTilePackThreshold, 0);
    bmp_testing::expectSameClouds(classifier.tileClouds(), expected);
  }
};

// Runs of one colour go to the tile set at once; what they leave must be
// what inserting the square's pixels one by one in row order leaves: the
// same cloud index and edge flag for every pixel, and the same clouds.
TEST_P(RunAssignment, EqualsInsertingPixelByPixel)
{
  const std::vector<std::uint32_t> pixels = runSquare(GetParam());
  classify(pixels);
  expectAsPixelByPixel(pixels);
}

// The same after squares whose descriptions differ everywhere: a text square
// (whose two-colour tile reads its descriptions) and then a square of
// 0x336699, which makes that a main colour, so that a square of it or of its
// two shades goes to a single-colour tile, which reads none of them. Only
// the square's own colours, energies and clouds may be read back.
TEST_P(RunAssignment, EqualsInsertingPixelByPixelAfterOtherSquares)
{
  const std::vector<std::uint32_t> pixels = runSquare(GetParam());
  classify(runSquare(1));
  classify(filled(0x00336699u));
  const auto result = classify(pixels);
  if (GetParam() == 4 || GetParam() == 7) {
    ASSERT_EQ(result, PixelCloud::PALETTE_LAYER);
    ASSERT_NE(target.getTile(0, 0, PALETTE_LAYER), nullptr);
    EXPECT_EQ(target.getTile(0, 0, PALETTE_LAYER)->GetType(), SINGLE_COLOR);
  }
  expectAsPixelByPixel(pixels);
}

INSTANTIATE_TEST_SUITE_P(Squares, RunAssignment, ::testing::Range(0, kRunSquares));

// Squares without edge pixels whose clouds the rating could not send to the
// palette layer are decided before their clouds are built, which leaves the
// tile set empty. Each case lies on one side of a rule of that decision; a
// second classifier takes every square through all steps, clouds included,
// and both must agree on the result, the tiles and the main colours.
struct EarlyCase {
  const char* name;
  // The squares classified before the one looked at.
  std::vector<std::vector<std::uint32_t>> before;
  std::vector<std::uint32_t> square;
  bool decidedEarly;
  // When not 0, the square is the smooth photo with this energy at (0, 15),
  // made when the test runs: the colour's search takes a quarter of a
  // second here, which the test program would otherwise pay at each start,
  // whatever tests it is asked to run.
  std::uint32_t energyAt015 = 0;
};

// A colour close to the smooth photo's (no edges), but none of its colours.
constexpr std::uint32_t kNearPhoto = 0x00a67962u;
// One that no photo pixel joins, still without edges beside them.
constexpr std::uint32_t kApartFromPhoto = 0x00c87860u;

std::vector<std::uint32_t> smoothPhoto(std::uint32_t alpha = 0)
{
  std::vector<std::uint32_t> pixels(256);
  for (int i = 0; i < 256; ++i) pixels[i] = photo(i % 16, i / 16) | alpha;
  return pixels;
}

// The smooth photo with n pixels of the colour: the first n in row order
// (whole vector lanes of one colour), or spread over the square.
std::vector<std::uint32_t> withColour(int n, bool packed, std::uint32_t colour = kNearPhoto, std::uint32_t alpha = 0)
{
  std::vector<std::uint32_t> pixels = smoothPhoto(alpha);
  for (int k = 0; k < n; ++k) pixels[static_cast<std::size_t>(packed ? k : (3 * k) % 256)] = colour;
  return pixels;
}

// The smooth photo whose pixel (0, 15) has the energy: that pixel has only
// two neighbours, each of them about half the energy away, so that no
// other pixel comes near it. The parity of the sum depends on the two
// neighbours' blue, so the right one may take the upper one's blue.
std::vector<std::uint32_t> withEnergyAt015(std::uint32_t energy)
{
  std::vector<std::uint32_t> pixels = smoothPhoto();
  const std::uint32_t up = pixels[16 * 14];
  for (const std::uint32_t right : {pixels[16 * 15 + 1], pixels[16 * 15 + 1] - 1}) {
    pixels[16 * 15 + 1] = right;
    for (std::uint32_t g = 0; g < 256; ++g)
      for (std::uint32_t b = 0; b < 256; ++b)
        for (std::uint32_t r = 140; r < 170; ++r) {
          const std::uint32_t c = r << 16 | g << 8 | b;
          if (hx::RGBQUAD::RgbSquareDistance(c, up) + hx::RGBQUAD::RgbSquareDistance(c, right) == energy) {
            pixels[16 * 15] = c;
            return pixels;
          }
        }
  }
  ADD_FAILURE() << "no colour gives " << energy;
  return pixels;
}

// A case's square, its energy square made now where it names one.
template <class Case>
std::vector<std::uint32_t> squareOf(const Case& c)
{
  return c.energyAt015 != 0 ? withEnergyAt015(c.energyAt015) : c.square;
}

// The smooth photo with the colour on the given pixels.
std::vector<std::uint32_t> withColourAt(const std::vector<int>& at)
{
  std::vector<std::uint32_t> pixels = smoothPhoto();
  for (int i : at) pixels[static_cast<std::size_t>(i)] = kNearPhoto;
  return pixels;
}

// Pixels first + k and second + k for k from 0 to n − 1, and the extra ones.
std::vector<int> pairedAt(int first, int second, int n, std::vector<int> extra = {})
{
  for (int k = 0; k < n; ++k) {
    extra.push_back(first + k);
    extra.push_back(second + k);
  }
  return extra;
}

// The pixels from first to last, both included, and the extra ones.
std::vector<int> spanAt(int first, int last, std::vector<int> extra = {})
{
  for (int i = first; i <= last; ++i) extra.push_back(i);
  return extra;
}

// A square of distinct colours whose red steps by `step` between every
// other column (or row), green by 8 between rows and blue by 1 between
// columns. An inner pixel's energy is 5·step² + 325, an edge from step 71
// on; the largest channel steps of the neighbour pairs are step, 8 and 1,
// which keep every energy at or below 7·(step² + 65), no more than 25000 up
// to step 59.
std::vector<std::uint32_t> zigzag(int step, bool rows)
{
  std::vector<std::uint32_t> pixels(256);
  for (int i = 0; i < 256; ++i) {
    const int x = i % 16, y = i / 16;
    const int red = 90 + ((rows ? y : x) % 2 == 1 ? step : 0);
    pixels[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(red << 16 | (8 * y) << 8 | (100 + x));
  }
  return pixels;
}

// Rows of one colour each, red rising by `rise` from one row to the next or,
// with rise 0, alternating between two reds `step` apart (16 runs of one
// colour, the pixel in row `odd` at column 5 taking another red when not
// −1, which makes more runs).
std::vector<std::uint32_t> rowsOfOneColour(int rise, int step, std::uint32_t alpha = 0, int odd = -1)
{
  std::vector<std::uint32_t> pixels(256);
  for (int i = 0; i < 256; ++i) {
    const int x = i % 16, y = i / 16;
    int red = rise != 0 ? 20 + rise * y : 90 + (y % 2 == 1 ? step : 0);
    if (y == odd && x == 5) red += 1;
    pixels[static_cast<std::size_t>(i)] = alpha | static_cast<std::uint32_t>(red << 16 | 0x4070);
  }
  return pixels;
}

// Rows of four reds in turn (90, 170, 93, 173): two clouds of two shades
// each, so neither names a main colour, with edge pixels between all rows;
// whether a cloud counts them decides its rating.
std::vector<std::uint32_t> rowsOfFourReds()
{
  static const int reds[4] = {90, 170, 93, 173};
  std::vector<std::uint32_t> pixels(256);
  for (int i = 0; i < 256; ++i) pixels[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(reds[i / 16 % 4] << 16 | 0x4070);
  return pixels;
}

std::vector<EarlyCase> earlyCases()
{
  // 120 pixels of the colour first, the last 8 after 128 others: the
  // colour holds half of every column pair, no more.
  std::vector<std::uint32_t> firstAndLast = withColour(120, true);
  std::fill(firstAndLast.begin() + 248, firstAndLast.end(), kNearPhoto);
  // The photo in runs of two and of three pixels: 128 and 86 runs.
  auto inRuns = [](int length) {
    std::vector<std::uint32_t> pixels = smoothPhoto();
    for (std::size_t i = 0; i < 256; ++i) pixels[i] = pixels[i - i % static_cast<std::size_t>(length)];
    return pixels;
  };
  std::vector<int> evenPixels;
  for (int i = 0; i < 256; i += 2) evenPixels.push_back(i);
  std::vector<std::uint32_t> mixedAlpha = withColour(128, false);
  for (std::size_t i = 0; i < 256; i += 2)
    if (mixedAlpha[i] == kNearPhoto) mixedAlpha[i] |= 0x01000000u;
  return {
      {"SmoothPhoto", {}, smoothPhoto(), true},
      {"SmoothPhotoWithAlpha", {}, smoothPhoto(0x80000000u), true},
      {"SmoothPhotoInRunsOfTwo", {}, inRuns(2), true},
      {"SmoothPhotoInRunsOfThree", {}, inRuns(3), false},
      {"ColourOn127SpreadPixels", {}, withColour(127, false), true},
      {"ColourOn127PackedPixels", {}, withColour(127, true), true},
      {"ColourOn128SpreadPixels", {}, withColour(128, false), false},
      {"ColourOn128PackedPixels", {}, withColour(128, true), false},
      {"ColourOn128PixelsFirstAndLast", {}, firstAndLast, false},
      {"ColourOn128PixelsWithAlpha", {}, withColour(128, false, kNearPhoto | 0x80000000u, 0x80000000u), false},
      {"ColourOn128PixelsHalfWithAlpha", {}, mixedAlpha, false},
      // The pixels k, k + 85 and k + 170 (row order, k up to 84) are places
      // where a colour on half the square must repeat, for 21 k at least: a
      // colour on 86 pixels that never does, on 127 that does, on 128 that
      // repeats only between the first and second, the first and third, or
      // the second and third of those places, on the last half, on every
      // other pixel, and on all three places of 20 or of 21 k (the first or
      // the last ones) and one of the others.
      {"ColourOn86PixelsNeverRepeatingFarApart", {}, withColourAt(spanAt(0, 84, {255})), true},
      {"ColourOn127PixelsRepeatingFarApart", {}, withColourAt(pairedAt(0, 85, 63, {255})), true},
      {"ColourOn128PixelsRepeatingFirstAndSecond", {}, withColourAt(pairedAt(0, 85, 64)), false},
      {"ColourOn128PixelsRepeatingFirstAndThird", {}, withColourAt(pairedAt(0, 170, 64)), false},
      {"ColourOn128PixelsRepeatingSecondAndThird", {}, withColourAt(pairedAt(85, 170, 64)), false},
      {"ColourOn128PixelsRepeatingAtTheEnd", {}, withColourAt(pairedAt(128, 213, 43, spanAt(171, 212))), false},
      {"ColourOnEveryOtherPixel", {}, withColourAt(evenPixels), false},
      {"ColourOn126PixelsRepeatingAt20", {}, withColourAt(spanAt(0, 84, spanAt(85, 104, spanAt(170, 189, {255})))), true},
      {"ColourOn128PixelsRepeatingAt21", {}, withColourAt(spanAt(0, 84, spanAt(85, 105, spanAt(170, 190, {255})))), false},
      {"ColourOn128PixelsRepeatingAtTheLast21", {}, withColourAt(spanAt(0, 84, spanAt(149, 169, spanAt(234, 255)))),
       false},
      // Steps small enough to rule out any edge without the energies, steps
      // just too large for that, the largest without an edge pixel and the
      // smallest with one.
      {"ColumnStepsOf59", {}, zigzag(59, false), true},
      {"ColumnStepsOf60", {}, zigzag(60, false), true},
      {"ColumnStepsOf70", {}, zigzag(70, false), true},
      {"ColumnStepsOf71", {}, zigzag(71, false), false},
      {"RowStepsOf59", {}, zigzag(59, true), true},
      {"RowStepsOf60", {}, zigzag(60, true), true},
      {"RowStepsOf70", {}, zigzag(70, true), true},
      {"RowStepsOf71", {}, zigzag(71, true), false},
      // Squares of few runs: no edge pixel for certain within the bounds of
      // the whole square's range (rising by 3, alternating by 59) or of its
      // steps (rising by 10: a range of 150); beyond both but without edges
      // (60, 70); with edges (71); with alpha; with one run too many. Their
      // clouds are built in every case.
      {"RowsRisingBy3", {}, rowsOfOneColour(3, 0), false},
      {"RowsRisingBy10", {}, rowsOfOneColour(10, 0), false},
      {"RowsAlternatingBy59", {}, rowsOfOneColour(0, 59), false},
      {"RowsAlternatingBy60", {}, rowsOfOneColour(0, 60), false},
      {"RowsAlternatingBy70", {}, rowsOfOneColour(0, 70), false},
      {"RowsAlternatingBy71", {}, rowsOfOneColour(0, 71), false},
      {"RowsAlternatingBy59WithAlpha", {}, rowsOfOneColour(0, 59, 0x80000000u), false},
      {"RowsAlternatingBy59AndOnePixel", {}, rowsOfOneColour(0, 59, 0, 7), false},
      {"RowsAlternatingBy59AfterTheirColours", {filled(0x005a4070u), filled(0x00954070u)}, rowsOfOneColour(0, 59), false},
      {"RowsOfFourRedsWithEdges", {}, rowsOfFourReds(), false},
      {"EnergyOf25000", {}, {}, true, 25000},
      {"EnergyOf25001", {}, {}, false, 25001},
      {"PixelOfAMainColour", {filled(kNearPhoto)}, withColour(1, false), false},
      {"PixelNextToAMainColour", {filled(kNearPhoto + 1)}, withColour(1, false), true},
      {"ColourOn100PixelsOfAMainColour", {filled(kApartFromPhoto)}, withColour(100, true, kApartFromPhoto), false},
      {"PixelsOfTheLastOfEightMainColours",
       {filled(0x010101u), filled(0x020202u), filled(0x030303u), filled(0x040404u), filled(0x050505u),
        filled(0x060606u), filled(0x070707u), filled(kNearPhoto)},
       withColour(3, false),
       false},
      {"EightOtherMainColours",
       {filled(0x010101u), filled(0x020202u), filled(0x030303u), filled(0x040404u), filled(0x050505u),
        filled(0x060606u), filled(0x070707u), filled(0x080808u)},
       withColour(3, false),
       true},
  };
}

class EarlyDecision : public ClassifyTileTest, public ::testing::WithParamInterface<EarlyCase> {};

TEST_P(EarlyDecision, GivesWhatTheCloudsGive)
{
  const EarlyCase& c = GetParam();
  ClassifyTile stepwise;
  LayeredBitmapEx stepwiseTarget{hx::Point(1, 1)};
  auto classifyStepwise = [&](const std::vector<std::uint32_t>& pixels) {
    stepwiseTarget.PreserveWorkSize(hx::Point(1, 1), LAYER_COUNT);
    if (stepwiseTarget.GetAdaptivePalette()->state() != SortedPixelClouds::CYCLE_OPEN)
      stepwiseTarget.GetAdaptivePalette()->SetState(SortedPixelClouds::CYCLE_OPEN);
    stepwise.Reset();
    stepwise.copyIn(pixels.data(), 16);
    return stepwise.estimateAndAssign(pixels.data(), 16, stepwiseTarget, hx::Point(0, 0),
                                      stepwiseTarget.GetAdaptivePalette());
  };
  for (const auto& square : c.before) ASSERT_EQ(classify(square), classifyStepwise(square));
  ASSERT_EQ(classifier.mainColors().entries(), stepwise.mainColors().entries());

  const std::vector<std::uint32_t> square = squareOf(c);
  const auto result = classify(square);
  EXPECT_EQ(classifier.tileClouds().map().empty(), c.decidedEarly);
  EXPECT_EQ(result, classifyStepwise(square));
  EXPECT_EQ(classifier.mainColors().entries(), stepwise.mainColors().entries());
  if (c.decidedEarly) {
    EXPECT_EQ(result, PixelCloud::LOSSY_LAYER);
  }
  // A main colour's own cloud goes to the palette layer even without edges.
  if (std::string(c.name) == "ColourOn100PixelsOfAMainColour") {
    EXPECT_EQ(result, PixelCloud::BOTH_LAYERS);
  }

  std::int32_t most = 0;
  for (int i = 0; i < 256; ++i) {
    const PixelDescription& got = classifier.pixelDescriptions()[i];
    ASSERT_EQ(got.colour, square[static_cast<std::size_t>(i)]) << i;
    ASSERT_EQ(got.edgeEnergy, stepwise.pixelDescriptions()[i].edgeEnergy) << i;
    ASSERT_EQ(got.edge, stepwise.pixelDescriptions()[i].edge) << i;
    most = std::max(most, got.edgeEnergy);
  }
  if (std::string(c.name).starts_with("Energy")) {
    EXPECT_EQ(most, c.decidedEarly ? 25000 : 25001);
  }

  for (LAYER layer : {PALETTE_LAYER, TRUECOLOR_LAYER}) {
    const MicroTile* got = target.getTile(0, 0, layer);
    const MicroTile* expected = stepwiseTarget.getTile(0, 0, layer);
    ASSERT_EQ(got == nullptr, expected == nullptr) << layer;
    if (got == nullptr) continue;
    EXPECT_EQ(got->GetType(), expected->GetType()) << layer;
    if (layer == TRUECOLOR_LAYER) {
      const auto* a = static_cast<const TrueColorTile*>(got);
      const auto* b = static_cast<const TrueColorTile*>(expected);
      for (int i = 0; i < 256; ++i) ASSERT_EQ(a->pixels()[i], b->pixels()[i]) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Squares, EarlyDecision, ::testing::ValuesIn(earlyCases()),
                         [](const ::testing::TestParamInfo<EarlyCase>& info) { return std::string(info.param.name); });

// The descriptions of a square are whole whichever way the square was
// decided, also when the first thing that reads them is a step that
// rewrites only their colours: each square is classified after another one
// by two classifiers. The first reads the descriptions at once; the second
// copies a third square's colours in before anything reads them, which
// must leave the classified square's energies, edge flags and cloud
// indices beside the new colours.
struct DescribedCase {
  const char* name;
  std::vector<std::uint32_t> square;
  bool lossyOnly;
  // As the early cases' (above).
  std::uint32_t energyAt015 = 0;
};

std::vector<DescribedCase> describedCases()
{
  return {
      {"DecidedWithoutClouds", smoothPhoto(), true},
      {"LossyThroughItsClouds", {}, false, 25001},
      {"ThroughItsClouds", runSquare(0), false},
      {"TextThroughItsClouds", runSquare(1), false},
      {"OfOneColour", filled(0x00336699u), false},
  };
}

class Descriptions : public ClassifyTileTest, public ::testing::WithParamInterface<DescribedCase> {};

TEST_P(Descriptions, StayWholeUntilTheColoursOfTheNextSquareComeIn)
{
  const DescribedCase& c = GetParam();
  const std::vector<std::uint32_t> before = runSquare(2), after = runSquare(1);
  const std::vector<std::uint32_t> square = squareOf(c);
  const auto beforeResult = classify(before);
  const auto result = classify(square);
  EXPECT_EQ(result == PixelCloud::LOSSY_LAYER && classifier.tileClouds().map().empty(), c.lossyOnly);
  const std::vector<PixelDescription> expected(classifier.pixelDescriptions(), classifier.pixelDescriptions() + 256);
  if (std::string(c.name) == "LossyThroughItsClouds") {
    // No palette tile read these descriptions before the test did.
    EXPECT_EQ(result, PixelCloud::LOSSY_LAYER);
    EXPECT_FALSE(classifier.tileClouds().map().empty());
  }

  ClassifyTile second;
  LayeredBitmapEx secondTarget{hx::Point(1, 1)};
  for (const auto* pixels : {&before, &square}) {
    secondTarget.PreserveWorkSize(hx::Point(1, 1), LAYER_COUNT);
    if (secondTarget.GetAdaptivePalette()->state() != SortedPixelClouds::CYCLE_OPEN)
      secondTarget.GetAdaptivePalette()->SetState(SortedPixelClouds::CYCLE_OPEN);
    ASSERT_EQ(second.Classify(pixels->data(), 16, secondTarget, hx::Point(0, 0), secondTarget.GetAdaptivePalette()),
              pixels == &before ? beforeResult : result);
  }
  second.copyIn(after.data(), 16);
  for (int i = 0; i < 256; ++i) {
    const PixelDescription& got = second.pixelDescriptions()[i];
    ASSERT_EQ(got.colour, after[static_cast<std::size_t>(i)]) << i;
    ASSERT_EQ(got.edgeEnergy, expected[static_cast<std::size_t>(i)].edgeEnergy) << i;
    ASSERT_EQ(got.cloudIndex, expected[static_cast<std::size_t>(i)].cloudIndex) << i;
    ASSERT_EQ(got.edge, expected[static_cast<std::size_t>(i)].edge) << i;
    ASSERT_EQ(expected[static_cast<std::size_t>(i)].colour, square[static_cast<std::size_t>(i)]) << i;
    if (c.lossyOnly) ASSERT_EQ(expected[static_cast<std::size_t>(i)].cloudIndex, -1) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Squares, Descriptions, ::testing::ValuesIn(describedCases()),
                         [](const ::testing::TestParamInfo<DescribedCase>& info) { return std::string(info.param.name); });

// Every whole square's reference tile holds the slices of its pixels,
// squares of one colour (which take theirs from the colour) among others
// in both orders across a row of squares.
TEST_F(ClassifyTileTest, WholeSquaresLeaveTheReferenceOfTheirPixels)
{
  const std::vector<std::vector<std::uint32_t>> squares = {filled(0x00336699u), runSquare(1), filled(0x80102030u),
                                                           smoothPhoto(), runSquare(2), filled(kWhite)};
  const int width = 16 * static_cast<int>(squares.size());
  hx::Bitmap source(width, 16, false, 0u);
  for (std::size_t s = 0; s < squares.size(); ++s)
    for (int n = 0; n < 256; ++n) source.row(n / 16)[16 * s + n % 16] = squares[s][static_cast<std::size_t>(n)];
  LayeredBitmapEx layered, previous;
  Statistics stats[2];
  classifier.AnalyzeRects(layered, stats, nullptr, hx::Point(), hx::Point(), hx::Region(hx::Rect(0, 0, width, 16)),
                          source, previous, 0);
  for (std::size_t s = 0; s < squares.size(); ++s) {
    const MicroTile* held = layered.getTile(static_cast<int>(s), 0, REFERENCE_LAYER);
    ASSERT_NE(held, nullptr) << s;
    ASSERT_EQ(held->GetType(), REFERENCE) << s;
    ReferenceTile expected;
    expected.CopyIn(squares[s].data(), 16, service::PixelMask<16, 16>::full());
    for (int y = 0; y < 16; ++y)
      ASSERT_EQ(static_cast<const ReferenceTile*>(held)->rows()[y], expected.rows()[y]) << "square " << s << " row " << y;
  }
}

TEST_F(ClassifyTileTest, PartialCellClassifiesTheRestAsBackgroundAndRecordsOnlyTheCell)
{
  constexpr std::uint32_t kCellColour = 0x004080c0u;
  hx::Bitmap source(16, 16, false, kCellColour);
  for (int y = 0; y < 16; ++y)
    for (int x = 8; x < 16; ++x) source.row(y)[x] = static_cast<std::uint32_t>(x * 37 + y * 91) * 0x010307u & kWhite;
  LayeredBitmapEx previous;
  Statistics stats[2];
  classifier.AnalyzeRects(target, stats, nullptr, hx::Point(), hx::Point(), hx::Region(hx::Rect(0, 0, 8, 16)),
                          source, previous, kCellColour);

  const MicroTile* palette = target.getTile(0, 0, PALETTE_LAYER);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->GetType(), SINGLE_COLOR);
  EXPECT_EQ(target.getTile(0, 0, TRUECOLOR_LAYER), nullptr);
  const auto* reference = static_cast<const ReferenceTile*>(target.getTile(0, 0, REFERENCE_LAYER));
  ASSERT_NE(reference, nullptr);
  int nonZero = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const std::uint32_t expected = x < 8 ? ReferenceTile::SliceOf(kCellColour, x, y) : 0;
      ASSERT_EQ(reference->slice(x, y), expected) << x << "," << y;
      nonZero += expected != 0;
    }
  EXPECT_GT(nonZero, 64);
}

// A following frame over the tiles the target holds: a changed whole square
// writes its true-colour and reference tiles in place and they end as new
// ones would; a square that leaves the true-colour layer loses its tile; a
// partial cell starts from a clear fingerprint rather than the old one.
TEST_F(ClassifyTileTest, AFollowingFrameRewritesTheTilesItHoldsInPlace)
{
  const auto otherPhoto = [](int x, int y) {
    return static_cast<std::uint32_t>(100 + 2 * y) << 16 | 130u << 8 | static_cast<std::uint32_t>(60 + x);
  };
  hx::Bitmap source(32, 16, false, kWhite);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) source.row(y)[x] = photo(x & 15, y);
  const hx::Region all(hx::Rect(0, 0, 32, 16));
  Statistics stats[2];
  classifier.AnalyzeRects(target, stats, nullptr, hx::Point(), hx::Point(), all, source, target, 0);
  ASSERT_EQ(stats[1].second, 2u);
  const MicroTile* lossy = target.getTile(0, 0, TRUECOLOR_LAYER);
  const MicroTile* reference = target.getTile(0, 0, REFERENCE_LAYER);
  ASSERT_NE(lossy, nullptr);
  ASSERT_NE(reference, nullptr);
  const std::uint32_t trueColours = TrueColorTile::statistics().allocatedBlocks;
  const std::uint32_t references = ReferenceTile::statistics().allocatedBlocks;

  // Square 0 shows another photo, square 1 one colour (with alpha in the
  // source, which the tiles leave out).
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      source.row(y)[x] = otherPhoto(x, y) | 0x7f000000u;
      source.row(y)[16 + x] = 0x00336699u;
    }
  classifier.AnalyzeRects(target, stats, nullptr, hx::Point(), hx::Point(), all, source, target, 0);
  ASSERT_EQ(stats[1], Statistics(hx::Rect(0, 0, 1, 1), 1));
  EXPECT_EQ(target.getTile(0, 0, TRUECOLOR_LAYER), lossy);
  EXPECT_EQ(target.getTile(0, 0, REFERENCE_LAYER), reference);
  EXPECT_EQ(target.getTile(1, 0, TRUECOLOR_LAYER), nullptr);
  EXPECT_EQ(TrueColorTile::statistics().allocatedBlocks, trueColours - 1);
  EXPECT_EQ(ReferenceTile::statistics().allocatedBlocks, references);
  TrueColorTile freshColours;
  ReferenceTile freshReference;
  freshColours.CopyIn(source.row(0), source.width(), TileMask::full());
  freshReference.CopyIn(source.row(0), source.width(), TileMask::full());
  EXPECT_TRUE(lossy->equals(freshColours, TileMask::full()));
  EXPECT_TRUE(reference->equals(freshReference, TileMask()));

  // The left half of square 0 in white: the right half's slices are clear.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) source.row(y)[x] = kWhite;
  classifier.AnalyzeRects(target, stats, nullptr, hx::Point(), hx::Point(), hx::Region(hx::Rect(0, 0, 8, 16)), source,
                          target, 0);
  const auto* partial = static_cast<const ReferenceTile*>(target.getTile(0, 0, REFERENCE_LAYER));
  ASSERT_NE(partial, nullptr);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(partial->slice(x, y), x < 8 ? ReferenceTile::SliceOf(kWhite, x, y) : 0u) << x << "," << y;
}

TEST_F(ClassifyTileTest, TilesEqualToTheirReferenceAreSkipped)
{
  hx::Bitmap source(32, 16, false, kWhite);
  for (int x = 16; x < 32; ++x) source.row(5)[x] = kBlack;
  const hx::Region all(hx::Rect(0, 0, 32, 16));
  LayeredBitmapEx empty, first;
  Statistics stats[2];
  classifier.AnalyzeRects(first, stats, nullptr, hx::Point(), hx::Point(), all, source, empty, 0);
  ASSERT_EQ(stats[0].second, 2u);

  LayeredBitmapEx second;
  hx::BitArray changed[2];
  classifier.AnalyzeRects(second, stats, changed, hx::Point(), hx::Point(), all, source, first, 0);
  EXPECT_EQ(stats[0], Statistics(hx::Rect(937, 937, -937, -937), 0));
  EXPECT_EQ(stats[1], Statistics(hx::Rect(937, 937, -937, -937), 0));
  for (int x = 0; x < 2; ++x) {
    EXPECT_FALSE(changed[0].test(x, 0));
    EXPECT_FALSE(changed[1].test(x, 0));
    for (LAYER layer : {PALETTE_LAYER, TRUECOLOR_LAYER, REFERENCE_LAYER}) EXPECT_EQ(second.getTile(x, 0, layer), nullptr);
  }

  // One changed pixel brings back only its tile.
  source.row(9)[20] = kBlack;
  classifier.AnalyzeRects(second, stats, changed, hx::Point(), hx::Point(), all, source, first, 0);
  EXPECT_EQ(stats[0], Statistics(hx::Rect(1, 0, 2, 1), 1));
  EXPECT_FALSE(changed[0].test(0, 0));
  EXPECT_TRUE(changed[0].test(1, 0));
  EXPECT_EQ(second.getTile(0, 0, REFERENCE_LAYER), nullptr);
  EXPECT_NE(second.getTile(1, 0, REFERENCE_LAYER), nullptr);
}

// Each classified tile is one span of the first three phases, of the
// lossy phase when it has a lossy part and of the lossless phase when it has
// a palette part; tiles equal to their reference add none.
TEST_F(ClassifyTileTest, EachClassifiedTileTimesItsPhases)
{
  hx::Bitmap source(48, 16, false, kWhite);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) source.row(y)[16 + x] = photo(x, y);
  for (int x = 32; x < 48; ++x) source.row(7)[x] = kBlack;
  const hx::Region all(hx::Rect(0, 0, 48, 16));
  LayeredBitmapEx empty, first;
  Statistics stats[2];
  classifier.AnalyzeRects(first, stats, nullptr, hx::Point(), hx::Point(), all, source, empty, 0);
  ASSERT_EQ(stats[0].second, 2u);
  ASSERT_EQ(stats[1].second, 1u);
  const std::uint32_t expected[ClassifyTile::PHASE_COUNT] = {3, 3, 3, 1, 2};
  for (int p = 0; p < ClassifyTile::PHASE_COUNT; ++p) {
    const auto& counter = classifier.counter(ClassifyTile::Phase(p));
    EXPECT_EQ(counter.count, expected[p]) << "phase " << p;
    EXPECT_LE(counter.shortest, counter.longest) << "phase " << p;
    EXPECT_LE(counter.longest, counter.total) << "phase " << p;
  }

  LayeredBitmapEx second;
  classifier.AnalyzeRects(second, stats, nullptr, hx::Point(), hx::Point(), all, source, first, 0);
  for (int p = 0; p < ClassifyTile::PHASE_COUNT; ++p)
    EXPECT_EQ(classifier.counter(ClassifyTile::Phase(p)).count, expected[p]) << "phase " << p;

  // A tile classified on its own counts as well.
  classify(filled(kWhite));
  EXPECT_EQ(classifier.counter(ClassifyTile::EDGE_ENERGY).count, 4u);
  EXPECT_EQ(classifier.counter(ClassifyTile::FILL_LOSSLESS).count, 3u);
  EXPECT_EQ(classifier.counter(ClassifyTile::FILL_LOSSY).count, 1u);
}

TEST_F(ClassifyTileTest, EmptyRegionOpensAndClosesThePaletteCycle)
{
  hx::Bitmap source(32, 32, false, kWhite);
  LayeredBitmapEx previous;
  const auto& palette = target.GetAdaptivePalette();
  const int cycles = palette->cycleCount();
  Statistics stats[2] = {Statistics(hx::Rect(1, 2, 3, 4), 5), Statistics(hx::Rect(1, 2, 3, 4), 5)};
  classifier.AnalyzeRects(target, stats, nullptr, hx::Point(), hx::Point(), hx::Region(), source, previous, 0);
  for (const Statistics& s : stats) EXPECT_EQ(s, Statistics(hx::Rect(937, 937, -937, -937), 0));
  EXPECT_EQ(palette->state(), SortedPixelClouds::CYCLE_CLOSED);
  EXPECT_EQ(palette->cycleCount(), cycles);

  // A region with palette tiles finishes the cycle.
  classifier.AnalyzeRects(target, stats, nullptr, hx::Point(), hx::Point(), hx::Region(hx::Rect(0, 0, 16, 16)),
                          source, previous, 0);
  EXPECT_EQ(palette->state(), SortedPixelClouds::CYCLE_CLOSED);
  EXPECT_EQ(palette->cycleCount(), cycles + 1);
}

TEST(MainColorTest, AFullRegistryKeepsItsFourLargestEntriesThenTakesTheNewColour)
{
  MainColor registry;
  // Colours 1 to 8; 2 and 3 tie, so 2 (first in colour order) goes first.
  const int counts[8] = {7, 3, 3, 9, 9, 9, 9, 2};
  for (int c = 0; c < 8; ++c) registry.AddMainColor(static_cast<std::uint32_t>(c + 1), counts[c]);
  registry.AddMainColor(4, 1);  // a known colour only adds
  ASSERT_EQ(registry.entries().size(), 8u);
  EXPECT_EQ(registry.entries().at(4), 10);

  registry.AddMainColor(0x99, 1);
  const std::map<std::uint32_t, std::int32_t> expected = {{4, 10}, {5, 9}, {6, 9}, {7, 9}, {0x99, 1}};
  EXPECT_EQ(registry.entries(), expected);
}

TEST(MainColorTest, TiesAreBrokenByColourOrder)
{
  MainColor registry;
  for (std::uint32_t c = 1; c <= 8; ++c) registry.AddMainColor(c, c == 6 ? 1 : 5);
  registry.AddMainColor(0x99, 1);
  const std::map<std::uint32_t, std::int32_t> expected = {{5, 5}, {7, 5}, {8, 5}, {4, 5}, {0x99, 1}};
  EXPECT_EQ(registry.entries(), expected);
}

// Colours arriving out of colour order: ties still go by colour, not by
// arrival, and a dropped colour (or colour 0, never entered) is no main
// colour any more.
TEST(MainColorTest, ArrivalOrderDoesNotChooseWhatIsDropped)
{
  MainColor registry;
  EXPECT_FALSE(registry.isMainColor(0));
  const std::uint32_t arriving[8] = {0x80, 0x10, 0xf0, 0x40, 0x20, 0x90, 0x30, 0x70};
  for (std::uint32_t c : arriving) registry.AddMainColor(c, c == 0x90 || c == 0x20 ? 9 : 5);
  registry.AddMainColor(0x10, 1);  // known: 6 now
  registry.AddMainColor(0x50, 2);
  // Dropped until four remain: four of the five 5s, lowest colours first
  // (0x30, 0x40, 0x70, 0x80); by arrival 0xf0 would go and 0x70 stay.
  const std::map<std::uint32_t, std::int32_t> expected = {{0x10, 6}, {0x20, 9}, {0x50, 2}, {0x90, 9}, {0xf0, 5}};
  EXPECT_EQ(registry.entries(), expected);
  for (std::uint32_t c : {0x30u, 0x40u, 0x70u, 0x80u, 0u}) EXPECT_FALSE(registry.isMainColor(c)) << c;
  for (const auto& entry : expected) EXPECT_TRUE(registry.isMainColor(entry.first)) << entry.first;
}

std::uint64_t gNow = 0;
std::uint64_t fakeClock() { return gNow; }

TEST(ClassifyTileProfileTest, ReportsTheSessionAndEachPhasesShare)
{
  norvale::testing::LogCapture log;
  ClassifyTile classifier;
  classifier.setProfileClock(&fakeClock);
  gNow = 5000;
  classifier.StartProfileLog();
  const std::string name = classifier.profileSessionName();
  ASSERT_EQ(name.rfind("SortedPixelClouds_session_", 0), 0u);
  const int session = std::stoi(name.substr(26));
  EXPECT_EQ(log.linesWith("<xs:element name=\"" + name + "\" type=\"service_layer_SortedPixelClouds\"/>").size(), 1u);

  const std::uint64_t totals[5] = {400000, 150000, 70000, 10000, 9999};
  for (int p = 0; p < ClassifyTile::PHASE_COUNT; ++p) classifier.counter(ClassifyTile::Phase(p)).total = totals[p];
  gNow = 7000;  // 2000 ms: 400000 µs is 20 per cent
  classifier.ProfileLog();
  EXPECT_EQ(log.linesWith("\"" + name + "\" 20 7 3 0 0").size(), 1u);
  for (int p = 0; p < ClassifyTile::PHASE_COUNT; ++p)
    EXPECT_EQ(classifier.counter(ClassifyTile::Phase(p)).total, 0u);

  // No time passed counts as 1 ms.
  classifier.counter(ClassifyTile::EDGE_ENERGY).total = 1230;
  classifier.ProfileLog();
  EXPECT_EQ(log.linesWith("\"" + name + "\" 123 0 0 0 0").size(), 1u);

  ClassifyTile other;
  other.StartProfileLog();
  EXPECT_EQ(other.profileSessionName(), "SortedPixelClouds_session_" + std::to_string(session + 1));
  const std::string type =
      "<xs:complexType name=\"service_layer_SortedPixelClouds\"><xs:attribute name=\"CpuUsageByInputClassification\" "
      "type=\"xs:int\" use=\"required\"/><xs:attribute name=\"CpuUsageByAssignInputToClouds\" type=\"xs:int\" "
      "use=\"required\"/><xs:attribute name=\"CpuUsageByCreatingFinalClouds\" type=\"xs:int\" use=\"required\"/>"
      "<xs:attribute name=\"CpuUsageByFillJpegLayer\" type=\"xs:int\" use=\"required\"/><xs:attribute "
      "name=\"CpuUsageByFillLosslessLayer\" type=\"xs:int\" use=\"required\"/></xs:complexType>";
  // Written once in the process, by its first session.
  EXPECT_EQ(log.linesWith(type).size(), session == 1 ? 1u : 0u);
  for (const auto& line : log.lines()) EXPECT_EQ(line.level, hx::LogProfile);
}

}  // namespace
