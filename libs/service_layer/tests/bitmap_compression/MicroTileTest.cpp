#include "bitmap_compression/MicroTile.h"

#include "CloudTesting.h"
#include "PixelRule.h"
#include "Crc16.h"
#include "bitmap_compression/ColorStamps.h"
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/PaletteTile.h"
#include "bitmap_compression/PixelDescription.h"
#include "bitmap_compression/PixelMask.h"
#include "bitmap_compression/ReferenceTile.h"
#include "bitmap_compression/SingleColorTile.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/ColorFilter.h"
#include "graphic/Rect.h"
#include "mem/MemoryAtomList.h"
#include "support/AtomBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

namespace {

using namespace service::bmp_processing;
using Mask = service::PixelMask<16, 16>;
using bmp_testing::adaptivePalette;
using service::testing::bytesOf;
using service::testing::listOf;

struct TileDeleter {
  void operator()(MicroTile* tile) const { MicroTile::Delete(tile); }
};
using Tile = std::unique_ptr<MicroTile, TileDeleter>;

template <class T>
T* as(const Tile& tile)
{
  return static_cast<T*>(tile.get());
}

const hx::ColorFilter kIdentity;

std::vector<unsigned> colourTable()
{
  std::vector<unsigned> table(kColorTableSize);
  for (unsigned i = 0; i < table.size(); ++i) table[i] = 0x00010101u * i;
  return table;
}

// A palette record: the given bytes first, the rest repeating the first.
std::vector<unsigned char> recordStarting(std::initializer_list<unsigned char> start)
{
  std::vector<unsigned char> bytes(start);
  bytes.resize(256, *start.begin());
  return bytes;
}

TEST(MicroTile, CreateGivesEachKind)
{
  const int expected[] = {0, 1, 2, 3, 4, 4, 6, 7};
  for (int kind = 0; kind < 8; ++kind) {
    const Tile tile(MicroTile::Create(kind));
    ASSERT_NE(tile, nullptr) << kind;
    EXPECT_EQ(tile->GetType(), expected[kind]) << kind;
    EXPECT_TRUE(tile->checkConsistency());
  }
  EXPECT_EQ(MicroTile::Create(8), nullptr);
  EXPECT_EQ(MicroTile::Create(-1), nullptr);
  MicroTile::Delete(nullptr);
  EXPECT_FALSE(HasMMXSupport());
  EXPECT_EQ(AsmCopyOut(4, nullptr, 16, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(TrueColorTile, CopyInKeepsAlphaOnlyForPartialMasks)
{
  std::vector<std::uint32_t> picture(32 * 16, 0x00000001);
  picture[32 * 2 + 3] = 0xff102030;  // pixel (3, 2) of a picture 32 wide
  Mask selected;
  selected.set(3, 2);
  struct Row {
    const Mask* mask;
    std::uint32_t stored;
  };
  const Mask none;
  const Row rows[] = {{&Mask::full(), 0x00102030}, {&selected, 0xff102030}, {&none, 0}};
  for (const Row& row : rows) {
    const Tile tile(MicroTile::Create(TRUE_COLOR));
    tile->CopyIn(picture.data(), 32, *row.mask);
    EXPECT_EQ(as<TrueColorTile>(tile)->pixel(3, 2), row.stored);
    EXPECT_EQ(as<TrueColorTile>(tile)->pixel(0, 0), row.mask == &Mask::full() ? 1u : 0u);
  }
}

// A whole square from a wider picture: every pixel from its own row and
// column, alpha cleared, whatever the neighbours beside and below it hold.
TEST(TrueColorTile, FullMaskCopyInTakesEverySquarePixelWithoutAlpha)
{
  constexpr int kStride = 37;
  std::vector<std::uint32_t> picture(kStride * 17);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = 0x9e3779b9u * static_cast<std::uint32_t>(i + 1);
  for (int left : {0, 5, 21}) {
    const Tile tile(MicroTile::Create(TRUE_COLOR));
    tile->CopyIn(picture.data() + left, kStride, Mask::full());
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        ASSERT_EQ(as<TrueColorTile>(tile)->pixel(x, y), picture[kStride * y + left + x] & 0x00ffffffu)
            << left << ": " << x << "," << y;
  }
}

TEST(TrueColorTile, RecordValuesBothWays)
{
  struct Row {
    std::uint32_t pixel;
    std::uint16_t value;
    std::uint32_t readBack;
  };
  const Row rows[] = {{0x00ffffff, 0x7fff, 0x00f8f8f8}, {0x01000000, 0x8000, 0xff000000}};
  for (const Row& row : rows) {
    const Tile tile(MicroTile::Create(TRUE_COLOR));
    std::vector<std::uint32_t> picture(256, row.pixel);
    tile->CopyIn(picture.data(), 16, Mask());  // nothing
    as<TrueColorTile>(tile)->pixels()[0] = row.pixel;
    hx::mem::MemoryAtomList list;
    as<TrueColorTile>(tile)->serialize(list);
    ASSERT_EQ(list.size(), 512u);
    const std::vector<unsigned char> bytes = bytesOf(list);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, row.value);

    std::vector<unsigned char> record(512, 0);
    record[0] = static_cast<unsigned char>(row.value);
    record[1] = static_cast<unsigned char>(row.value >> 8);
    hx::mem::MemoryAtomList in = listOf(record);
    const Tile back(MicroTile::Create(TRUE_COLOR));
    ASSERT_TRUE(as<TrueColorTile>(back)->deserialize(in));
    EXPECT_EQ(as<TrueColorTile>(back)->pixel(0, 0), row.readBack);
  }
  // A short record leaves the tile as it was.
  const Tile tile(MicroTile::Create(TRUE_COLOR));
  as<TrueColorTile>(tile)->pixels()[5] = 0x123456;
  hx::mem::MemoryAtomList shortList = listOf(std::vector<unsigned char>(511, 0xff));
  EXPECT_FALSE(as<TrueColorTile>(tile)->deserialize(shortList));
  EXPECT_EQ(as<TrueColorTile>(tile)->pixel(5, 0), 0x123456u);
  EXPECT_EQ(shortList.size(), 511u);
}

TEST(TrueColorTile, RgbRowsAndStrips)
{
  const Tile tile(MicroTile::Create(TRUE_COLOR));
  for (int n = 0; n < 256; ++n) as<TrueColorTile>(tile)->pixels()[n] = 0xff000000u | static_cast<std::uint32_t>(n * 65793);
  hx::mem::MemoryAtomList row;
  as<TrueColorTile>(tile)->SerializeRgbRow(row, 1);
  const std::vector<unsigned char> bytes = bytesOf(row);
  ASSERT_EQ(bytes.size(), 48u);
  const std::uint32_t p = as<TrueColorTile>(tile)->pixel(0, 1);
  EXPECT_EQ(bytes[0], (p >> 16) & 0xff);
  EXPECT_EQ(bytes[1], (p >> 8) & 0xff);
  EXPECT_EQ(bytes[2], p & 0xff);

  // Two tiles side by side in one packed strip, read back with alpha 0.
  std::vector<std::uint32_t> strip(2 * 12 * 16);
  auto* base = reinterpret_cast<unsigned char*>(strip.data());
  as<TrueColorTile>(tile)->CopyOut24(base + 48, 24);
  const Tile back(MicroTile::Create(TRUE_COLOR));
  as<TrueColorTile>(back)->CopyIn24(base + 48, 24);
  for (int n = 0; n < 256; ++n)
    ASSERT_EQ(as<TrueColorTile>(back)->pixels()[n], as<TrueColorTile>(tile)->pixels()[n] & 0x00ffffffu) << n;
}

// Every byte of a tile's rows in a packed strip, and none beside them: a
// strip's neighbouring tiles and the end of the buffer stay untouched, both
// writing and reading.
TEST(TrueColorTile, RgbStripRowsHoldTheirOwnBytesOnly)
{
  const Tile tile(MicroTile::Create(TRUE_COLOR));
  for (int n = 0; n < 256; ++n)
    as<TrueColorTile>(tile)->pixels()[n] = static_cast<std::uint32_t>(n) << 24 | static_cast<std::uint32_t>(n * 2654435761u >> 8);
  constexpr int kStride = 36;  // three tiles of 48 bytes a row
  constexpr unsigned char kUntouched = 0xa5;
  std::vector<unsigned char> strip(4 * kStride * 15 + 3 * 48, kUntouched);
  as<TrueColorTile>(tile)->CopyOut24(strip.data() + 96, kStride);  // the last tile of each row
  for (std::size_t i = 0; i < strip.size(); ++i) {
    const int row = static_cast<int>(i / (4 * kStride)), column = static_cast<int>(i % (4 * kStride));
    if (column < 96 || column >= 144) {
      ASSERT_EQ(strip[i], kUntouched) << i;
      continue;
    }
    const std::uint32_t p = as<TrueColorTile>(tile)->pixel((column - 96) / 3, row);
    ASSERT_EQ(strip[i], (p >> (16 - 8 * ((column - 96) % 3))) & 0xff) << i;
  }

  // Rows read from the buffer's very end, into a tile that held other pixels.
  std::vector<unsigned char> rows(16 * 48);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<unsigned char>(i * 7 + 3);
  const Tile back(MicroTile::Create(TRUE_COLOR));
  for (int n = 0; n < 256; ++n) as<TrueColorTile>(back)->pixels()[n] = 0xffffffffu;
  as<TrueColorTile>(back)->CopyIn24(rows.data(), 12);
  for (int n = 0; n < 256; ++n) {
    const unsigned char* rgb = rows.data() + 3 * n;
    ASSERT_EQ(as<TrueColorTile>(back)->pixels()[n],
              static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2])
        << n;
  }
  // And written there again.
  std::vector<unsigned char> again(16 * 48, kUntouched);
  as<TrueColorTile>(back)->CopyOut24(again.data(), 12);
  EXPECT_EQ(again, rows);
}

TEST(TrueColorTile, HalfTransparentColourBlends)
{
  const Tile tile(MicroTile::Create(TRUE_COLOR));
  as<TrueColorTile>(tile)->pixels()[0] = 0x80c06020;
  std::vector<std::uint32_t> destination(256, 0x00204080);
  tile->CopyOut(destination.data(), 16, Mask::full(), kIdentity);
  const std::uint32_t d[3] = {0x80, 0x40, 0x20}, c[3] = {0x20, 0x60, 0xc0};
  std::uint32_t expected = 0;
  for (int ch = 0; ch < 3; ++ch) expected |= ((d[ch] * 128 + c[ch] * 127) >> 8) << (8 * ch);
  EXPECT_EQ(destination[0], expected);
  EXPECT_EQ(destination[1], 0u);  // an alpha-0 pixel covers the destination
}

TEST(TrueColorTile, FilterOffsetsAndScales)
{
  const Tile tile(MicroTile::Create(TRUE_COLOR));
  as<TrueColorTile>(tile)->pixels()[0] = 0x00f01080;
  // Red +32 (held to 255), green -32 (held to 0), blue scaled by 2.
  const hx::ColorFilter filter(32, 1.0f, -32, 1.0f, 0, 2.0f, 0, 1.0f);
  std::uint32_t destination[256] = {};
  Mask first;
  first.set(0, 0);
  tile->CopyOut(destination, 16, first, filter);
  EXPECT_EQ(destination[0], 0x00ff00ffu);
}

// The filtered copy against the per-pixel rule written out channel by
// channel: offset added and held to 0..255, scale (in 1/256) applied and
// held to 255; the filtered alpha a then mixes (old × a + new × (255 − a))
// >> 8, alpha 0 leaves the filtered colour itself. Masks that cut rows into
// one run and into scattered pixels, rows of one alpha and of mixed alphas.
TEST(TrueColorTile, FilteredCopyFollowsThePixelRuleForEveryMaskAndAlpha)
{
  struct Filter {
    short offsets[4];  // blue, green, red, alpha
    float scales[4];
  };
  const Filter filters[] = {
      {{0, 0, 0, 0}, {1, 1, 1, 1}},       {{0, 0, 0, 128}, {1, 1, 1, 1}}, {{0, 0, 0, 255}, {1, 1, 1, 1}},
      {{0, 0, 0, 1}, {1, 1, 1, 1}},       {{0, 0, 0, 64}, {1, 1, 1, 2}},  {{0, 0, 0, -100}, {1, 1, 1, 1}},
      {{40, -30, 0, 128}, {1, 2, 0.5f, 1}}, {{0, 0, 0, 0}, {1, 1, 1, 0.5f}}};
  Mask run, scattered, lowerRows;
  for (int y = 2; y < 10; ++y)
    for (int x = 3; x < 13; ++x) run.set(x, y);
  for (int n = 0; n < 256; n += 3) scattered.set(n % 16, n / 16);
  for (int y = 9; y < 16; ++y)
    for (int x = 0; x < 16; ++x) lowerRows.set(x, y);
  const Mask* const masks[] = {&Mask::full(), &run, &scattered, &lowerRows};
  // Alpha bytes: all 0, all 0x40, one per row differing, every pixel its own.
  const auto alphaOf = [](int kind, int n) -> std::uint32_t {
    switch (kind) {
      case 0: return 0;
      case 1: return 0x40;
      case 2: return n % 16 == 5 ? 0xc0 : 0;
      default: return static_cast<std::uint32_t>(n * 37 % 256);
    }
  };
  const auto held = [](int v, int low, int high) { return static_cast<std::uint32_t>(std::clamp(v, low, high)); };
  for (const Filter& f : filters) {
    const hx::ColorFilter filter(f.offsets[2], f.scales[2], f.offsets[1], f.scales[1], f.offsets[0], f.scales[0],
                                 f.offsets[3], f.scales[3]);
    for (const Mask* mask : masks)
      for (int kind = 0; kind < 4; ++kind) {
        const Tile tile(MicroTile::Create(TRUE_COLOR));
        std::uint32_t* pixels = as<TrueColorTile>(tile)->pixels();
        for (int n = 0; n < 256; ++n)
          pixels[n] = alphaOf(kind, n) << 24 | static_cast<std::uint32_t>(n * 2654435761u >> 8 & 0xffffff);
        // A destination wider than the tile: the copy keeps to its stride.
        std::vector<std::uint32_t> destination(20 * 16);
        for (std::size_t i = 0; i < destination.size(); ++i)
          destination[i] = static_cast<std::uint32_t>(i * 40503u * 977u) & 0x00ffffffu;
        const std::vector<std::uint32_t> before = destination;
        tile->CopyOut(destination.data(), 20, *mask, filter);
        for (int n = 0; n < 256; ++n) {
          const std::uint32_t old = before[20 * (n / 16) + n % 16];
          std::uint32_t expected = old;
          if (mask->testBit(n)) {
            std::uint32_t channels[4];
            for (int c = 0; c < 4; ++c) {
              const std::uint32_t v = held(static_cast<int>(pixels[n] >> (8 * c) & 0xff) + f.offsets[c], 0, 255);
              channels[c] = std::min<std::uint32_t>(v * static_cast<std::uint32_t>(f.scales[c] * 256) >> 8, 255);
            }
            const std::uint32_t a = channels[3];
            expected = 0;
            for (int c = 0; c < 3; ++c) {
              const std::uint32_t mixed = a == 0 ? channels[c] : ((old >> (8 * c) & 0xff) * a + channels[c] * (255 - a)) >> 8;
              expected |= mixed << (8 * c);
            }
          }
          ASSERT_EQ(destination[20 * (n / 16) + n % 16], expected)
              << "pixel " << n << ", alpha kind " << kind << ", filter alpha offset " << f.offsets[3];
        }
        for (int y = 0; y < 16; ++y)
          for (int x = 16; x < 20; ++x) ASSERT_EQ(destination[20 * y + x], before[20 * y + x]);
      }
  }
}

TEST(PaletteTile, RecordAssignsSlotsByFirstAppearance)
{
  const Tile tile(MicroTile::Create(PALETTE_4_COLORS));
  auto* palette = as<PaletteTile<2>>(tile);
  hx::mem::MemoryAtomList list = listOf(recordStarting({7, 253, 7, 9}));
  ASSERT_TRUE(palette->deserialize(list, colourTable()));
  EXPECT_EQ(palette->slotOf(0), 0);
  EXPECT_EQ(palette->slotOf(1), 3);
  EXPECT_EQ(palette->slotOf(2), 0);
  EXPECT_EQ(palette->slotOf(3), 1);
  EXPECT_GE(palette->usedEntries(), 2);
  EXPECT_EQ(palette->seeThroughSlot(), 3);
  EXPECT_EQ(palette->colour(0), 0x00070707u);
  EXPECT_EQ(palette->colour(1), 0x00090909u);
  EXPECT_EQ(palette->colour(3), TRANSPARENT_STAMP);

  std::vector<unsigned> exported(kColorTableSize, 0);
  EXPECT_GE(palette->ExportColorTable(exported), 253);
  EXPECT_EQ(exported[253], 0xff55ffu);
  EXPECT_EQ(exported[9], 0x00090909u);

  const std::vector<unsigned char> record = recordStarting({7, 253, 7, 9});
  hx::mem::MemoryAtomList out;
  palette->serialize(out);
  EXPECT_EQ(bytesOf(out), record);
  hx::mem::MemoryAtomList row;
  palette->SerializeRow(row, 0);
  EXPECT_EQ(bytesOf(row), std::vector<unsigned char>(record.begin(), record.begin() + 16));
}

// Records naming more colours than the kind has slots, or an index past
// the 255-entry colour table, are refused and leave the tile empty.
TEST(PaletteTile, RecordsThatDoNotFitAreRefused)
{
  struct Row {
    int kind;
    std::vector<unsigned char> record;
  };
  const Row rows[] = {
      {PALETTE_2_COLORS, recordStarting({1, 2, 3})},
      {PALETTE_2_COLORS, recordStarting({1, 2, 253})},
      {PALETTE_4_COLORS, recordStarting({1, 2, 3, 4, 253})},
      {PALETTE_4_COLORS, recordStarting({1, 2, 3, 4, 5})},
      {PALETTE_16_COLORS, recordStarting({1, 255})},
      {PALETTE_4_COLORS, recordStarting({255})},
  };
  for (const Row& row : rows) {
    const Tile tile(MicroTile::Create(row.kind));
    auto* palette = static_cast<PaletteBasedTile*>(tile.get());
    hx::mem::MemoryAtomList list = listOf(row.record);
    EXPECT_FALSE(palette->deserialize(list, colourTable())) << row.kind;
    EXPECT_EQ(palette->usedEntries(), 0);
    EXPECT_EQ(palette->seeThroughSlot(), -1);
    EXPECT_EQ(palette->adaptivePalette().get(), nullptr);
  }
  // The same kinds take records that fit exactly.
  for (const Row& row : {Row{PALETTE_2_COLORS, recordStarting({1, 253})}, Row{PALETTE_4_COLORS, recordStarting({1, 2, 3, 253})},
                         Row{PALETTE_4_COLORS, recordStarting({1, 2, 3, 254})}}) {
    const Tile tile(MicroTile::Create(row.kind));
    hx::mem::MemoryAtomList list = listOf(row.record);
    EXPECT_TRUE(static_cast<PaletteBasedTile*>(tile.get())->deserialize(list, colourTable()));
  }
}

TEST(SingleColorTile, RecordAndRefusal)
{
  const Tile tile(MicroTile::Create(SINGLE_COLOR));
  auto* single = as<SingleColorTile>(tile);
  hx::mem::MemoryAtomList list = listOf({42});
  ASSERT_TRUE(single->deserialize(list, colourTable()));
  EXPECT_EQ(single->colour(), 0x002a2a2au);
  hx::mem::MemoryAtomList row;
  single->SerializeRow(row, 3);
  EXPECT_EQ(bytesOf(row), std::vector<unsigned char>(16, 42));
  std::uint32_t destination[256] = {};
  single->CopyOut(destination, 16, Mask::full(), kIdentity);
  EXPECT_EQ(destination[255], 0x002a2a2au);

  hx::mem::MemoryAtomList bad = listOf({255});
  EXPECT_FALSE(single->deserialize(bad, colourTable()));
  EXPECT_EQ(single->colour(), 0u);
  hx::mem::MemoryAtomList empty;
  EXPECT_FALSE(single->deserialize(empty, colourTable()));
}

TEST(PaletteTile, ExchangeColorTableRenumbersAndRecolours)
{
  const Tile tile(MicroTile::Create(PALETTE_4_COLORS));
  auto* palette = as<PaletteTile<2>>(tile);
  hx::mem::MemoryAtomList list = listOf(recordStarting({7, 9, 253}));
  ASSERT_TRUE(palette->deserialize(list, colourTable()));
  std::vector<unsigned> remap(256, PaletteBasedTile::kNoRemap);
  remap[7] = 20;
  std::vector<unsigned> colours = colourTable();
  colours[20] = 0x00abcdef;
  colours[9] = 0x00111111;
  ASSERT_TRUE(palette->ExchangeColorTable(remap, colours));
  EXPECT_EQ(PaletteBasedTile::IndexOf(palette->entry(0)), 20u);
  EXPECT_EQ(palette->colour(0), 0x00abcdefu);
  EXPECT_EQ(palette->colour(1), 0x00111111u);
  EXPECT_EQ(palette->colour(3), TRANSPARENT_STAMP);
  hx::mem::MemoryAtomList out;
  palette->serialize(out);
  EXPECT_EQ(bytesOf(out), recordStarting({20, 9, 253}));

  // A target past the colour table is refused, nothing changed.
  remap[9] = 255;
  EXPECT_FALSE(palette->ExchangeColorTable(remap, colours));
  EXPECT_EQ(PaletteBasedTile::IndexOf(palette->entry(1)), 9u);
  // A colour table too short for an index leaves that colour alone.
  palette->UpdateColorTable(std::vector<unsigned>(10, 0x00555555));
  EXPECT_EQ(palette->colour(0), 0x00abcdefu);
  EXPECT_EQ(palette->colour(1), 0x00555555u);
}

TEST(PaletteTile, TwoSourceCopyShowsTheLayerBelow)
{
  const Tile tile(MicroTile::Create(PALETTE_2_COLORS));
  auto* palette = as<PaletteTile<1>>(tile);
  hx::mem::MemoryAtomList list = listOf(recordStarting({5, 253}));
  ASSERT_TRUE(palette->deserialize(list, colourTable()));
  std::vector<std::uint32_t> below(256, 0x00c0ffee);
  std::vector<std::uint32_t> destination(256, 0x00ffffff);
  palette->CopyOut(destination.data(), 16, below.data(), 16, Mask::full(), kIdentity);
  EXPECT_EQ(destination[0], 0x00050505u);
  EXPECT_EQ(destination[1], 0x00c0ffeeu);
  // The single-source copy shows the stamp instead.
  palette->CopyOut(destination.data(), 16, Mask::full(), kIdentity);
  EXPECT_EQ(destination[1], TRANSPARENT_STAMP);
}

TEST(MicroTile, EqualityAcrossKinds)
{
  const Tile two(MicroTile::Create(PALETTE_2_COLORS)), sixteen(MicroTile::Create(PALETTE_16_COLORS));
  const Tile trueColour(MicroTile::Create(TRUE_COLOR)), dct(MicroTile::Create(DCT_COEFFICIENTS));
  const Tile reference(MicroTile::Create(REFERENCE));
  const Mask none;
  EXPECT_TRUE(two->equals(*sixteen, none));
  EXPECT_FALSE(trueColour->equals(*dct, Mask::full()));
  EXPECT_FALSE(dct->equals(*trueColour, none));
  EXPECT_TRUE(trueColour->equals(*Tile(trueColour->Clone()), Mask::full()));
  as<DctTile>(dct)->coefficients()[383] = 5;
  EXPECT_FALSE(dct->equals(*Tile(MicroTile::Create(DCT_COEFFICIENTS)), none));
  EXPECT_TRUE(dct->equals(*Tile(dct->Clone()), none));
  // A reference tile with no mask bit compares rows, and only with its kind.
  EXPECT_TRUE(reference->equals(*Tile(reference->Clone()), none));
  EXPECT_FALSE(reference->equals(*trueColour, none));
  EXPECT_TRUE(reference->equals(*trueColour, Mask::full()));
}

// A square of pseudo-random pixels, every bit of them alpha included, the
// same for one seed.
std::vector<std::uint32_t> noiseSquare(std::uint32_t seed)
{
  std::vector<std::uint32_t> pixels(256);
  for (auto& p : pixels) {
    seed = seed * 1664525u + 1013904223u;
    p = seed;
  }
  return pixels;
}

TEST(ReferenceTile, WhiteStoresItsLuminanceInFourSlices)
{
  const Tile tile(MicroTile::Create(REFERENCE));
  auto* reference = as<ReferenceTile>(tile);
  std::vector<std::uint32_t> white(256, 0x00ffffff);
  EXPECT_EQ(ReferenceTile::Luminance(0x00ffffff), 223u);
  reference->CopyIn(white.data(), 16, Mask::full());
  const std::uint32_t slices[4] = {3, 3, 1, 3};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(reference->slice(x, 0), slices[x]) << x;
  std::vector<std::uint32_t> grey(256, 0xff000000);
  reference->CopyOut(grey.data(), 16, Mask::full(), kIdentity);
  for (std::uint32_t p : grey) ASSERT_EQ(p, 0x00dfdfdfu);

  EXPECT_TRUE(reference->equals(white.data(), 16, hx::Rect(0, 0, 16, 16)));
  white[17] = 0;
  EXPECT_FALSE(reference->equals(white.data(), 16, hx::Rect(0, 0, 16, 16)));
  EXPECT_TRUE(reference->equals(white.data(), 16, hx::Rect(2, 0, 16, 16)));
  EXPECT_TRUE(reference->equals(white.data(), 16, hx::Rect(5, 5, 5, 9)));
}

// Only a reference tile is taken as one; every other kind, and no tile, is
// none.
TEST(ReferenceTile, OnlyAReferenceTileIsTakenAsOne)
{
  EXPECT_EQ(ReferenceTile::of(nullptr), nullptr);
  for (int kind = SINGLE_COLOR; kind <= REFERENCE; ++kind) {
    const Tile tile(MicroTile::Create(kind));
    ASSERT_NE(tile, nullptr) << kind;
    const ReferenceTile* taken = ReferenceTile::of(tile.get());
    EXPECT_EQ(taken != nullptr, kind == REFERENCE) << kind;
    if (taken != nullptr) EXPECT_EQ(static_cast<const MicroTile*>(taken), tile.get());
  }
}

// Whole rows are fingerprinted several pixels at a time: every pixel of
// every row phase must still keep the slice of its own luminance, whatever
// its alpha, and a change of one slice anywhere must be seen.
TEST(ReferenceTile, WholeRowsKeepEachPixelsSlice)
{
  std::vector<std::uint32_t> pixels = noiseSquare(12345);
  pixels[0] = 0x00ffffff;
  pixels[1] = 0x00000000;
  pixels[2] = 0xffff00ff;
  const Tile tile(MicroTile::Create(REFERENCE));
  auto* reference = as<ReferenceTile>(tile);
  reference->CopyIn(pixels.data(), 16, Mask::full());
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(reference->slice(x, y), ReferenceTile::SliceOf(pixels[16 * y + x], x, y)) << x << "," << y;
  ASSERT_TRUE(reference->equals(pixels.data(), 16, hx::Rect(0, 0, 16, 16)));
  for (int n = 0; n < 256; ++n) {
    const int x = n % 16, y = n / 16;
    std::vector<std::uint32_t> changed = pixels;
    // Greys of luminance 0, 85 and 170 hold slices 0, 1 and 2 everywhere:
    // one of them differs from the pixel's slice.
    for (std::uint32_t grey : {0x000000u, 0x626262u, 0xc3c3c3u}) {
      changed[n] = (pixels[n] & 0xff000000u) | grey;
      if (ReferenceTile::SliceOf(changed[n], x, y) != ReferenceTile::SliceOf(pixels[n], x, y)) break;
    }
    ASSERT_NE(ReferenceTile::SliceOf(changed[n], x, y), ReferenceTile::SliceOf(pixels[n], x, y));
    EXPECT_FALSE(reference->equals(changed.data(), 16, hx::Rect(0, 0, 16, 16))) << x << "," << y;
    EXPECT_FALSE(reference->equals(changed.data(), 16, hx::Rect(0, y, 16, y + 1))) << x << "," << y;
    EXPECT_TRUE(reference->equals(changed.data(), 16, hx::Rect(0, 0, 16, y))) << x << "," << y;
  }
}

// A square of one colour fingerprinted from the colour alone: the same rows
// as copying the square in, whatever the tile held before (a random
// square's slices) and whatever the colour's alpha.
TEST(ReferenceTile, OneColourGivesTheRowsOfItsSquare)
{
  const std::vector<std::uint32_t> before = noiseSquare(99);
  for (std::uint32_t colour : {0x00000000u, 0x00ffffffu, 0xffffffffu, 0x80123456u, 0x00ff0000u, 0x0000ff00u,
                               0x000000ffu, 0x00a5c3e7u, 0x00626262u, 0x00c3c3c3u, 0x00010203u}) {
    const Tile expected(MicroTile::Create(REFERENCE)), got(MicroTile::Create(REFERENCE));
    const std::vector<std::uint32_t> square(256, colour);
    as<ReferenceTile>(expected)->CopyIn(square.data(), 16, Mask::full());
    as<ReferenceTile>(got)->CopyIn(before.data(), 16, Mask::full());
    as<ReferenceTile>(got)->CopyInColour(colour);
    for (int y = 0; y < 16; ++y)
      ASSERT_EQ(as<ReferenceTile>(got)->rows()[y], as<ReferenceTile>(expected)->rows()[y]) << std::hex << colour << " row " << y;
    EXPECT_TRUE(as<ReferenceTile>(got)->equals(square.data(), 16, hx::Rect(0, 0, 16, 16))) << std::hex << colour;
  }
}

// Squares compared along a band in each vector form: a square is the same exactly when no pixel's slice
// changed (an alpha or a luminance change that keeps the slice does not
// count), and a square without a fingerprint never is. The band is wider
// than its squares and longer than one pass takes, and its rows lie in a
// picture wider still.
TEST(ReferenceTile, SquaresAlongABandAreComparedAsOneByOne)
{
  enum Change { Kept, SliceChanged, AlphaOnly, SameSlice, NoReference, OtherSquare };
  for (const int count : {1, 3, 300}) {
    const int stride = 16 * count + 7;
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(stride) * 16);
    std::uint32_t state = 4242u + static_cast<std::uint32_t>(count);
    for (auto& p : picture) {
      state = state * 1664525u + 1013904223u;
      p = state;
    }
    std::vector<Tile> tiles;
    std::vector<const ReferenceTile*> references;
    std::vector<bool> expected;
    for (int t = 0; t < count; ++t) {
      std::uint32_t* square = picture.data() + 16 * t;
      const Change change = static_cast<Change>(t * 7 % 6);
      tiles.emplace_back(MicroTile::Create(REFERENCE));
      auto* reference = as<ReferenceTile>(tiles.back());
      reference->CopyIn(change == OtherSquare ? noiseSquare(77).data() : square, change == OtherSquare ? 16 : stride,
                        Mask::full());
      references.push_back(change == NoReference ? nullptr : reference);
      // One pixel per square, in a row and column that differ by square, so
      // that every phase and lane is met.
      const int x = t % 16, y = (t / 16 + 5 * t) % 16;
      std::uint32_t& pixel = square[static_cast<std::ptrdiff_t>(stride) * y + x];
      const std::uint32_t slice = ReferenceTile::SliceOf(pixel, x, y);
      if (change == SliceChanged) {
        for (std::uint32_t grey : {0x000000u, 0x626262u, 0xc3c3c3u}) {
          pixel = (pixel & 0xff000000u) | grey;
          if (ReferenceTile::SliceOf(pixel, x, y) != slice) break;
        }
        ASSERT_NE(ReferenceTile::SliceOf(pixel, x, y), slice);
      } else if (change == AlphaOnly) {
        pixel ^= 0xff000000u;
      } else if (change == SameSlice) {
        // Another blue that leaves the pixel's slice as it was (one in the
        // same step of 8 of the luminance always does).
        const std::uint32_t before = pixel;
        for (std::uint32_t blue = 0; blue < 256 && (pixel == before || ReferenceTile::SliceOf(pixel, x, y) != slice); ++blue)
          pixel = (before & 0xffffff00u) | blue;
        ASSERT_NE(pixel, before);
      }
      expected.push_back(change == Kept || change == AlphaOnly || change == SameSlice);
    }
    for (const auto form : {VectorForm::Avx512, VectorForm::Avx2, VectorForm::Plain}) {
      if (!vectorFormRuns(form)) continue;
      std::unique_ptr<bool[]> same(new bool[count]);
      ReferenceTile::equalsAcross(picture.data(), stride, references.data(), count, same.get(), form);
      for (int t = 0; t < count; ++t) {
        ASSERT_EQ(same[t], expected[t]) << "square " << t << " of " << count << ", form " << int(form);
        if (references[t] != nullptr) {
          ASSERT_EQ(same[t], references[t]->equals(picture.data() + 16 * t, stride, hx::Rect(0, 0, 16, 16))) << t;
        }
      }
    }
  }
}

// Masked copies into tiles that already hold a square: the selected pixels
// take the new picture (true colour: all 32 bits; reference: the slices),
// the others keep theirs. The new picture holds only the rows the mask
// reaches, so reading past them is a fault under the address sanitizer.
TEST(MaskedCopyIn, SelectedPixelsOnlyAreTakenAndRead)
{
  constexpr int kStride = 21;
  std::uint32_t state = 99;
  const auto random = [&] {
    state = state * 1664525u + 1013904223u;
    return state;
  };
  std::vector<std::uint32_t> before(256);
  for (auto& p : before) p = random();
  Mask upperRows, leftColumns, scattered, mixed, one;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 16; ++x) upperRows.set(x, y);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 9; ++x) leftColumns.set(x, y);
  for (int n = 0; n < 256; n += 7) scattered.set(n % 16, n / 16);
  for (int x = 0; x < 16; ++x) mixed.set(x, 2), mixed.set(x, 5);
  for (int x = 3; x < 11; ++x) mixed.set(x, 9);
  mixed.set(15, 12);
  one.set(15, 15);
  const Mask* const masks[] = {&upperRows, &leftColumns, &scattered, &mixed, &one};
  for (const Mask* mask : masks) {
    int rows = 0;
    for (int y = 0; y < 16; ++y)
      if (mask->rowBits(y) != 0) rows = y + 1;
    // The last row reached ends where its last selected pixel does.
    int lastColumn = 0;
    for (int x = 0; x < 16; ++x)
      if (mask->test(x, rows - 1)) lastColumn = x;
    std::vector<std::uint32_t> after(static_cast<std::size_t>(kStride * (rows - 1) + lastColumn + 1));
    for (auto& p : after) p = random();

    const Tile colours(MicroTile::Create(TRUE_COLOR)), reference(MicroTile::Create(REFERENCE));
    colours->CopyIn(before.data(), 16, Mask::full());
    for (int n = 0; n < 256; ++n) as<TrueColorTile>(colours)->pixels()[n] = before[n];
    reference->CopyIn(before.data(), 16, Mask::full());
    colours->CopyIn(after.data(), kStride, *mask);
    reference->CopyIn(after.data(), kStride, *mask);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool selected = mask->test(x, y);
        const std::uint32_t shown = selected ? after[static_cast<std::size_t>(kStride * y + x)] : before[16 * y + x];
        ASSERT_EQ(as<TrueColorTile>(colours)->pixel(x, y), shown) << x << "," << y;
        ASSERT_EQ(as<ReferenceTile>(reference)->slice(x, y), ReferenceTile::SliceOf(shown, x, y)) << x << "," << y;
      }
  }
}

