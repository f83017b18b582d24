#include "BitFunctions.h"

#include <gtest/gtest.h>

namespace {

TEST(BitFunctions, CountsHighestAndLowestSetBits)
{
  const struct {
    unsigned long value;
    int setBits;
    int highest;
    int lowest;
  } cases[] = {
      {0, 0, 0, -1},
      {1, 1, 0, 0},
      {2, 1, 1, 1},
      {3, 2, 1, 0},
      {8, 1, 3, 3},
      {0xF0F0, 8, 15, 4},
      {0x80000000ul, 1, 31, 31},
      {0xFFFFFFFFul, 32, 31, 0},
      {0x100000000ul, 0, 32, 31},          // bits above 31 are not counted; 31 stands for them
      {0x10000000000ul, 0, 40, 31},
      {0xFFFFFFFF00000000ul, 0, 63, 31},
      {0x8000000000000003ul, 2, 63, 0},
      {0x0000000140000000ul, 1, 32, 30},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::distance(c.value), c.setBits) << std::hex << c.value;
    EXPECT_EQ(std::leadingOne(c.value), c.highest) << std::hex << c.value;
    EXPECT_EQ(std::lowestOne(c.value), c.lowest) << std::hex << c.value;
  }
}

}  // namespace
