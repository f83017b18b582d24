#include "LayeredTesting.h"
#include "LogCapture.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "bitmap_compression/PixelMask.h"
#include "bitmap_compression/ProcessTileFrequency.h"
#include "graphic/ColorFilter.h"
#include "graphic/BitArray.h"
#include "graphic/Region.h"
#include "graphic/StatBitArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using namespace bmp_testing;
using Bytes = std::vector<unsigned char>;

struct RunCase {
  std::uint64_t skip;
  std::uint64_t written;
  Bytes bytes;
};

TEST(ProcessTileFrequency, PairsTakeTheFirstRowThatHoldsThem)
{
  const RunCase cases[] = {
      {0, 1, {0x00}},       {3, 2, {0x07}},       {1, 20, {0xB3}},
      {0, 100, {0xC0, 0x63}}, {32, 1, {0xD1, 0x00}}, {16383, 1, {0xFF, 0xFF, 0xC0, 0x00}},
      // A written run past the table is split: (0, 16384) and (0, 1).
      {0, 16385, {0xF0, 0x00, 0x3F, 0xFF, 0x00}},
  };
  for (const RunCase& c : cases) {
    hx::mem::MemoryAtomList map;
    {
      ProcessTileFrequency codes(map, false);
      for (std::uint64_t i = 0; i < c.skip; ++i) codes.Skipped();
      for (std::uint64_t i = 0; i < c.written; ++i) codes.Written();
    }
    EXPECT_EQ(bytesOf(map), c.bytes) << c.skip << "," << c.written;
    ProcessTileFrequency reader(map, true);
    for (std::uint64_t i = 0; i < c.skip; ++i) ASSERT_EQ(reader.Next(), ProcessTileFrequency::SKIPPED);
    for (std::uint64_t i = 0; i < c.written; ++i) ASSERT_EQ(reader.Next(), ProcessTileFrequency::WRITTEN);
    EXPECT_EQ(reader.Next(), ProcessTileFrequency::END);
  }
}

TEST(ProcessTileFrequency, SkipRunsPastTheTableFailAndCutCodesEnd)
{
  hx::mem::MemoryAtomList map;
  ProcessTileFrequency codes(map, false);
  for (int i = 0; i < 16384; ++i) codes.Skipped();
  EXPECT_TRUE(codes.failed());

  const unsigned char cut[] = {0xFF, 0xFF, 0xC0};
  hx::mem::MemoryAtomList partial(cut, sizeof cut);
  ProcessTileFrequency reader(partial, true);
  EXPECT_EQ(reader.Next(), ProcessTileFrequency::END);
}

// A layered bitmap of one row whose palette layer holds single-colour tiles
// at the given positions.
std::unique_ptr<LayeredBitmapEx> rowWith(int width, const std::vector<int>& positions,
                                         const std::vector<unsigned>& table)
{
  auto bitmap = std::make_unique<LayeredBitmapEx>(hx::Point(width, 1));
  for (int x : positions) bitmap->SetTile(hx::Point(x, 0), PALETTE_LAYER, singleColour(10 + x % 200, table));
  return bitmap;
}