TEST(DctTile, CheckInputLimitsMagnitudes)
{
  const Tile tile(MicroTile::Create(DCT_COEFFICIENTS));
  std::array<std::int16_t, 64> block{};
  block[3] = 1023;
  block[9] = -1023;
  EXPECT_TRUE(as<DctTile>(tile)->CheckInput(block.data()));
  block[9] = -1024;
  EXPECT_FALSE(as<DctTile>(tile)->CheckInput(block.data()));
}

// Each form copies all the coefficients and says whether every one, DC
// terms included, lies within ±1023: the limit and one past it, in each
// direction, at the first, a middle and the last position of each vector's
// reach, and random tiles mostly within the limit.
TEST(DctTile, CopyCoefficientsWithin1023InEveryForm)
{
  struct Case {
    int position, value;
    bool within;
  };
  std::vector<Case> cases;
  for (int position : {0, 1, 15, 16, 31, 32, 63, 64, 200, 352, 383})
    for (const auto& [value, within] : std::vector<std::pair<int, bool>>{
             {1023, true}, {-1023, true}, {1024, false}, {-1024, false}, {32767, false}, {-32768, false}})
      cases.push_back({position, value, within});
  std::mt19937 random(23);
  for (VectorForm form : {VectorForm::Plain, VectorForm::Avx2, VectorForm::Avx512}) {
    if (!vectorFormRuns(form)) continue;
    for (const Case& c : cases) {
      DctTile tile;
      for (int k = 0; k < DctTile::kCoefficients; ++k)
        tile.coefficients()[k] = static_cast<std::int16_t>(static_cast<int>(random() % 2047) - 1023);
      tile.coefficients()[c.position] = static_cast<std::int16_t>(c.value);
      std::array<std::int16_t, DctTile::kCoefficients> copy;
      copy.fill(0x5a5a);
      EXPECT_EQ(tile.CopyCoefficientsWithin1023(copy.data(), form), c.within)
          << "form " << static_cast<int>(form) << " value " << c.value << " at " << c.position;
      ASSERT_TRUE(std::equal(copy.begin(), copy.end(), tile.coefficients()))
          << "form " << static_cast<int>(form) << " at " << c.position;
    }
  }
}

