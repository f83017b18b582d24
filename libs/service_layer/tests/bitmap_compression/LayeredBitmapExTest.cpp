#include "bitmap_compression/LayeredBitmapEx.h"

#include "Crc16.h"
#include "LayeredTesting.h"
#include "LogCapture.h"
#include "PixelRule.h"
#include "bitmap_compression/PaletteTile.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "bitmap_compression/PixelMask.h"
#include "bitmap_compression/SingleColorTile.h"
#include "graphic/BitArray.h"
#include "graphic/Bitmap.h"
#include "graphic/ColorFilter.h"
#include "graphic/Region.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace bmp_testing;
using service::PixelMask;

// Fills every position of the layer with a fresh true-colour tile whose
// pixels tell its position.
void fillTrueColour(LayeredBitmapEx& bitmap)
{
  for (int y = 0; y < bitmap.size().y; ++y)
    for (int x = 0; x < bitmap.size().x; ++x) bitmap.SetTile(hx::Point(x, y), TRUECOLOR_LAYER, flat(0x010000u * x + y));
}

std::uint32_t colourAt(const LayeredBitmapEx& bitmap, int x, int y, LAYER layer = TRUECOLOR_LAYER)
{
  const auto* tile = static_cast<const TrueColorTile*>(bitmap.getTile(x, y, layer));
  return tile != nullptr ? tile->pixel(0, 0) : 0xdeadbeefu;
}