TEST(BinaryTileFormat, PaletteSectionMapsAndKindBytes)
{
  const std::vector<unsigned> table = colourTable();
  const hx::Region row6(hx::Rect(0, 0, 6, 1));
  struct Case {
    std::vector<int> written;
    Bytes map;
  } cases[] = {{{2, 3, 5}, {0x05, 0x02}}, {{1}, {0x02, 0x08}}};
  for (const Case& c : cases) {
    auto bitmap = rowWith(6, c.written, table);
    hx::mem::MemoryAtomList map, payload;
    EXPECT_EQ(bitmap->SerializePaletteLayer(map, payload, row6, nullptr, false, nullptr, nullptr), c.written.size());
    EXPECT_EQ(bytesOf(map), c.map);

    // Read back over a bitmap whose other positions hold tiles: the skipped
    // ones are emptied, the written ones marked.
    LayeredBitmapEx receiver(hx::Point(6, 1));
    usePalette(receiver, table);
    for (int x = 0; x < 6; ++x) receiver.SetTile(hx::Point(x, 0), PALETTE_LAYER, singleColour(1, table));
    hx::BitArray changed;
    receiver.DeserializePaletteLayer(row6, map, payload, changed);
    EXPECT_TRUE(payload.empty());
    EXPECT_TRUE(receiver.equals(*bitmap, PALETTE_LAYER, TRUECOLOR_LAYER));
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(changed.test(x, 0), std::find(c.written.begin(), c.written.end(), x) != c.written.end()) << x;
  }

  // Three tiles of one kind: the header, then one count byte for the rest.
  auto three = rowWith(3, {0, 1, 2}, table);
  hx::mem::MemoryAtomList map, payload;
  three->SerializePaletteLayer(map, payload, hx::Region(hx::Rect(0, 0, 3, 1)), nullptr, false, nullptr, nullptr);
  EXPECT_EQ(bytesOf(payload), (Bytes{0x80, 10, 0x01, 11, 12}));

  // Seventeen: the count byte holds at most 14, the 17th tile opens a new one.
  std::vector<int> all(17);
  for (int i = 0; i < 17; ++i) all[i] = i;
  auto seventeen = rowWith(17, all, table);
  hx::mem::MemoryAtomList map17, payload17;
  seventeen->SerializePaletteLayer(map17, payload17, hx::Region(hx::Rect(0, 0, 17, 1)), nullptr, false, nullptr,
                                   nullptr);
  Bytes expected{0x80, 10, 14};
  for (int i = 1; i < 16; ++i) expected.push_back(static_cast<unsigned char>(10 + i));
  expected.push_back(0);
  expected.push_back(26);
  EXPECT_EQ(bytesOf(payload17), expected);
}

TEST(BinaryTileFormat, KindChangesAndMasksAreHonoured)
{
  const std::vector<unsigned> table = colourTable();
  LayeredBitmapEx bitmap(hx::Point(6, 1));
  bitmap.SetTile(hx::Point(0, 0), PALETTE_LAYER, singleColour(3, table));
  bitmap.SetTile(hx::Point(1, 0), PALETTE_LAYER, twoColours(3, 4, table));
  bitmap.SetTile(hx::Point(2, 0), PALETTE_LAYER, twoColours(5, 6, table));
  bitmap.SetTile(hx::Point(3, 0), PALETTE_LAYER, singleColour(7, table));
  bitmap.SetTile(hx::Point(5, 0), PALETTE_LAYER, singleColour(8, table));
  hx::StatBitArray mask(hx::Point(6, 1)), sent(hx::Point(6, 1)), coarse(hx::Point(2, 1));
  mask.Set(hx::Rect(0, 0, 6, 1));
  mask.Reset(3, 0);
  coarse.Set(0, 0);  // tiles 0 to 2 only
  hx::mem::MemoryAtomList map, payload;
  EXPECT_EQ(bitmap.SerializePaletteLayer(map, payload, hx::Region(hx::Rect(0, 0, 6, 1)), &mask, true, &coarse, &sent),
            3u);
  EXPECT_EQ(mask.sumSetPositions(), 2u);  // 4 and 5 stay
  EXPECT_EQ(sent.sumSetPositions(), 3u);
  const Bytes bytes = bytesOf(payload);
  ASSERT_EQ(bytes.size(), 1u + 1 + 1 + 256 + 1 + 256);
  EXPECT_EQ(bytes[0], 0x80);
  EXPECT_EQ(bytes[2], 0x81);
  EXPECT_EQ(bytes[259], 0x00);

  LayeredBitmapEx receiver;
  hx::BitArray changed;
  receiver.DeserializePaletteLayer(hx::Region(hx::Rect(0, 0, 6, 1)), map, payload, changed);
  EXPECT_EQ(receiver.GetNumberTiles(hx::Rect(0, 0, 6, 1), PALETTE_LAYER, TRUECOLOR_LAYER, nullptr, nullptr), 3u);
  EXPECT_EQ(receiver.getTile(2, 0, PALETTE_LAYER)->GetType(), PALETTE_2_COLORS);
}