// A classified square: one colour, or the left half one colour and the
// right half another, with a lossy colour on the diagonal or without.
enum class Content { OneColour, TwoHalves, TwoHalvesAndLossy };

struct Square {
  static constexpr std::uint32_t kLeft = 0x00203040, kRight = 0x00c0d0e0, kLossy = 0x00ff0000;
  SortedPixelClouds set{16};
  PixelDescription pixels[256];
  int leftPixels = 0, rightPixels = 0;

  explicit Square(Content content)
  {
    set.Restart();
    for (int n = 0; n < 256; ++n) {
      const int x = n % 16, y = n / 16;
      std::uint32_t colour = x < 8 || content == Content::OneColour ? kLeft : kRight;
      if (content == Content::TwoHalvesAndLossy && x == y) colour = kLossy;
      if (colour == kLeft) ++leftPixels;
      if (colour == kRight) ++rightPixels;
      pixels[n].colour = colour;
      pixels[n].cloudIndex = set.InsertPixel(colour, 0);
    }
    for (auto& entry : set.map())
      entry.second->mRating =
          entry.second->mRepresentativeColor == kLossy ? PixelCloud::LOSSY_LAYER : PixelCloud::PALETTE_LAYER;
  }
};

TEST(PaletteTile, ClassifiedSquareFillsTheTileAndItsPixelsLeaveThePalette)
{
  auto palette = adaptivePalette();
  palette->SetState(SortedPixelClouds::CYCLE_OPEN);
  Square square(Content::TwoHalvesAndLossy);
  const Tile lossy(MicroTile::Create(TRUE_COLOR));
  Tile tile(MicroTile::Create(PALETTE_4_COLORS));
  auto* four = as<PaletteTile<2>>(tile);
  ASSERT_TRUE(four->CopyIn(as<TrueColorTile>(lossy), square.pixels, palette, square.set, 0x00777777));
  EXPECT_TRUE(four->indicesPending());
  EXPECT_EQ(four->usedEntries(), 2);
  EXPECT_EQ(four->seeThroughSlot(), 3);
  // The left half's pixels are filled into the lossy tile, the diagonal not.
  EXPECT_EQ(as<TrueColorTile>(lossy)->pixel(1, 0), 0x00777777u);
  EXPECT_EQ(as<TrueColorTile>(lossy)->pixel(0, 0), 0u);

  Square plain(Content::OneColour);
  Tile single(MicroTile::Create(SINGLE_COLOR));
  ASSERT_TRUE(static_cast<PaletteBasedTile*>(single.get())->CopyIn(nullptr, plain.pixels, palette, plain.set, 0));
  EXPECT_EQ(palette->GetNumberPixels(), square.leftPixels + square.rightPixels + 256);

  palette->SetState(SortedPixelClouds::CYCLE_FINISHED);
  four->FinishPaletteIndizes();
  static_cast<PaletteBasedTile*>(single.get())->FinishPaletteIndizes();
  palette->storeState(SortedPixelClouds::CYCLE_CLOSED);
  EXPECT_FALSE(four->indicesPending());

  std::vector<std::uint32_t> out(256, 0);
  four->CopyOut(out.data(), 16, Mask::full(), kIdentity);
  EXPECT_EQ(out[1], Square::kLeft);
  EXPECT_EQ(out[15], Square::kRight);
  EXPECT_EQ(out[0], TRANSPARENT_STAMP);
  std::vector<unsigned> exported(kColorTableSize, 0);
  four->ExportColorTable(exported);
  const int leftSlot = bmp_testing::mappedCloud(*palette, Square::kLeft)->mSlot;
  EXPECT_EQ(exported[static_cast<std::size_t>(leftSlot)], Square::kLeft);

  std::vector<PixelColorCount> counts(kColorTableSize, PixelColorCount{EMPTY_STAMP, 0});
  EXPECT_EQ(four->SummarizePixels(counts.data()), square.leftPixels + square.rightPixels);
  EXPECT_EQ(counts[static_cast<std::size_t>(leftSlot)].colour, Square::kLeft);

  single.reset();
  tile.reset();
  EXPECT_EQ(palette->GetNumberPixels(), 0);
  EXPECT_TRUE(palette->map().empty());
  EXPECT_EQ(palette->inUse(), 0);
}

