#include "presentation/Serial.h"

#include <gtest/gtest.h>

namespace {

using sl::Serial;

TEST(Serial, QoSBindingsMatchTheTable)
{
  const int expected[Serial::kLevels][2] = {{0, 13}, {1, 13}, {2, 13}, {2, 128}, {2, 26},
                                            {1, 64}, {1, 64}, {3, 64}, {3, 128}};
  const Serial::QoSBindings& b = Serial::GetQoSBindings();
  EXPECT_EQ(&b, &Serial::GetQoSBindings());
  for (int level = 0; level < Serial::kLevels; ++level) {
    EXPECT_EQ(b[level].mClass, expected[level][0]) << level;
    EXPECT_EQ(b[level].mValue, expected[level][1]) << level;
    EXPECT_TRUE(b[level].mFlag) << level;
  }
}

TEST(Serial, PriorityMatrixHoldsAll81Entries)
{
  const int expected[9][9] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 5, 6, 6, 6, 6, 6, 6}, {2, 2, 2, 3, 4, 4, 4, 4, 4},
      {2, 2, 2, 3, 4, 4, 4, 4, 4}, {2, 2, 2, 3, 4, 4, 4, 4, 4}, {1, 1, 1, 1, 1, 5, 6, 6, 6},
      {1, 1, 1, 1, 1, 5, 6, 6, 6}, {7, 7, 7, 7, 7, 7, 7, 7, 8}, {7, 7, 7, 7, 7, 7, 7, 7, 8},
  };
  Serial::InitPriorityMatrix();
  EXPECT_TRUE(Serial::shiftPriorityLevelMatrixInitialized);
  for (int k = 0; k < 9; ++k)
    for (int t = 0; t < 9; ++t)
      EXPECT_EQ(Serial::priorityMatrix[k][t], expected[k][t]) << "level " << k << ", target " << t;
}

TEST(Serial, ShiftsWithinTheClass)
{
  Serial::InitPriorityMatrix();
  for (int level = 0; level < 9; ++level)
    EXPECT_EQ(Serial::ShiftPriorityLevel(level, 0), level);
  struct Case {
    int level, shift, expected;
  } cases[] = {
      {1, 1, 5},  {1, 2, 6},  {5, -1, 1}, {2, 7, 4},  {2, 1000, 4}, {7, -9, 7}, {8, -1, 7},
      {0, -5, 0}, {0, 3, 0},  {0, 8, 0},  {6, -2, 1}, {3, 1, 4},    {4, -3, 2},
      // Levels outside 0..8 are clamped instead of reading outside the matrix.
      {-4, 0, 0}, {12, 0, 8}, {1, -2147483647, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Serial::ShiftPriorityLevel(c.level, c.shift), c.expected) << c.level << " by " << c.shift;
}

}  // namespace
