#include "applicationsharing/RefBitmap.h"

#include "bitmap_compression/ClassifyTile.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/ShiftedColorTable.h"
#include "bitmap_compression/SingleColorTile.h"
#include "graphic/BitArray.h"
#include "graphic/Bitmap.h"
#include "graphic/Rectlist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using service::app_sharing::RefBitmap;

constexpr bool kKeyMode = true;
constexpr bool kPlainMode = false;
constexpr std::uint32_t kKey = 0x00ff00ffu;

void fillAll(RefBitmap& map, std::uint16_t value)
{
  map.unchecked_fill(hx::Rect(0, 0, map.size().x, map.size().y), value);
}

TEST(RefBitmapTest, HashesFollowTheFormulaAndAreAlwaysRecordable)
{
  EXPECT_EQ(RefBitmap::argb2ref(0x000000), 0xe610);
  EXPECT_EQ(RefBitmap::argb2ref(0x008e32), 0x20f8);
  EXPECT_EQ(RefBitmap::argb2ref(0x00cc20), 4);  // the hash would be 0
  std::mt19937 rng(3);
  for (int i = 0; i < 2000; ++i) {
    const std::uint16_t h = RefBitmap::argb2ref(rng() & 0x00ffffffu);
    ASSERT_GE(h, 4);
    ASSERT_EQ(h & 3, 0);
  }
}

TEST(RefBitmapTest, RecordingIgnoresTheAlphaByte)
{
  RefBitmap map(hx::Point(2, 1));
  hx::Bitmap bitmap(2, 1, false, 0u);
  bitmap.row(0)[0] = 0x00102030u;
  bitmap.row(0)[1] = 0xff102030u;
  EXPECT_EQ(map.ccCopy(hx::Point(), bitmap, hx::Rect(0, 0, 2, 1), kPlainMode, 0), 0);
  EXPECT_EQ(map.value(0, 0), RefBitmap::argb2ref(0x102030));
  EXPECT_EQ(map.value(1, 0), map.value(0, 0));
}

struct CopyCase {
  const char* name;
  bool keyMode;
  std::uint16_t before;       // every value of the map
  std::uint16_t firstBefore;  // value (0, 0), when different
  int result;
};