// Squares of many shades packed into clouds (so that clouds lead several
// indices), some clouds rated lossy, into tiles of 2, 4 and 16 slots with
// a lossy tile and without: each pixel's packed slot, each slot's pixel
// count and the lossy tile's filled pixels follow the pixel's cloud, read
// here through the set's index table in map order. In some rounds a few
// pixels carry an index that leads to no cloud (one not handed out, below
// and past 16, or negative): they go where the pixels of lossy clouds go.
template <int G>
void checkSlotsAndCounts(std::uint32_t seed)
{
  constexpr int kSlots = PaletteTile<G>::kSlots;
  std::mt19937 random(seed);
  int filled = 0;
  for (int round = 0; round < 40; ++round) {
    SortedPixelClouds set(16);
    set.Restart();
    PixelDescription pixels[256];
    const int bases = 1 + static_cast<int>(random() % kSlots);
    std::vector<std::uint32_t> colours;
    for (int b = 0; b < bases; ++b) colours.push_back(static_cast<std::uint32_t>(random()) & 0xffffffu);
    for (int n = 0; n < 256; ++n) {
      std::uint32_t colour = colours[random() % colours.size()];
      if (random() % 3 == 0) colour ^= random() % 8 * 0x010101u;  // a shade near it
      pixels[n].colour = colour;
      pixels[n].cloudIndex = set.InsertPixel(colour, 0);
    }
    set.PackClouds(500, 0);
    if (round % 4 >= 2) {
      const int strays[] = {-1, set.nextIndex(), 15, 16, 300};
      for (int n = 5, k = 0; n < 256; n += 37, ++k) pixels[n].cloudIndex = strays[k % 5];
    }
    const bool withLossy = round % 2 == 1;
    int rated = 0;
    bool others = false;
    for (auto& entry : set.map()) {
      const bool lossy = withLossy && random() % 4 == 0;
      entry.second->mRating = lossy ? PixelCloud::LOSSY_LAYER : PixelCloud::PALETTE_LAYER;
      if (lossy)
        others = true;
      else
        ++rated;
    }
    if (rated > kSlots - (others ? 1 : 0)) continue;
    auto palette = adaptivePalette();
    palette->SetState(SortedPixelClouds::CYCLE_OPEN);
    Tile lossyTile(withLossy ? MicroTile::Create(TRUE_COLOR) : nullptr);
    auto* lossy = static_cast<TrueColorTile*>(lossyTile.get());
    if (lossy != nullptr) std::fill(lossy->pixels(), lossy->pixels() + 256, 0x00123456u);
    Tile tile(MicroTile::Create(G));
    auto* palettized = as<PaletteTile<G>>(tile);
    ASSERT_TRUE(palettized->CopyIn(lossy, pixels, palette, set, 0x00777777u)) << round;
    ++filled;
    // The palette clouds take the slots in map order; the others share the
    // last slot when there is a lossy tile.
    std::map<const PixelCloud*, int> slotOf;
    for (const auto& entry : set.map())
      if (entry.second->mRating == PixelCloud::PALETTE_LAYER) slotOf.emplace(entry.second, int(slotOf.size()));
    std::vector<std::uint32_t> counts(kSlots, 0);
    for (int n = 0; n < 256; ++n) {
      const PixelCloud* cloud = set.cloudOfIndex(pixels[n].cloudIndex);
      if (round % 4 < 2) {
        ASSERT_NE(cloud, nullptr);
      }
      const bool onPalette = cloud != nullptr && cloud->mRating == PixelCloud::PALETTE_LAYER;
      const int slot = onPalette ? slotOf.at(cloud) : lossy != nullptr && others ? kSlots - 1 : 0;
      if (onPalette || (lossy != nullptr && others)) ++counts[static_cast<std::size_t>(slot)];
      ASSERT_EQ(palettized->slotOf(n), slot) << "round " << round << ", pixel " << n;
      if (lossy != nullptr)
        ASSERT_EQ(lossy->pixels()[n], onPalette ? 0x00777777u : 0x00123456u) << "round " << round << ", pixel " << n;
    }
    for (int slot = 0; slot < kSlots; ++slot)
      EXPECT_EQ(palettized->entry(slot) >> 16, counts[static_cast<std::size_t>(slot)]) << "round " << round << ", slot " << slot;
  }
  EXPECT_GT(filled, 10);
}