TEST(BinaryTileFormat, SectionsReadBackIntoAnEmptyBitmap)
{
  const std::vector<unsigned> table = colourTable();
  LayeredBitmapEx sender(hx::Point(5, 4));
  std::mt19937 random(7);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      const unsigned r = random() % 4;
      if (r == 1) sender.SetTile(hx::Point(x, y), PALETTE_LAYER, singleColour(random() % 200, table));
      if (r == 2) sender.SetTile(hx::Point(x, y), PALETTE_LAYER, twoColours(random() % 200, kSeeThroughIndex, table));
      if (random() % 2 == 0) sender.SetTile(hx::Point(x, y), TRUECOLOR_LAYER, gradient(random() & 0xffffff));
      if (random() % 2 == 0) sender.SetTile(hx::Point(x, y), DCT_LAYER, coefficients(static_cast<int>(random() % 90)));
    }
  }
  hx::Region region(hx::Rect(0, 0, 5, 2));
  region.AddRect(hx::Rect(1, 2, 4, 4));
  hx::mem::MemoryAtomList maps[3], payload;
  for (int l = 0; l < 3; ++l)
    sender.serialize_nrv8_format(maps[l], payload, static_cast<LAYER>(l), region, nullptr, false, nullptr, nullptr);

  LayeredBitmapEx receiver;
  usePalette(receiver, table);
  hx::BitArray changed;
  for (int l = 0; l < 3; ++l) receiver.deserialize_nrv8_format(static_cast<LAYER>(l), region, false, maps[l], payload, changed);
  EXPECT_TRUE(payload.empty());
  ASSERT_EQ(receiver.size(), hx::Point(5, 4));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      const bool inside = region.PointInRegion(hx::Point(x, y));
      for (int l = 0; l < 3; ++l) {
        const auto layer = static_cast<LAYER>(l);
        const MicroTile* sent = sender.getTile(x, y, layer);
        const MicroTile* got = receiver.getTile(x, y, layer);
        if (!inside || sent == nullptr) {
          EXPECT_EQ(got, nullptr) << x << "," << y << " layer " << l;
          continue;
        }
        ASSERT_NE(got, nullptr) << x << "," << y << " layer " << l;
        EXPECT_EQ(got->GetType(), sent->GetType());
        if (l == TRUECOLOR_LAYER) {
          // The record keeps five bits a channel.
          const auto* a = static_cast<const TrueColorTile*>(sent);
          const auto* b = static_cast<const TrueColorTile*>(got);
          for (int i = 0; i < 256; ++i) ASSERT_EQ(b->pixels()[i], a->pixels()[i] & 0x00f8f8f8u) << x << "," << y;
        } else {
          EXPECT_TRUE(got->equals(*sent, service::PixelMask<16, 16>::full())) << x << "," << y << " layer " << l;
        }
        if (l == PALETTE_LAYER) {
          std::uint32_t a[256], b[256];
          sent->CopyOut(a, 16, service::PixelMask<16, 16>::full(), hx::ColorFilter());
          got->CopyOut(b, 16, service::PixelMask<16, 16>::full(), hx::ColorFilter());
          EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << x << "," << y;
        }
      }
    }
  }
}

// The widths of the strips in a DCT payload, from their frame headers.
std::vector<int> stripWidths(const Bytes& payload)
{
  std::vector<int> widths;
  for (std::size_t i = 0; i + 8 < payload.size(); ++i)
    if (payload[i] == 0xFF && payload[i + 1] == 0xC0) widths.push_back(payload[i + 7] << 8 | payload[i + 8]);
  return widths;
}

TEST(BinaryTileFormat, DctStripsHoldAtMost512Tiles)
{
  struct Case {
    int tiles;
    std::vector<int> widths;
  } cases[] = {{1000, {8192, 7808}}, {513, {8192, 16}}};
  for (const Case& c : cases) {
    LayeredBitmapEx sender(hx::Point(c.tiles, 1));
    for (int x = 0; x < c.tiles; ++x) sender.SetTile(hx::Point(x, 0), DCT_LAYER, coefficients(x));
    const hx::Region region(hx::Rect(0, 0, c.tiles, 1));
    hx::mem::MemoryAtomList map, payload;
    EXPECT_EQ(sender.serializeDctLayer(map, payload, region, nullptr, false, nullptr, nullptr),
              static_cast<unsigned>(c.tiles));
    EXPECT_EQ(stripWidths(bytesOf(payload)), c.widths);
    LayeredBitmapEx receiver;
    hx::BitArray changed;
    receiver.deserializeDctLayer(region, false, map, payload, changed);
    EXPECT_TRUE(payload.empty());
    EXPECT_TRUE(receiver.equals(sender, DCT_LAYER, REFERENCE_LAYER));
  }
}