TEST(LayeredBitmapEx, ResizeKeepsWhatFitsAndEmptySizesDropEverything)
{
  LayeredBitmapEx bitmap(hx::Point(4, 4));
  fillTrueColour(bitmap);
  MicroTile* kept = bitmap.getTile(3, 3, TRUECOLOR_LAYER);
  bitmap.Resize(hx::Point(4, 4));
  EXPECT_EQ(bitmap.getTile(3, 3, TRUECOLOR_LAYER), kept);

  bitmap.Resize(hx::Point(2, 3));
  EXPECT_EQ(bitmap.GetNumberTiles(hx::Rect(0, 0, 2, 3), TRUECOLOR_LAYER, DCT_LAYER, nullptr, nullptr), 6u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(colourAt(bitmap, x, y), 0x010000u * x + y) << x << "," << y;
  bitmap.Resize(hx::Point(4, 4));
  EXPECT_EQ(bitmap.GetNumberTiles(hx::Rect(0, 0, 4, 4), TRUECOLOR_LAYER, DCT_LAYER, nullptr, nullptr), 6u);

  bitmap.Resize(hx::Point(5, 0));
  for (int l = 0; l < LAYER_COUNT; ++l) EXPECT_FALSE(bitmap.hasLayer(static_cast<LAYER>(l)));
  EXPECT_EQ(bitmap.size(), hx::Point(5, 0));
}

TEST(LayeredBitmapEx, PreserveWorkSizeAndSetTileOnAbsentLayers)
{
  LayeredBitmapEx bitmap(hx::Point(2, 2));
  bitmap.PreserveWorkSize(hx::Rect(5, 5, 5, 9), LAYER_COUNT);
  EXPECT_EQ(bitmap.size(), hx::Point(2, 2));
  for (int l = 0; l < LAYER_COUNT; ++l) EXPECT_FALSE(bitmap.hasLayer(static_cast<LAYER>(l)));
  bitmap.PreserveWorkSize(hx::Rect(5, 5, 5, 9), DCT_LAYER);
  EXPECT_EQ(bitmap.size(), hx::Point(2, 2));
  EXPECT_TRUE(bitmap.hasLayer(DCT_LAYER));

  bitmap.SetTile(hx::Point(1, 1), PALETTE_LAYER, nullptr);
  EXPECT_FALSE(bitmap.hasLayer(PALETTE_LAYER));

  bitmap.PreserveWorkSize(hx::Rect(1, 0, 3, 4), LAYER_COUNT);
  EXPECT_EQ(bitmap.size(), hx::Point(3, 4));
}

TEST(LayeredBitmapEx, UpdateMovesMarkedTilesOnly)
{
  // A row moved into itself by one column keeps every tile.
  LayeredBitmapEx bitmap(hx::Point(4, 1));
  for (int x = 0; x < 3; ++x) bitmap.SetTile(hx::Point(x, 0), TRUECOLOR_LAYER, flat(0x100u + x));
  hx::BitArray all;
  all.Resize(hx::Point(4, 1));
  all.Set(hx::Rect(0, 0, 4, 1));
  bitmap.Update(hx::Point(1, 0), bitmap, hx::Rect(0, 0, 3, 1), TRUECOLOR_LAYER, DCT_LAYER, all);
  EXPECT_EQ(bitmap.getTile(0, 0, TRUECOLOR_LAYER), nullptr);
  for (int x = 1; x < 4; ++x) EXPECT_EQ(colourAt(bitmap, x, 0), 0x100u + x - 1);

  // Unmarked positions stay in the source; a source without a DCT layer
  // empties the marked DCT slots of the target.
  LayeredBitmapEx source(hx::Point(2, 1)), target(hx::Point(2, 1));
  source.SetTile(hx::Point(0, 0), TRUECOLOR_LAYER, flat(1));
  source.SetTile(hx::Point(1, 0), TRUECOLOR_LAYER, flat(2));
  target.SetTile(hx::Point(0, 0), DCT_LAYER, coefficients(1));
  target.SetTile(hx::Point(1, 0), DCT_LAYER, coefficients(2));
  hx::BitArray first;
  first.Resize(hx::Point(2, 1));
  first.Set(0, 0);
  target.Update(hx::Point(0, 0), source, hx::Rect(0, 0, 2, 1), TRUECOLOR_LAYER, LAYER_COUNT, first);
  EXPECT_EQ(colourAt(target, 0, 0), 1u);
  EXPECT_EQ(source.getTile(0, 0, TRUECOLOR_LAYER), nullptr);
  EXPECT_EQ(colourAt(source, 1, 0), 2u);
  EXPECT_EQ(target.getTile(1, 0, TRUECOLOR_LAYER), nullptr);
  EXPECT_EQ(target.getTile(0, 0, DCT_LAYER), nullptr);
  EXPECT_NE(target.getTile(1, 0, DCT_LAYER), nullptr);
}

TEST(LayeredBitmapEx, EqualsCountsAbsentAndEmptyLayersAlike)
{
  LayeredBitmapEx a(hx::Point(2, 2)), b(hx::Point(2, 2));
  b.PreserveWorkSize(hx::Point(2, 2), DCT_LAYER);
  EXPECT_TRUE(a.equals(b, PALETTE_LAYER, LAYER_COUNT));
  EXPECT_TRUE(b.equals(a, PALETTE_LAYER, LAYER_COUNT));
  b.SetTile(hx::Point(1, 1), DCT_LAYER, coefficients(3));
  EXPECT_FALSE(a.equals(b, PALETTE_LAYER, LAYER_COUNT));
  EXPECT_TRUE(a.equals(b, PALETTE_LAYER, DCT_LAYER));
  a.SetTile(hx::Point(1, 1), DCT_LAYER, coefficients(3));
  EXPECT_TRUE(a.equals(b, PALETTE_LAYER, LAYER_COUNT));
  a.SetTile(hx::Point(1, 1), DCT_LAYER, coefficients(4));
  EXPECT_FALSE(a.equals(b, PALETTE_LAYER, LAYER_COUNT));
  EXPECT_FALSE(a.equals(LayeredBitmapEx(hx::Point(2, 3)), PALETTE_LAYER, PALETTE_LAYER));
}

TEST(LayeredBitmapEx, CloneFillsTheCornerAndKeepsTilesTheSourceLacks)
{
  LayeredBitmapEx source(hx::Point(5, 5)), copy(hx::Point(1, 1));
  source.SetTile(hx::Point(3, 3), TRUECOLOR_LAYER, flat(33));
  source.SetTile(hx::Point(4, 4), TRUECOLOR_LAYER, flat(44));
  copy.SetTile(hx::Point(0, 0), TRUECOLOR_LAYER, flat(7));
  copy.SetTile(hx::Point(0, 0), DCT_LAYER, coefficients(5));
  copy.Clone(source, hx::Rect(3, 3, 5, 5));
  EXPECT_EQ(copy.size(), hx::Point(2, 2));
  EXPECT_EQ(colourAt(copy, 0, 0), 33u);
  EXPECT_EQ(colourAt(copy, 1, 1), 44u);
  EXPECT_EQ(copy.getTile(1, 0, TRUECOLOR_LAYER), nullptr);
  EXPECT_NE(copy.getTile(0, 0, DCT_LAYER), nullptr);
  EXPECT_NE(copy.getTile(0, 0, TRUECOLOR_LAYER), source.getTile(3, 3, TRUECOLOR_LAYER));
}

TEST(LayeredBitmapEx, HashCoversTheTilesInsideTheGrid)
{
  LayeredBitmapEx bitmap(hx::Point(2, 2));
  bitmap.SetTile(hx::Point(1, 1), TRUECOLOR_LAYER, gradient(5));
  EXPECT_EQ(bitmap.GetHash(TRUECOLOR_LAYER, hx::Region()), hx::Crc16().value());
  hx::Crc16 one;
  bitmap.getTile(1, 1, TRUECOLOR_LAYER)->UpdateHash(one);
  hx::Region beyond(hx::Rect(1, 1, 9, 9));
  EXPECT_EQ(bitmap.GetHash(TRUECOLOR_LAYER, beyond), one.value());
  EXPECT_EQ(bitmap.GetHash(DCT_LAYER, beyond), hx::Crc16().value());
}

TEST(LayeredBitmapEx, CountsAndTheRectOfNTiles)
{
  const std::vector<unsigned> table = colourTable();
  LayeredBitmapEx bitmap(hx::Point(3, 3));
  bitmap.SetTile(hx::Point(0, 0), PALETTE_LAYER, singleColour(4, table));
  bitmap.SetTile(hx::Point(1, 1), PALETTE_LAYER, twoColours(4, 5, table));
  bitmap.SetTile(hx::Point(2, 2), TRUECOLOR_LAYER, flat(1));
  EXPECT_EQ(bitmap.GetNumberTiles(hx::Rect(0, 0, 3, 3), SINGLE_COLOR, PALETTE_4_COLORS), 2u);
  EXPECT_EQ(bitmap.GetNumberTiles(hx::Rect(0, 0, 3, 3), PALETTE_2_COLORS, DCT_COEFFICIENTS), 2u);
  EXPECT_EQ(bitmap.GetNumberTiles(hx::Region(hx::Rect(1, 1, 3, 3)), PALETTE_LAYER, LAYER_COUNT), 2u);

  // The count reaches 2 in row 1: the rows above it and the count with it.
  const auto [rect, count] = bitmap.GetRectWithNumberTiles(hx::Rect(0, 0, 3, 3), PALETTE_LAYER, DCT_LAYER, 2);
  EXPECT_EQ(rect, hx::Rect(0, 0, 3, 1));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(bitmap.GetRectWithNumberTiles(hx::Rect(0, 0, 3, 3), PALETTE_LAYER, DCT_LAYER, 9).second, 3u);

  hx::Region defined;
  bitmap.GetDefinedRegion(hx::Rect(0, 0, 3, 3), PALETTE_LAYER, defined);
  EXPECT_EQ(defined.Area(), 2u);
  hx::BitArray marked;
  marked.Resize(hx::Point(3, 3));
  marked.Set(2, 2);
  marked.Set(0, 0);
  EXPECT_TRUE(bitmap.Contains(marked));
  marked.Set(2, 0);
  EXPECT_FALSE(bitmap.Contains(marked));
}

TEST(LayeredBitmapEx, CheckForDifferenceWithoutReferenceAddsTheWidenedBox)
{
  LayeredBitmapEx bitmap(hx::Point(4, 4));
  hx::Bitmap image(64, 64, false, 0u);
  hx::Region changed;
  EXPECT_FALSE(bitmap.CheckForDifference(hx::Point(), hx::Point(), hx::Region(), image, 2, changed));
  EXPECT_TRUE(bitmap.CheckForDifference(hx::Point(), hx::Point(), hx::Region(hx::Rect(10, 10, 20, 20)), image, 2,
                                        changed));
  EXPECT_EQ(changed.GetRgnBox(), hx::Rect(10, 8, 20, 22));
}

TEST(LayeredBitmapEx, CheckForDifferenceFindsTheChangedTile)
{
  LayeredBitmapEx bitmap(hx::Point(2, 1));
  hx::Bitmap image(32, 16, false, 0x00406080u);
  for (int x = 0; x < 2; ++x) {
    auto* reference = MicroTile::Create(REFERENCE);
    reference->CopyIn(image.pixels() + 16 * x, 32, PixelMask<16, 16>::full());
    bitmap.SetTile(hx::Point(x, 0), REFERENCE_LAYER, reference);
  }
  hx::Region changed;
  const hx::Region whole(hx::Rect(0, 0, 32, 16));
  EXPECT_FALSE(bitmap.CheckForDifference(hx::Point(), hx::Point(), whole, image, 0, changed));
  image.pixels()[5 * 32 + 20] = 0x00ffffffu;
  EXPECT_TRUE(bitmap.CheckForDifference(hx::Point(), hx::Point(), whole, image, 0, changed));
  EXPECT_EQ(changed.GetRgnBox(), hx::Rect(16, 0, 32, 16));
}

TEST(LayeredBitmapEx, UpdatePaletteMergesRenumbersAndIgnoresIndicesPastTheTable)
{
  const std::vector<unsigned> table = colourTable();
  LayeredBitmapEx bitmap(hx::Point(1, 1));
  PaletteUpdate fill;
  for (unsigned i = 0; i < kColorTableSize; ++i) fill.mFirstMap[i] = table[i];
  bitmap.UpdatePalette(fill);
  bitmap.SetTile(hx::Point(0, 0), PALETTE_LAYER, twoColours(5, 7, bitmap.palette()));

  PaletteUpdate merge;
  merge.mMerges.emplace_back(5, 9);
  bitmap.UpdatePalette(merge);
  EXPECT_EQ(bitmap.palette()[5], table[9]);
  const auto* tile = static_cast<const PaletteTile<1>*>(bitmap.getTile(0, 0, PALETTE_LAYER));
  EXPECT_EQ(PaletteBasedTile::IndexOf(tile->entry(tile->slotOf(0))), 9u);
  EXPECT_EQ(tile->colour(tile->slotOf(0)), table[9]);

  const std::vector<unsigned> before = bitmap.palette();
  norvale::testing::LogCapture log;
  PaletteUpdate outside;
  outside.mSecondMap[255] = 0x123456u;
  outside.mMerges.emplace_back(255, 1);
  outside.mMerges.emplace_back(1, 255);
  bitmap.UpdatePalette(outside);
  EXPECT_EQ(bitmap.palette(), before);
  EXPECT_EQ(bitmap.palette().size(), kColorTableSize);
  EXPECT_EQ(log.linesWith("past the colour table").size(), 1u);

  PaletteUpdate current;
  bitmap.GetCurrentPalette(current);
  EXPECT_EQ(current.mSecondMap.size(), kColorTableSize);
}

// ---- painting

// The composition the painter must give: palette over true colour (or the
// background), see-through pixels showing what lies below.
std::uint32_t composed(const LayeredBitmapEx& bitmap, int px, int py, std::uint32_t background)
{
  const int x = px / 16, y = py / 16, i = (py % 16) * 16 + px % 16;
  std::uint32_t below = background;
  if (const auto* t = static_cast<const TrueColorTile*>(bitmap.getTile(x, y, TRUECOLOR_LAYER))) below = t->pixels()[i];
  const MicroTile* p = bitmap.getTile(x, y, PALETTE_LAYER);
  if (p == nullptr) return below;
  std::uint32_t picture[256] = {};
  p->CopyOut(picture, 16, PixelMask<16, 16>::full(), hx::ColorFilter());
  return picture[i] == TRANSPARENT_STAMP ? below : picture[i];
}

// The filter of the test: red + 10 then halved, green − 5, blue doubled.
std::uint32_t filtered(std::uint32_t colour)
{
  const int r = (colour >> 16) & 0xff, g = (colour >> 8) & 0xff, b = colour & 0xff;
  const int r2 = std::min(255, r + 10) * 128 >> 8, g2 = std::max(0, g - 5), b2 = std::min(255, b * 2);
  return static_cast<std::uint32_t>(r2 << 16 | g2 << 8 | b2);
}

struct PaintCase {
  const char* name;
  bool withFilter;
};

class LayeredBitmapPaint : public ::testing::TestWithParam<PaintCase> {};

TEST_P(LayeredBitmapPaint, EqualsTheCompositionPixelForPixel)
{
  const std::vector<unsigned> table = colourTable();
  LayeredBitmapEx bitmap(hx::Point(3, 2));
  bitmap.SetTile(hx::Point(0, 0), PALETTE_LAYER, twoColours(4, kSeeThroughIndex, table));
  bitmap.SetTile(hx::Point(0, 0), TRUECOLOR_LAYER, gradient(0x102030));
  bitmap.SetTile(hx::Point(1, 0), PALETTE_LAYER, singleColour(6, table));
  bitmap.SetTile(hx::Point(2, 1), TRUECOLOR_LAYER, gradient(0x405060));
  bitmap.SetTile(hx::Point(1, 1), PALETTE_LAYER, twoColours(kSeeThroughIndex, 8, table));
  const std::uint32_t background = 0x00334455u;
  const bool withFilter = GetParam().withFilter;
  const hx::ColorFilter filter =
      withFilter ? hx::ColorFilter(10, 0.5f, -5, 1.0f, 0, 2.0f, 0, 1.0f) : hx::ColorFilter();

  hx::Bitmap target(48, 32, false, 0u);
  target.SetClipping(hx::Region(hx::Rect(0, 0, 48, 32)));
  bitmap.Paint(target, hx::Point(), filter, background);
  for (int py = 0; py < 32; ++py) {
    for (int px = 0; px < 48; ++px) {
      const std::uint32_t plain = composed(bitmap, px, py, background);
      ASSERT_EQ(static_cast<unsigned>(target.getPixel(px, py)), withFilter ? filtered(plain) : plain)
          << px << "," << py;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Filters, LayeredBitmapPaint,
                         ::testing::Values(PaintCase{"identity", false}, PaintCase{"filter", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayeredBitmapEx, PaintClipsToTheRegionAndMovesByOffsetAndOrigin)
{
  const std::vector<unsigned> table = colourTable();
  LayeredBitmapEx bitmap(hx::Point(2, 1));
  bitmap.SetTile(hx::Point(1, 0), TRUECOLOR_LAYER, flat(0x00abcdefu));
  hx::Bitmap target(40, 20, false, 0x00010101u);
  hx::Region clip(hx::Rect(0, 0, 5, 5));
  clip.AddRect(hx::Rect(20, 10, 25, 15));
  target.SetClipping(clip);
  bitmap.Paint(target, hx::Point(), hx::ColorFilter(), 0x00222222u);
  for (int py = 0; py < 20; ++py) {
    for (int px = 0; px < 40; ++px) {
      std::uint32_t expected = 0x00010101u;
      if (px < 5 && py < 5) expected = 0x00222222u;
      if (px >= 20 && px < 25 && py >= 10 && py < 15) expected = 0x00abcdefu;
      ASSERT_EQ(static_cast<unsigned>(target.getPixel(px, py)), expected) << px << "," << py;
    }
  }

  // Offset (16, 0) brings tile (1, 0) to the target's origin (2, 3).
  hx::Bitmap moved(20, 20, false, 0u);
  moved.SetOrigin(hx::Point(2, 3));
  moved.SetClipping(hx::Region(hx::Rect(0, 0, 16, 16)));
  bitmap.Paint(moved, hx::Point(16, 0), hx::ColorFilter(), 0u);
  EXPECT_EQ(static_cast<unsigned>(moved.getPixel(2, 3)), 0x00abcdefu);
  EXPECT_EQ(static_cast<unsigned>(moved.getPixel(17, 18)), 0x00abcdefu);
  EXPECT_EQ(static_cast<unsigned>(moved.getPixel(1, 3)), 0u);

  // A negative tile position is reported once and skipped.
  norvale::testing::LogCapture log;
  hx::Bitmap left(16, 16, false, 0x00050505u);
  left.SetClipping(hx::Region(hx::Rect(0, 0, 16, 16)));
  bitmap.Paint(left, hx::Point(-8, 0), hx::ColorFilter(), 0u);
  EXPECT_EQ(log.linesWith("potential crash ... environment: ").size(), 1u);
  EXPECT_EQ(static_cast<unsigned>(left.getPixel(0, 0)), 0x00050505u);
  EXPECT_EQ(static_cast<unsigned>(left.getPixel(8, 0)), 0u);
}

// A grid with every pairing the painter meets: each palette kind (with and
// without see-through pixels) over a true-colour tile, over none (the
// background), true colour alone, and nothing; true-colour tiles whose
// pixels all have alpha 0, whose rows mix alphas, and whose one row has.
// Every placement and filter of the table is painted into a target of
// noise and compared pixel by pixel with the composition worked out from
// the tiles' own pixels by the pixel rule.
using bmp_testing::PixelRule;

struct PaintGridCase {
  const char* name;
  std::vector<hx::Rect> clip;  // target coordinates
  hx::Point origin, offset;
  short alphaOffset;
  bool colours;  // a filter that changes the colour channels too
};

class LayeredBitmapPaintGrid : public ::testing::TestWithParam<PaintGridCase> {};

TEST_P(LayeredBitmapPaintGrid, EveryTileKindFollowsThePixelRule)
{
  const PaintGridCase& c = GetParam();
  std::vector<unsigned> table = colourTable();
  // Some palette colours carry alpha, as a filter's transparency would.
  for (unsigned i = 40; i < 60; ++i) table[i] |= (i * 37u % 256u) << 24;
  const auto record = [](MicroTile* tile, const std::vector<unsigned char>& bytes, const std::vector<unsigned>& colours) {
    hx::mem::MemoryAtomList list(bytes.data(), static_cast<unsigned>(bytes.size()));
    EXPECT_TRUE(static_cast<PaletteBasedTile*>(tile)->deserialize(list, colours));
    return tile;
  };
  const auto indices = [](std::vector<unsigned> pick) {
    std::vector<unsigned char> bytes(256);
    for (int n = 0; n < 256; ++n) bytes[n] = static_cast<unsigned char>(pick[(n * 7 + n / 16 * 3) % pick.size()]);
    return bytes;
  };
  const auto trueColour = [](int kind, std::uint32_t seed) {
    auto* tile = new TrueColorTile;
    for (int n = 0; n < 256; ++n) {
      std::uint32_t alpha = 0;
      if (kind == 1) alpha = (n * 53u) % 256u;
      if (kind == 2 && n / 16 == 7) alpha = 0x80;
      tile->pixels()[n] = alpha << 24 | ((seed + static_cast<std::uint32_t>(n) * 2654435761u) >> 8 & 0xffffffu);
    }
    return tile;
  };
  LayeredBitmapEx bitmap(hx::Point(7, 4));
  const std::vector<std::vector<unsigned char>> records = {
      {},  // single colour, made below
      indices({3, 9}),
      indices({3, kSeeThroughIndex}),
      indices({5, 44, 12, 200}),
      indices({5, 44, kSeeThroughIndex}),
      indices({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 41, 52}),
      indices({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 47, kSeeThroughIndex})};
  const int kinds[] = {SINGLE_COLOR, PALETTE_2_COLORS, PALETTE_2_COLORS, PALETTE_4_COLORS, PALETTE_4_COLORS,
                       PALETTE_16_COLORS, PALETTE_16_COLORS};
  for (int x = 0; x < 7; ++x) {
    // Row 0: palette over true colour; row 1: palette over the background.
    for (int y = 0; y < 2; ++y) {
      MicroTile* tile = x == 0 ? singleColour(y == 0 ? 7u : 45u, table) : record(MicroTile::Create(kinds[x]), records[x], table);
      bitmap.SetTile(hx::Point(x, y), PALETTE_LAYER, tile);
    }
    bitmap.SetTile(hx::Point(x, 0), TRUECOLOR_LAYER, trueColour(x % 3, 0x1000u * x));
    // Row 2: true colour alone; row 3: nothing but every other one.
    bitmap.SetTile(hx::Point(x, 2), TRUECOLOR_LAYER, trueColour(x % 3, 0x777u * x + 5));
    if (x % 2 == 1) bitmap.SetTile(hx::Point(x, 3), TRUECOLOR_LAYER, trueColour(0, 0x31u * x));
  }
  const PixelRule rule{{c.colours ? short(12) : short(0), c.colours ? short(-7) : short(0), 0, c.alphaOffset},
                       {c.colours ? 1.5f : 1.0f, 1.0f, c.colours ? 0.75f : 1.0f, 1.0f}};
  const std::uint32_t background = 0x00345678u;

  hx::Bitmap target(100, 60, false, 0u);
  std::vector<std::uint32_t> before(100 * 60);
  for (int y = 0; y < target.height(); ++y)
    for (int x = 0; x < target.width(); ++x)
      target.row(y)[x] = before[100 * y + x] = (static_cast<std::uint32_t>(x * 40503 + y * 977) * 2654435761u) & 0x00ffffffu;
  target.SetOrigin(c.origin);
  hx::Region clip;
  for (const hx::Rect& r : c.clip) clip.AddRect(r);
  target.SetClipping(clip);
  bitmap.Paint(target, c.offset, rule.filter(), background);

  hx::Region painted(clip);
  painted.OffsetRgn(c.origin);
  painted.AssignIntersect(hx::Region(hx::Rect(0, 0, target.width(), target.height())));
  for (int py = 0; py < target.height(); ++py) {
    for (int px = 0; px < target.width(); ++px) {
      const std::uint32_t old = before[100 * py + px];
      std::uint32_t expected = old;
      const int bx = px - c.origin.x + c.offset.x, by = py - c.origin.y + c.offset.y;
      // Positions past the grid show the background; negative ones are
      // skipped.
      if (painted.PointInRegion(hx::Point(px, py)) && bx >= 0 && by >= 0) {
        const int tx = bx / 16, ty = by / 16, n = (by % 16) * 16 + bx % 16;
        std::uint32_t below = background;
        if (const auto* t = static_cast<const TrueColorTile*>(bitmap.getTile(tx, ty, TRUECOLOR_LAYER))) below = t->pixels()[n];
        std::uint32_t colour = below;
        if (const MicroTile* p = bitmap.getTile(tx, ty, PALETTE_LAYER)) {
          std::uint32_t own[256];
          p->CopyOut(own, 16, PixelMask<16, 16>::full(), hx::ColorFilter());
          colour = own[n] == TRANSPARENT_STAMP ? below | (TRANSPARENT_STAMP & 0xff000000u) : own[n];
        }
        expected = rule.painted(old, colour);
      }
      ASSERT_EQ(static_cast<unsigned>(target.row(py)[px]), expected) << c.name << " at " << px << "," << py;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Placements, LayeredBitmapPaintGrid,
    ::testing::Values(PaintGridCase{"whole", {hx::Rect(0, 0, 100, 60)}, hx::Point(), hx::Point(), 0, false},
                      PaintGridCase{"oneBoxCuttingTiles", {hx::Rect(5, 3, 93, 57)}, hx::Point(), hx::Point(), 0, false},
                      PaintGridCase{"twoBoxes", {hx::Rect(0, 0, 40, 20), hx::Rect(50, 30, 97, 58)}, hx::Point(),
                                    hx::Point(), 0, false},
                      PaintGridCase{"beyondTheTarget", {hx::Rect(-20, -20, 200, 200)}, hx::Point(3, 2),
                                    hx::Point(8, 5), 0, false},
                      PaintGridCase{"originAndOffset", {hx::Rect(0, 0, 90, 50)}, hx::Point(7, 4), hx::Point(16, 0), 0,
                                    false},
                      PaintGridCase{"transparency", {hx::Rect(0, 0, 100, 60)}, hx::Point(), hx::Point(), 128, false},
                      PaintGridCase{"colourFilterInTwoBoxes", {hx::Rect(2, 2, 30, 61), hx::Rect(33, 0, 99, 17)},
                                    hx::Point(), hx::Point(), 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayeredBitmapEx, PaintLayerDrawsOneLayerInsideTheClip)
{
  const std::vector<unsigned> table = colourTable();
  LayeredBitmapEx bitmap(hx::Point(2, 1));
  bitmap.SetTile(hx::Point(0, 0), PALETTE_LAYER, singleColour(3, table));
  bitmap.SetTile(hx::Point(1, 0), TRUECOLOR_LAYER, flat(0x00111111u));
  hx::Bitmap target(32, 16, false, 0x00777777u);
  target.SetClipping(hx::Region(hx::Rect(0, 0, 24, 16)));
  bitmap.PaintLayer(target, PALETTE_LAYER);
  EXPECT_EQ(static_cast<unsigned>(target.getPixel(0, 0)), table[3]);
  EXPECT_EQ(static_cast<unsigned>(target.getPixel(16, 0)), 0x00777777u);
  bitmap.PaintLayer(target, TRUECOLOR_LAYER);
  EXPECT_EQ(static_cast<unsigned>(target.getPixel(23, 0)), 0x00111111u);
  EXPECT_EQ(static_cast<unsigned>(target.getPixel(24, 0)), 0x00777777u);
}

}  // namespace