TEST(PaletteTile, CopyInSlotsAndCountsFollowEachPixelsCloud)
{
  checkSlotsAndCounts<1>(1);
  checkSlotsAndCounts<2>(2);
  checkSlotsAndCounts<3>(3);
}

TEST(PaletteTile, TileDeletedBeforeItsIndicesAreFinishedGivesItsPixelsBack)
{
  auto palette = adaptivePalette();
  // A known cloud in slot 0; the next cycle's indices start at 0 again, so
  // the tile's pending indices are not its clouds' slots.
  palette->SetState(SortedPixelClouds::CYCLE_OPEN);
  palette->InsertPixelSet(bmp_testing::cloudOf(0x00010203, 9));
  palette->SetState(SortedPixelClouds::CYCLE_FINISHED);
  palette->SetState(SortedPixelClouds::CYCLE_OPEN);
  Square square(Content::TwoHalves);
  Tile tile(MicroTile::Create(PALETTE_2_COLORS));
  ASSERT_TRUE(static_cast<PaletteBasedTile*>(tile.get())->CopyIn(nullptr, square.pixels, palette, square.set, 0));
  EXPECT_EQ(palette->GetNumberPixels(), 9 + 256);
  tile.reset();
  EXPECT_EQ(palette->GetNumberPixels(), 9);
  ASSERT_EQ(palette->map().size(), 1u);
  EXPECT_EQ(palette->map().begin()->second->mPixelCount, 9);
}