TEST(BinaryTileFormat, DctCountsPerRectangleAndRunCodesOnlyWhereTilesAre)
{
  LayeredBitmapEx sender(hx::Point(2, 5));
  for (const hx::Point p : {hx::Point(0, 0), hx::Point(1, 0), hx::Point(0, 4), hx::Point(1, 4)})
    sender.SetTile(p, DCT_LAYER, coefficients(p.x + p.y));
  hx::Region region(hx::Rect(0, 0, 2, 1));
  region.AddRect(hx::Rect(0, 2, 2, 3));
  region.AddRect(hx::Rect(0, 4, 2, 5));
  hx::mem::MemoryAtomList map, payload;
  EXPECT_EQ(sender.serializeDctLayer(map, payload, region, nullptr, false, nullptr, nullptr), 4u);
  EXPECT_EQ(bytesOf(map), (Bytes{2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0x43}));
  EXPECT_EQ(stripWidths(bytesOf(payload)), (std::vector<int>{32, 32}));

  LayeredBitmapEx receiver(hx::Point(2, 5));
  receiver.SetTile(hx::Point(1, 2), DCT_LAYER, coefficients(77));
  hx::BitArray changed;
  receiver.deserializeDctLayer(region, false, map, payload, changed);
  EXPECT_TRUE(receiver.equals(sender, PALETTE_LAYER, DCT_LAYER));
  EXPECT_NE(receiver.getTile(1, 2, DCT_LAYER), nullptr);  // skipped DCT positions keep their tiles
  EXPECT_FALSE(changed.test(1, 2));
  EXPECT_TRUE(changed.test(1, 4));
}

TEST(BinaryTileFormat, EmptyRegionsAndAbsentLayers)
{
  const std::vector<unsigned> table = colourTable();
  auto bitmap = rowWith(3, {0, 1}, table);
  hx::mem::MemoryAtomList map, payload;
  for (int l = 0; l < 3; ++l)
    bitmap->serialize_nrv8_format(map, payload, static_cast<LAYER>(l), hx::Region(), nullptr, false, nullptr, nullptr);
  EXPECT_TRUE(map.empty());
  EXPECT_TRUE(payload.empty());
  EXPECT_EQ(bitmap->serializeDctLayer(map, payload, hx::Region(hx::Rect(0, 0, 3, 1)), nullptr, false, nullptr, nullptr),
            0xFFFFFFFFu);
  hx::BitArray changed;
  bitmap->DeserializePaletteLayer(hx::Region(hx::Rect(0, 0, 3, 1)), map, payload, changed);
  EXPECT_EQ(bitmap->GetNumberTiles(hx::Rect(0, 0, 3, 1), PALETTE_LAYER, TRUECOLOR_LAYER, nullptr, nullptr), 2u);
}

TEST(BinaryTileFormat, SkipRunsTooLongForTheCodeWriteNothing)
{
  const std::vector<unsigned> table = colourTable();
  auto bitmap = rowWith(20000, {19999}, table);
  hx::mem::MemoryAtomList map, payload;
  norvale::testing::LogCapture log;
  EXPECT_EQ(bitmap->SerializePaletteLayer(map, payload, hx::Region(hx::Rect(0, 0, 20000, 1)), nullptr, false, nullptr,
                                          nullptr),
            0u);
  EXPECT_TRUE(map.empty());
  EXPECT_TRUE(payload.empty());
  EXPECT_EQ(log.linesWith("too long").size(), 1u);
}

// ---- bad input from a peer

struct Section {
  LAYER layer;
  Bytes map;
  Bytes payload;
};

// Reads the section into a receiver whose every position outside the region
// holds tiles, and checks that nothing there changed and that the change map
// names exactly the region's positions that hold a tile of the layer.
void readAndCheck(const Section& s, const hx::Region& region, const char* what)
{
  const std::vector<unsigned> table = colourTable();
  LayeredBitmapEx receiver(hx::Point(4, 3));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      receiver.SetTile(hx::Point(x, y), PALETTE_LAYER, singleColour(1, table));
      receiver.SetTile(hx::Point(x, y), TRUECOLOR_LAYER, flat(5));
      receiver.SetTile(hx::Point(x, y), DCT_LAYER, coefficients(2));
    }
  LayeredBitmapEx before(hx::Point(4, 3));
  before.Clone(receiver, hx::Rect(0, 0, 4, 3));
  hx::mem::MemoryAtomList map(s.map.data(), static_cast<unsigned>(s.map.size()));
  hx::mem::MemoryAtomList payload(s.payload.data(), static_cast<unsigned>(s.payload.size()));
  hx::BitArray changed;
  receiver.deserialize_nrv8_format(s.layer, region, false, map, payload, changed);
  ASSERT_EQ(receiver.size(), hx::Point(4, 3)) << what;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      if (region.PointInRegion(hx::Point(x, y))) {
        if (changed.test(x, y)) EXPECT_NE(receiver.getTile(x, y, s.layer), nullptr) << what;
        continue;
      }
      EXPECT_FALSE(changed.test(x, y)) << what;
      for (int l = 0; l < 3; ++l) {
        const MicroTile* a = before.getTile(x, y, static_cast<LAYER>(l));
        const MicroTile* b = receiver.getTile(x, y, static_cast<LAYER>(l));
        ASSERT_NE(b, nullptr) << what;
        EXPECT_TRUE(a->equals(*b, service::PixelMask<16, 16>::full())) << what << " " << x << "," << y;
      }
    }
}

