#include "graphic/RGBQUAD.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

namespace {

using hx::RGBQUAD;

TEST(RGBQUAD, ChannelsAndMemoryOrder)
{
  const RGBQUAD c(0x11223344u);
  EXPECT_EQ(c.alpha(), 0x11);
  EXPECT_EQ(c.red(), 0x22);
  EXPECT_EQ(c.green(), 0x33);
  EXPECT_EQ(c.blue(), 0x44);
  unsigned char bytes[4];
  std::memcpy(bytes, &c, 4);
  EXPECT_EQ(bytes[0], 0x44);  // blue first in memory
  EXPECT_EQ(bytes[3], 0x11);
  EXPECT_EQ(sizeof(RGBQUAD), 4u);
  EXPECT_EQ(RGBQUAD::TRANSPARENT_C, 0xFF000000u);
  EXPECT_EQ(RGBQUAD::cMagicColor, 0x00BADF0Du);
}

TEST(RGBQUAD, OrdersByItsNumber)
{
  std::map<RGBQUAD, int> counts;
  counts[RGBQUAD(RGBQUAD::WHITE_C)] = 1;
  counts[RGBQUAD(RGBQUAD::BLUE_C)] = 2;
  counts[RGBQUAD(RGBQUAD::TRANSPARENT_C)] = 3;
  auto it = counts.begin();
  EXPECT_EQ(it->first, RGBQUAD::BLUE_C);
  EXPECT_EQ((++it)->first, RGBQUAD::WHITE_C);
  EXPECT_EQ((++it)->first, RGBQUAD::TRANSPARENT_C);
}

TEST(RGBQUAD, SquareDistancesWeighByOpacity)
{
  EXPECT_EQ(RGBQUAD::RgbSquareDistance(0x00FFFFFF, 0xFFFFFFFF), 3u * 255 * 255);
  EXPECT_EQ(RGBQUAD::RgbSquareDistance(0x00102030, 0x00102030), 0u);
  EXPECT_EQ(RGBQUAD::RgbSquareDistance(0x00000000, 0x00000A00), 100u);
  // Alpha 128 weighs 128 (half), alpha 129 weighs 126.
  EXPECT_EQ(RGBQUAD::RgbSquareDistance(0x800000C8, 0x00000000), 100u * 100);
  EXPECT_EQ(RGBQUAD::RgbSquareDistance(0x810000C8, 0x00000000), 98u * 98);
  EXPECT_EQ(RGBQUAD::ArgbSquareDistance(0x00FFFFFF, 0xFFFFFFFF), 3u * 255 * 255 + 3u * 256 * 256);
  EXPECT_EQ(RGBQUAD::ArgbSquareDistance(0x01000000, 0x00000000), 3u);
}

TEST(RGBQUAD, InterimValueScalesTheChannelDifferences)
{
  RGBQUAD out(0xAB000000u);
  RGBQUAD::InterimValue(out, RGBQUAD(0x00FF8010u), RGBQUAD(0x00008020u), 512);
  EXPECT_EQ(out.value, 0xAB7F0008u);  // red 255/2, green 0, blue 16/2; alpha kept
  RGBQUAD::InterimValue(out, RGBQUAD(0x00FF0000u), RGBQUAD(0u), -1024);
  EXPECT_EQ(out.red(), 0x01);  // -255 keeps its low 8 bits
  RGBQUAD::InterimValue(out, RGBQUAD(0x000000FFu), RGBQUAD(0u), 0x7FFFFFFF);
  EXPECT_EQ(out.blue(), static_cast<std::uint8_t>((255ll * 0x7FFFFFFF) / 1024));
}

TEST(RGBQUAD, FlipSwapsBlueAndRed)
{
  std::uint32_t v[3] = {0x11223344u, 0xAABBCCDDu, 0x01020304u};
  RGBQUAD::FlipBGRAToRGBAArea(v, 2);
  EXPECT_EQ(v[0], 0x11443322u);
  EXPECT_EQ(v[1], 0xAADDCCBBu);
  EXPECT_EQ(v[2], 0x01020304u);
  RGBQUAD::FlipBGRAToRGBAArea(v, -1);
  EXPECT_EQ(v[0], 0x11443322u);
}

TEST(RGBQUAD, RandomColorIsOpaqueAndBelowWhite)
{
  for (int i = 0; i < 50; ++i) {
    RGBQUAD c(0xFFFFFFFFu);
    c.SetRandomColor();
    EXPECT_LT(c.value, 0x00FFFFFFu);
  }
}

TEST(RGBQUAD, Text)
{
  std::ostringstream os;
  os << RGBQUAD(0xFF0A141Eu);
  EXPECT_EQ(os.str(), "red: 10, green: 20, blue: 30");
}

}  // namespace