TEST(PaletteTile, ClassifiedSquareWithTooManyColoursIsRefused)
{
  auto palette = adaptivePalette();
  palette->SetState(SortedPixelClouds::CYCLE_OPEN);
  Square square(Content::TwoHalvesAndLossy);
  for (auto& entry : square.set.map()) entry.second->mRating = PixelCloud::PALETTE_LAYER;
  const Tile tile(MicroTile::Create(PALETTE_2_COLORS));
  EXPECT_FALSE(static_cast<PaletteBasedTile*>(tile.get())->CopyIn(nullptr, square.pixels, palette, square.set, 0));
  EXPECT_TRUE(palette->map().empty());
  EXPECT_EQ(static_cast<PaletteBasedTile*>(tile.get())->adaptivePalette().get(), nullptr);
}

}  // namespace

namespace {

// Tiles hash their content as little-endian bytes; palette tiles hash their
// index words only, so recolouring keeps the hash.
TEST(MicroTile, HashesFollowTheContent)
{
  const Tile tile(MicroTile::Create(TRUE_COLOR));
  for (int n = 0; n < 256; ++n) as<TrueColorTile>(tile)->pixels()[n] = 0x01020304u * static_cast<std::uint32_t>(n);
  hx::Crc16 fromTile, fromBytes;
  tile->UpdateHash(fromTile);
  std::vector<unsigned char> bytes;
  for (int n = 0; n < 256; ++n)
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<unsigned char>(as<TrueColorTile>(tile)->pixels()[n] >> (8 * b)));
  fromBytes.crc16_update(bytes.data(), bytes.size());
  EXPECT_EQ(fromTile.value(), fromBytes.value());