class CcCopyModes : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CcCopyModes, RecordOverFreeAndFixedValues)
{
  const CopyCase c = GetParam();
  RefBitmap map(hx::Point(4, 2));
  fillAll(map, c.before);
  map.unchecked_set_bit_mask(0, 0, 0, c.firstBefore);
  hx::Bitmap bitmap(4, 2, false, 0x00406080u);
  bitmap.row(1)[3] = kKey;
  EXPECT_EQ(map.ccCopy(hx::Point(), bitmap, hx::Rect(0, 0, 4, 2), c.keyMode, kKey), c.result);
  const bool excludes2 = !c.keyMode;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const std::uint16_t old = x == 0 && y == 0 ? c.firstBefore : c.before;
      const bool fixed = (old & 1) != 0 || (excludes2 && (old & 2) != 0);
      const std::uint16_t recorded =
          c.keyMode && x == 3 && y == 1 ? 2 : RefBitmap::argb2ref(bitmap.row(y)[x] & 0x00ffffffu);
      EXPECT_EQ(map.value(x, y), fixed ? old : recorded) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CcCopyModes,
    ::testing::Values(CopyCase{"KeyOverZeros", kKeyMode, 0, 0, 0}, CopyCase{"PlainOverZeros", kPlainMode, 0, 0, 0},
                      CopyCase{"KeyAllFixed", kKeyMode, 1, 1, 2}, CopyCase{"PlainAllFixed", kPlainMode, 0x1235, 0x1235, 2},
                      CopyCase{"KeySomeFixed", kKeyMode, 0, 0x1235, 1},
                      CopyCase{"PlainExcludesBit1", kPlainMode, 2, 2, 2},
                      CopyCase{"KeyWritesOverBit1", kKeyMode, 2, 2, 0},
                      CopyCase{"PlainSomeExcluded", kPlainMode, 0x1234, 0x0002, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RefBitmapTest, AnAreaOutsideTheMapRecordsNothingAndAnswersZero)
{
  RefBitmap map(hx::Point(4, 4));
  hx::Bitmap bitmap(4, 4, false, 0x00112233u);
  EXPECT_EQ(map.ccCopy(hx::Point(10, 10), bitmap, hx::Rect(0, 0, 4, 4), kPlainMode, 0), 0);
  EXPECT_EQ(map.ccCopy(hx::Point(0, 0), bitmap, hx::Rect(4, 0, 8, 4), kPlainMode, 0), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(map.value(x, y), 0);
}

TEST(RefBitmapTest, AreaNeedUpdateAfterRecording)
{
  for (const bool keyMode : {kKeyMode, kPlainMode}) {
    SCOPED_TRACE(keyMode);
    RefBitmap map(hx::Point(8, 8));
    hx::Bitmap bitmap(8, 8, false, 0x00102030u);
    bitmap.row(2)[2] = kKey;
    const hx::Rect all(0, 0, 8, 8);
    map.ccCopy(hx::Point(), bitmap, all, keyMode, kKey);
    EXPECT_FALSE(map.areaNeedUpdate(hx::Point(), bitmap, all, keyMode, kKey));

    bitmap.row(5)[6] = 0x00102031u;  // hashes like 0x102030
    EXPECT_FALSE(map.areaNeedUpdate(hx::Point(), bitmap, all, keyMode, kKey));
    bitmap.row(5)[6] = 0x00405060u;
    EXPECT_TRUE(map.areaNeedUpdate(hx::Point(), bitmap, all, keyMode, kKey));
    EXPECT_FALSE(map.areaNeedUpdate(hx::Point(), bitmap, hx::Rect(0, 0, 8, 5), keyMode, kKey));
    // A fixed pixel is not compared.
    map.unchecked_or(hx::Rect(6, 5, 7, 6), 1);
    EXPECT_FALSE(map.areaNeedUpdate(hx::Point(), bitmap, all, keyMode, kKey));
  }
}

TEST(RefBitmapTest, KeyColourChangesAreSeenOnlyInKeyMode)
{
  RefBitmap map(hx::Point(2, 1));
  hx::Bitmap bitmap(2, 1, false, 0x00102030u);
  const hx::Rect all(0, 0, 2, 1);
  map.ccCopy(hx::Point(), bitmap, all, kKeyMode, kKey);
  bitmap.row(0)[1] = kKey;
  EXPECT_TRUE(map.areaNeedUpdate(hx::Point(), bitmap, all, kKeyMode, kKey));
  map.ccCopy(hx::Point(), bitmap, all, kKeyMode, kKey);
  EXPECT_EQ(map.value(1, 0), 2);
  // In plain mode the recorded key colour (2) excludes the pixel.
  bitmap.row(0)[1] = 0x00445566u;
  EXPECT_FALSE(map.areaNeedUpdate(hx::Point(), bitmap, all, kPlainMode, 0));
}

TEST(RefBitmapTest, TileFormsRecordAndMarkSquares)
{
  RefBitmap map(hx::Point(48, 32));
  hx::Bitmap bitmap(48 + 5, 32 + 3, false, 0x00405060u);
  hx::BitArray tiles;
  tiles.Resize(hx::Point(3, 2));
  tiles.Set(0, 0);
  tiles.Set(2, 1);
  EXPECT_TRUE(map.ccCopy(tiles, bitmap, hx::Point(5, 3), kPlainMode, 0) == false);  // all results 0
  EXPECT_EQ(map.value(0, 0), RefBitmap::argb2ref(0x405060));
  EXPECT_EQ(map.value(47, 31), RefBitmap::argb2ref(0x405060));
  EXPECT_EQ(map.value(16, 0), 0);
  map.unchecked_fill(hx::Rect(32, 16, 48, 32), 1);
  EXPECT_TRUE(map.ccCopy(tiles, bitmap, hx::Point(5, 3), kPlainMode, 0));  // the second square is fixed

  // Squares at the same place in bitmap and map: (0, 0) matches, (1, 0) was
  // never recorded, (2, 1) is fixed; a set bit is left alone.
  hx::Bitmap same(48, 32, false, 0x00405060u);
  hx::BitArray marks;
  marks.Resize(hx::Point(3, 2));
  marks.Set(0, 1);
  map.areaNeedUpdate(marks, same, hx::Rect(0, 0, 3, 2), kPlainMode, 0);
  EXPECT_FALSE(marks.test(0, 0));
  EXPECT_TRUE(marks.test(1, 0));
  EXPECT_TRUE(marks.test(2, 0));
  EXPECT_TRUE(marks.test(0, 1));
  EXPECT_TRUE(marks.test(1, 1));
  EXPECT_FALSE(marks.test(2, 1));
}

TEST(RefBitmapTest, CleanUpStripsFlaggedValues)
{
  struct Case {
    bool keyMode;
    std::uint16_t value;
    std::uint16_t after;
    int result;
  };
  for (const Case c : {Case{kKeyMode, 0x1235, 0x0001, 2}, Case{kPlainMode, 0x1236, 0x0002, 2},
                       Case{kKeyMode, 0x1236, 0x1236, 0}, Case{kPlainMode, 0x1234, 0x1234, 0}}) {
    RefBitmap map(hx::Point(20, 20));
    fillAll(map, c.value);
    EXPECT_EQ(map.cleanUp(hx::Rect(0, 0, 2, 2), c.keyMode, true), c.result) << std::hex << c.value;
    EXPECT_EQ(map.value(19, 19), c.after) << std::hex << c.value;
  }
  RefBitmap map(hx::Point(20, 20));
  fillAll(map, 0x1234);
  map.unchecked_fill(hx::Rect(3, 3, 4, 4), 0x1235);
  EXPECT_EQ(map.cleanUp(hx::Rect(0, 0, 1, 1), kPlainMode, false), 1);
  EXPECT_EQ(map.value(3, 3), 0x1235);  // not stripped
  EXPECT_EQ(map.cleanUp(hx::Rect(5, 5, 9, 9), kPlainMode, true), 0);  // outside: empty area
}

TEST(RefBitmapTest, LazyResize)
{
  struct Case {
    hx::Point size;
    hx::Point result;
  };
  for (const Case c : {Case{{50, 200}, {60, 210}}, Case{{80, 80}, {80, 80}}, Case{{90, 95}, {100, 100}}}) {
    RefBitmap map(hx::Point(100, 100));
    map.lazy_resize(c.size, 10);
    EXPECT_EQ(map.size(), c.result) << c.size;
  }
  RefBitmap map(hx::Point(100, 100));
  map.union_resize(hx::Point(50, 50), 10);
  EXPECT_EQ(map.size(), hx::Point(100, 100));
  map.union_resize(hx::Point(50, 120), 10);
  EXPECT_EQ(map.size(), hx::Point(110, 130));
}

TEST(RefBitmapTest, ResizeKeepsTheSharedAreaAndZeroesTheRest)
{
  RefBitmap map(hx::Point(13, 5));
  EXPECT_EQ(map.rowLength(), 16);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) map.unchecked_set_bit_mask(x, y, 0, static_cast<std::uint16_t>(100 * y + x + 4));
  map.resize(hx::Point(9, 8));
  EXPECT_EQ(map.rowLength(), 16);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(map.value(x, y), y < 5 ? 100 * y + x + 4 : 0) << x << "," << y;
  map.resize(hx::Point(20, 3));
  EXPECT_EQ(map.rowLength(), 24);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(map.value(x, y), x < 9 ? 100 * y + x + 4 : 0) << x << "," << y;
  EXPECT_EQ(map.toString(), "size:     x: 20, y: 3");
}

TEST(RefBitmapTest, ToRgbShowsFlagsAndHash)
{
  EXPECT_EQ(RefBitmap::toRgb(0, 0, 0), 0x7d1616u);
  EXPECT_EQ(RefBitmap::toRgb(1, 5, 9), 0xe8d8a0u);
  EXPECT_EQ(RefBitmap::toRgb(4, 0, 0), 0x040404u);
  EXPECT_EQ(RefBitmap::toRgb(0x100, 0, 0), 0xffffffu);
  EXPECT_EQ(RefBitmap::toRgb(0x80 | 3, 0, 0), (0x68u * 0x80 / 255) << 16 | (0x75u * 0x80 / 255) << 8 | 0x6au * 0x80 / 255);

  RefBitmap map(hx::Point(3, 1));
  map.unchecked_set_bit_mask(1, 0, 0, 2);
  hx::Bitmap shown(4, 2, false, 0x00abcdefu);
  map.copyOut(shown, hx::Point(2, 1), hx::Rect(0, 0, 3, 1));
  EXPECT_EQ(shown.row(1)[2], 0x7d1616u);
  EXPECT_EQ(shown.row(1)[3], 0xc4c3a2u);
  EXPECT_EQ(shown.row(0)[3], 0x00abcdefu);
}

// Random rectangles and points, many of them partly or wholly outside:
// the sanitizer build sees any access outside the map or the bitmap.
TEST(RefBitmapTest, ClippedOperationsStayInsideMapAndBitmap)
{
  std::mt19937 rng(17);
  auto coordinate = [&] { return static_cast<int>(rng() % 90) - 30; };
  auto rect = [&] {
    const int l = coordinate(), t = coordinate();
    return hx::Rect(l, t, l + static_cast<int>(rng() % 40), t + static_cast<int>(rng() % 40));
  };
  RefBitmap map(hx::Point(13, 11));
  RefBitmap other(hx::Point(21, 7));
  fillAll(other, 0x44);
  hx::Bitmap bitmap(17, 9, false, 0x00808080u);
  for (int i = 0; i < 400; ++i) {
    const hx::Point at(coordinate(), coordinate());
    const bool mode = (i & 1) != 0;
    map.ccCopy(at, bitmap, rect(), mode, kKey);
    map.areaNeedUpdate(at, bitmap, rect(), mode, kKey);
    map.copy(at, other, rect());
    map.copyOut(bitmap, at, rect());
    hx::Rectlist list{rect(), rect()};
    map.fill(list, static_cast<std::uint16_t>(i));
    map.set_bit_mask(list, 0xfffc, 1);
    const hx::Rect tiles(coordinate() / 16, coordinate() / 16, coordinate() / 8, coordinate() / 8);
    map.cleanUp(tiles, mode, true);
    hx::BitArray marks;
    marks.Resize(hx::Point(1, 1));
    map.areaNeedUpdate(marks, bitmap, tiles, mode, kKey);
  }
  EXPECT_EQ(map.size(), hx::Point(13, 11));
}

// The classifier's entry through the map: unrecorded pixels take the
// background colour, and the map records it.
TEST(RefBitmapClassifyTest, UnrecordedPixelsTakeTheBackground)
{
  using namespace service::bmp_processing;
  InitializeShiftedColorTable();
  constexpr std::uint32_t kBackground = 0x00ffffffu;
  hx::Bitmap source(32, 16, false, 0u);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x)
      source.row(y)[x] = static_cast<std::uint32_t>(120 + x) << 16 | static_cast<std::uint32_t>(90 + y) << 8 | 60u;
  RefBitmap map(hx::Point(32, 16));
  map.unchecked_fill(hx::Rect(0, 0, 16, 16), 0x1234);  // the left tile is recorded
  map.unchecked_fill(hx::Rect(16, 0, 32, 8), 0x0001);  // the right tile fixed above, unrecorded below
  hx::BitArray marked;
  marked.Resize(hx::Point(2, 1));
  marked.Set(0, 0);
  marked.Set(1, 0);

  ClassifyTile classifier;
  LayeredBitmapEx target(hx::Point(2, 1));
  target.SetTile(hx::Point(1, 0), TRUECOLOR_LAYER, MicroTile::Create(TRUE_COLOR));
  std::vector<std::pair<hx::Rect, hx::Rect>> results;
  classifier.analyzeRects(target, results, source, hx::Point(), map, marked, kBackground);

  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].first, hx::Rect(1, 0, 2, 1));
  EXPECT_EQ(results[0].second, hx::Rect(0, 0, 1, 1));
  EXPECT_NE(target.getTile(0, 0, TRUECOLOR_LAYER), nullptr);
  EXPECT_EQ(target.getTile(0, 0, PALETTE_LAYER), nullptr);
  const auto* right = dynamic_cast<const SingleColorTile*>(target.getTile(1, 0, PALETTE_LAYER));
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->colour(), kBackground);
  EXPECT_EQ(target.getTile(1, 0, TRUECOLOR_LAYER), nullptr);
  const std::uint16_t hash = RefBitmap::argb2ref(kBackground);
  EXPECT_EQ(map.value(20, 2), hash | 1);
  EXPECT_EQ(map.value(20, 12), hash);
  EXPECT_EQ(map.value(3, 3), 0x1234);
  EXPECT_EQ(target.GetAdaptivePalette()->state(), SortedPixelClouds::CYCLE_CLOSED);
}

}  // namespace