TEST(BinaryTileFormat, EverySectionCutAtEveryPositionIsRefusedSafely)
{
  const std::vector<unsigned> table = colourTable();
  LayeredBitmapEx sender(hx::Point(4, 3));
  sender.SetTile(hx::Point(1, 1), PALETTE_LAYER, twoColours(3, 4, table));
  sender.SetTile(hx::Point(2, 1), PALETTE_LAYER, singleColour(9, table));
  sender.SetTile(hx::Point(1, 1), TRUECOLOR_LAYER, gradient(0x101010));
  sender.SetTile(hx::Point(2, 2), TRUECOLOR_LAYER, gradient(0x202020));
  sender.SetTile(hx::Point(1, 1), DCT_LAYER, coefficients(4));
  sender.SetTile(hx::Point(2, 2), DCT_LAYER, coefficients(5));
  hx::Region region(hx::Rect(1, 1, 3, 3));
  norvale::testing::LogCapture log;
  for (int l = 0; l < 3; ++l) {
    hx::mem::MemoryAtomList map, payload;
    sender.serialize_nrv8_format(map, payload, static_cast<LAYER>(l), region, nullptr, false, nullptr, nullptr);
    const Section whole{static_cast<LAYER>(l), bytesOf(map), bytesOf(payload)};
    readAndCheck(whole, region, "whole");
    for (std::size_t cut = 0; cut < whole.map.size(); ++cut)
      readAndCheck({whole.layer, Bytes(whole.map.begin(), whole.map.begin() + cut), whole.payload}, region, "map cut");
    for (std::size_t cut = 0; cut < whole.payload.size(); ++cut)
      readAndCheck({whole.layer, whole.map, Bytes(whole.payload.begin(), whole.payload.begin() + cut)}, region,
                   "payload cut");
  }
}

TEST(BinaryTileFormat, UnknownKindsOverlongCountsAndHugeRegionsAreRefused)
{
  const hx::Region one(hx::Rect(1, 1, 2, 2));
  norvale::testing::LogCapture log;
  readAndCheck({PALETTE_LAYER, {0x00}, {0x84, 0x01}}, one, "kind 0x84");
  EXPECT_EQ(log.linesWith("unknown tile kind").size(), 1u);
  readAndCheck({DCT_LAYER, {88, 2, 0, 0, 0x00}, {0xFF, 0xD8}}, one, "count 600");
  EXPECT_EQ(log.linesWith("exceeds its rectangle").size(), 1u);

  std::mt19937 random(3);
  for (int i = 0; i < 20; ++i) {
    Bytes garbage(20 + random() % 400);
    for (auto& b : garbage) b = static_cast<unsigned char>(random());
    if (i % 2 == 0) {
      garbage[0] = 0xFF;
      garbage[1] = 0xD8;
    }
    readAndCheck({DCT_LAYER, {1, 0, 0, 0, 0x00}, garbage}, one, "garbage strip");
  }

  LayeredBitmapEx receiver(hx::Point(1, 1));
  hx::mem::MemoryAtomList map(Bytes{0x00}.data(), 1), payload(Bytes{0x80, 0x01}.data(), 2);
  hx::BitArray changed;
  receiver.DeserializePaletteLayer(hx::Region(hx::Rect(0, 0, 2049, 1)), map, payload, changed);
  EXPECT_EQ(receiver.size(), hx::Point(1, 1));
  EXPECT_FALSE(receiver.hasLayer(PALETTE_LAYER));
  EXPECT_EQ(log.linesWith("refused an area beyond 2048").size(), 1u);
}

}  // namespace