  const Tile first(MicroTile::Create(PALETTE_4_COLORS)), second(MicroTile::Create(PALETTE_4_COLORS));
  hx::mem::MemoryAtomList a = listOf(recordStarting({1, 2, 3})), b = listOf(recordStarting({4, 5, 6}));
  ASSERT_TRUE(as<PaletteTile<2>>(first)->deserialize(a, colourTable()));
  ASSERT_TRUE(as<PaletteTile<2>>(second)->deserialize(b, colourTable()));
  hx::Crc16 h1, h2;
  first->UpdateHash(h1);
  second->UpdateHash(h2);
  EXPECT_EQ(h1.value(), h2.value());
  hx::Crc16 h3;
  hx::mem::MemoryAtomList c = listOf(recordStarting({1, 2, 1}));
  ASSERT_TRUE(as<PaletteTile<2>>(second)->deserialize(c, colourTable()));
  second->UpdateHash(h3);
  EXPECT_NE(h1.value(), h3.value());
}

using bmp_testing::PixelRule;

const PixelRule kPixelRules[] = {
    {{0, 0, 0, 0}, {1, 1, 1, 1}},   {{0, 0, 0, 128}, {1, 1, 1, 1}},      {{0, 0, 0, -100}, {1, 1, 1, 1}},
    {{0, 0, 0, 64}, {1, 1, 1, 2}},  {{40, -30, 0, 128}, {1, 2, 0.5f, 1}}, {{5, 5, 5, 0}, {1, 1, 1, 1}}};

// The masks a paint hands the tiles: whole, a clipped run per row, scattered
// pixels, whole lower rows, a single row, and none.
std::vector<Mask> paintMasks()
{
  Mask run, scattered, lowerRows, oneRow;
  for (int y = 2; y < 10; ++y)
    for (int x = 3; x < 13; ++x) run.set(x, y);
  for (int n = 0; n < 256; n += 3) scattered.set(n % 16, n / 16);
  for (int y = 9; y < 16; ++y)
    for (int x = 0; x < 16; ++x) lowerRows.set(x, y);
  for (int x = 0; x < 16; ++x) oneRow.set(x, 15);
  return {Mask::full(), run, scattered, lowerRows, oneRow, Mask()};
}

// Colour tables whose colours have alpha 0 throughout, or alphas of every
// kind mixed in.
std::vector<unsigned> paintColours(bool alphas)
{
  std::vector<unsigned> table(kColorTableSize);
  for (unsigned i = 0; i < table.size(); ++i) {
    const std::uint32_t rgb = (i * 2654435761u >> 8) & 0xffffffu;
    table[i] = rgb | (alphas ? (i * 97u % 256u) << 24 : 0u);
  }
  return table;
}

// A record of the kind's slot count: `colours` distinct indices spread over
// the pixels in runs and single pixels, with or without see-through pixels.
std::vector<unsigned char> paintRecord(int colours, bool seeThrough, unsigned seed)
{
  std::mt19937 rng(seed);
  std::vector<unsigned char> indices;
  for (int c = 0; c < colours; ++c) indices.push_back(static_cast<unsigned char>(1 + (seed * 31 + c * 17) % 250));
  if (seeThrough) indices.push_back(kSeeThroughIndex);
  std::vector<unsigned char> record(256);
  for (int n = 0; n < 256;) {
    const unsigned char b = indices[rng() % indices.size()];
    const int length = 1 + static_cast<int>(rng() % 9);
    for (int k = 0; k < length && n < 256; ++k) record[n++] = b;
  }
  return record;
}

