#include "bitmap_compression/PixelMask.h"

#include "graphic/Rect.h"
#include "graphic/Region.h"

#include <gtest/gtest.h>

namespace {

using Mask = service::PixelMask<16, 16>;

hx::Region regionOf(std::initializer_list<hx::Rect> rects)
{
  hx::Region region;
  for (const hx::Rect& r : rects) region.AddRect(r);
  return region;
}

// The set bits as (x, y) pairs, in bit order.
std::vector<std::pair<int, int>> setBits(const Mask& mask)
{
  std::vector<std::pair<int, int>> bits;
  for (int n = 0; n < 256; ++n)
    if (mask.testBit(n)) bits.emplace_back(n % 16, n / 16);
  return bits;
}

TEST(PixelMask, WholeTileSetsEveryBit)
{
  Mask mask;
  EXPECT_EQ(mask.AddMask(regionOf({{0, 0, 16, 16}})), 256);
  EXPECT_TRUE(mask.isFull());
  EXPECT_EQ(mask.count(), 256);
}

TEST(PixelMask, RegionOutsideClearsTheMask)
{
  Mask mask;
  mask.setAll();
  EXPECT_EQ(mask.AddMask(regionOf({{16, 0, 40, 16}, {-8, -8, 0, 30}})), 0);
  EXPECT_TRUE(mask.isEmpty());
  Mask again;
  again.setAll();
  EXPECT_EQ(again.AddMask(hx::Region()), 0);
  EXPECT_TRUE(again.isEmpty());
}

TEST(PixelMask, TwoRectanglesGiveTheirBitsExactly)
{
  Mask mask;
  EXPECT_EQ(mask.AddMask(regionOf({{0, 0, 16, 8}, {0, 8, 8, 16}})), 192);
  EXPECT_EQ(mask.mBits[0], ~0ull);
  EXPECT_EQ(mask.mBits[1], ~0ull);
  // Rows 8 to 15: the first eight bits of each 16-bit row.
  EXPECT_EQ(mask.mBits[2], 0x00ff00ff00ff00ffull);
  EXPECT_EQ(mask.mBits[3], 0x00ff00ff00ff00ffull);
  EXPECT_EQ(mask.count(), 192);
  EXPECT_FALSE(mask.isFull());
}

// A single rectangle of 256 pixels that is not the tile is clipped like any
// other region instead of selecting the whole tile.
TEST(PixelMask, OtherRectanglesOfTileAreaAreClipped)
{
  Mask wide;
  EXPECT_EQ(wide.AddMask(regionOf({{0, 0, 32, 8}})), 128);
  EXPECT_EQ(wide.count(), 128);
  EXPECT_TRUE(wide.test(15, 7));
  EXPECT_FALSE(wide.test(0, 8));

  Mask shifted;
  EXPECT_EQ(shifted.AddMask(regionOf({{4, 4, 20, 20}})), 144);
  const auto bits = setBits(shifted);
  ASSERT_EQ(bits.size(), 144u);
  EXPECT_EQ(bits.front(), std::make_pair(4, 4));
  EXPECT_EQ(bits.back(), std::make_pair(15, 15));

  // A rectangle covering the tile and more still selects all of it.
  Mask covering;
  EXPECT_EQ(covering.AddMask(regionOf({{-3, -3, 19, 19}})), 256);
  EXPECT_TRUE(covering.isFull());
}

TEST(PixelMask, FullMaskIsFullAndCountsByNibbles)
{
  EXPECT_TRUE(Mask::full().isFull());
  EXPECT_EQ(&Mask::full(), &Mask::g_allSet);
  EXPECT_EQ(Mask::full().count(), 256);
  Mask some;
  some.set(0, 0);
  some.set(5, 3);
  some.set(15, 15);
  some.set(16, 0);  // outside: ignored
  EXPECT_EQ(some.count(), 3);
  EXPECT_TRUE(some.test(5, 3));
  some.reset(5, 3);
  EXPECT_FALSE(some.test(5, 3));
  EXPECT_EQ(some.count(), 2);
}

}  // namespace