// Every palette kind paints each selected pixel by the pixel rule, from its
// slot's colour or, in see-through pixels, from the layer below (or-ed with
// the see-through colour's alpha) or the stamp without one; the unselected
// pixels and those beside the tile keep what they held. The unfiltered copy
// writes the slot's colour as it is.
TEST(PaletteTile, CopiesFollowThePixelRuleForEveryKindMaskAndFilter)
{
  const std::vector<Mask> masks = paintMasks();
  for (int kind : {PALETTE_2_COLORS, PALETTE_4_COLORS, PALETTE_16_COLORS}) {
    const int slots = 1 << (1 << (kind - 1));
    for (bool seeThrough : {false, true})
      for (bool alphas : {false, true})
        for (unsigned seed = 1; seed <= 3; ++seed) {
          const std::vector<unsigned> colours = paintColours(alphas);
          const std::vector<unsigned char> record = paintRecord(slots - (seeThrough ? 1 : 0), seeThrough, seed);
          const Tile tile(MicroTile::Create(kind));
          auto* palette = static_cast<PaletteBasedTile*>(tile.get());
          hx::mem::MemoryAtomList list = listOf(record);
          ASSERT_TRUE(palette->deserialize(list, colours));
          const auto colourOf = [&](int n) -> std::uint32_t {
            return record[n] == kSeeThroughIndex ? TRANSPARENT_STAMP : colours[record[n]];
          };
          // The layer below on a wider stride than the tile's.
          std::vector<std::uint32_t> below(24 * 16);
          for (std::size_t i = 0; i < below.size(); ++i) below[i] = static_cast<std::uint32_t>(i * 0x9e3779b9u) & 0x00ffffffu;
          for (const Mask& mask : masks) {
            std::vector<std::uint32_t> before(20 * 16);
            for (std::size_t i = 0; i < before.size(); ++i)
              before[i] = static_cast<std::uint32_t>(i * 40503u * 977u) & 0x00ffffffu;
            std::vector<std::uint32_t> destination = before;
            tile->CopyOut(destination.data(), 20, mask, kIdentity);
            for (int n = 0; n < 256; ++n) {
              const std::size_t at = 20 * (n / 16) + n % 16;
              ASSERT_EQ(destination[at], mask.testBit(n) ? colourOf(n) : before[at])
                  << "unfiltered, kind " << kind << " pixel " << n;
            }
            for (const PixelRule& rule : kPixelRules)
              for (bool withBelow : {false, true}) {
                destination = before;
                palette->CopyOut(destination.data(), 20, withBelow ? below.data() : nullptr, 24, mask, rule.filter());
                for (int n = 0; n < 256; ++n) {
                  const std::size_t at = 20 * (n / 16) + n % 16;
                  std::uint32_t colour = colourOf(n);
                  if (record[n] == kSeeThroughIndex && withBelow)
                    colour = below[24 * (n / 16) + n % 16] | (TRANSPARENT_STAMP & 0xff000000u);
                  const std::uint32_t expected = mask.testBit(n) ? rule.painted(before[at], colour) : before[at];
                  ASSERT_EQ(destination[at], expected) << "kind " << kind << " pixel " << n << " alphas " << alphas
                                                       << " below " << withBelow << " alpha offset " << rule.offsets[3];
                }
                for (int y = 0; y < 16; ++y)
                  for (int x = 16; x < 20; ++x) ASSERT_EQ(destination[20 * y + x], before[20 * y + x]);
              }
          }
        }
  }
}

TEST(SingleColorTile, CopiesFollowThePixelRuleForEveryMaskAndFilter)
{
  const std::vector<Mask> masks = paintMasks();
  for (unsigned index : {3u, 77u, 200u})
    for (bool alphas : {false, true}) {
      const std::vector<unsigned> colours = paintColours(alphas);
      const Tile tile(MicroTile::Create(SINGLE_COLOR));
      auto* single = as<SingleColorTile>(tile);
      hx::mem::MemoryAtomList list = listOf({static_cast<unsigned char>(index)});
      ASSERT_TRUE(single->deserialize(list, colours));
      const std::vector<std::uint32_t> below(256, 0x00123456u);
      for (const Mask& mask : masks) {
        std::vector<std::uint32_t> before(20 * 16);
        for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<std::uint32_t>(i * 40503u * 977u) & 0x00ffffffu;
        std::vector<std::uint32_t> destination = before;
        single->CopyOut(destination.data(), 20, mask, kIdentity);
        for (int n = 0; n < 256; ++n) {
          const std::size_t at = 20 * (n / 16) + n % 16;
          ASSERT_EQ(destination[at], mask.testBit(n) ? colours[index] : before[at]) << "pixel " << n;
        }
        for (const PixelRule& rule : kPixelRules) {
          destination = before;
          single->CopyOut(destination.data(), 20, below.data(), 16, mask, rule.filter());
          for (int n = 0; n < 256; ++n) {
            const std::size_t at = 20 * (n / 16) + n % 16;
            ASSERT_EQ(destination[at], mask.testBit(n) ? rule.painted(before[at], colours[index]) : before[at])
                << "pixel " << n << " alphas " << alphas << " alpha offset " << rule.offsets[3];
          }
          for (int y = 0; y < 16; ++y)
            for (int x = 16; x < 20; ++x) ASSERT_EQ(destination[20 * y + x], before[20 * y + x]);
        }
      }
    }
}

// Random records against the rule: slots by first appearance (see-through
// taking the last), refused when an index lies past the colour table or
// the real indices do not leave the see-through slot free; a refused
// record leaves every packed word, slot and entry 0.
TEST(PaletteTile, RecordsAreTakenOrRefusedByTheirDistinctIndices)
{
  std::mt19937 rng(7);
  for (int kind : {PALETTE_2_COLORS, PALETTE_4_COLORS, PALETTE_16_COLORS}) {
    const int slots = 1 << (1 << (kind - 1));
    for (int trial = 0; trial < 300; ++trial) {
      // A pool of a few indices around the kind's slot count, sometimes
      // with the see-through index or 255.
      std::vector<unsigned char> pool;
      const int size = 1 + static_cast<int>(rng() % static_cast<unsigned>(slots + 2));
      for (int i = 0; i < size; ++i) pool.push_back(static_cast<unsigned char>(rng() % 250));
      if (rng() % 3 == 0) pool.push_back(kSeeThroughIndex);
      if (rng() % 10 == 0) pool.push_back(255);
      std::vector<unsigned char> record(256);
      for (auto& b : record) b = pool[rng() % pool.size()];
      if (rng() % 4 == 0) record[255] = pool.back();  // a last-pixel first appearance now and then

      std::map<unsigned char, int> slotOf;
      bool seeThrough = false, past = false;
      int next = 0;
      for (unsigned char b : record) {
        if (slotOf.count(b) != 0) continue;
        if (b == 255) past = true;
        if (b == kSeeThroughIndex) {
          seeThrough = true;
          slotOf[b] = slots - 1;
        } else {
          slotOf[b] = next++;
        }
      }
      const bool fits = !past && next + (seeThrough ? 1 : 0) <= slots;

      const Tile tile(MicroTile::Create(kind));
      auto* palette = static_cast<PaletteBasedTile*>(tile.get());
      hx::mem::MemoryAtomList list = listOf(record);
      ASSERT_EQ(palette->deserialize(list, colourTable()), fits) << "kind " << kind << " trial " << trial;
      const auto check = [&](const auto* t) {
        using T = std::remove_cv_t<std::remove_pointer_t<decltype(t)>>;
        if (!fits) {
          for (int w = 0; w < T::kWords; ++w) ASSERT_EQ(t->packedIndices()[w], 0u);
          for (int s = 0; s < T::kSlots; ++s) ASSERT_EQ(t->entry(s), 0u);
          ASSERT_EQ(t->usedEntries(), 0);
          ASSERT_EQ(t->seeThroughSlot(), -1);
          return;
        }
        for (int n = 0; n < 256; ++n) ASSERT_EQ(t->slotOf(n), slotOf[record[n]]) << n;
        for (const auto& [index, slot] : slotOf) ASSERT_EQ(PaletteBasedTile::IndexOf(t->entry(slot)), index);
        ASSERT_EQ(t->usedEntries(), next);
        ASSERT_EQ(t->seeThroughSlot(), seeThrough ? slots - 1 : -1);
        hx::mem::MemoryAtomList out;
        t->serialize(out);
        ASSERT_EQ(bytesOf(out), record);
      };
      if (kind == PALETTE_2_COLORS) check(as<PaletteTile<1>>(tile));
      if (kind == PALETTE_4_COLORS) check(as<PaletteTile<2>>(tile));
      if (kind == PALETTE_16_COLORS) check(as<PaletteTile<3>>(tile));
    }
  }
}

}  // namespace
