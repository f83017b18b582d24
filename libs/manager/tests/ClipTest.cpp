#include "graphic/Clip.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

namespace {

using hx::Point;
using hx::Rect;
using hx::graphic::clip;

TEST(Clip, SizesForm)
{
  const struct {
    Point dstSize, dstPos, srcSize;
    Rect srcRect, srcOut, dstOut;
  } cases[] = {
      {{10, 10}, {-2, 3}, {5, 5}, {0, 0, 5, 5}, {2, 0, 5, 5}, {0, 3, 3, 8}},
      {{10, 10}, {20, 20}, {5, 5}, {0, 0, 5, 5}, {0, 0, 0, 0}, {20, 20, 20, 20}},
      {{10, 10}, {4, 4}, {8, 8}, {2, 2, 9, 9}, {2, 2, 8, 8}, {4, 4, 10, 10}},
      {{10, 10}, {0, 0}, {-3, 5}, {0, 0, 5, 5}, {0, 0, 0, 5}, {0, 0, 0, 5}},
  };
  for (const auto& c : cases) {
    Rect dst(-1, -1, -1, -1), src(-1, -1, -1, -1);
    clip(dst, c.dstSize, c.dstPos, src, c.srcSize, c.srcRect);
    EXPECT_EQ(src, c.srcOut) << c.srcRect;
    EXPECT_EQ(dst, c.dstOut) << c.srcRect;
  }
}

TEST(Clip, BoundsForms)
{
  Rect dst, src;
  clip(dst, Point(100, 100), Point(0, 0), src, Rect(100, 100, 110, 110), Rect(105, 100, 120, 104));
  EXPECT_EQ(src, Rect(105, 100, 110, 104));
  EXPECT_EQ(dst, Rect(0, 0, 5, 4));
  clip(dst, Rect(50, 50, 60, 60), Point(0, 0), src, Rect(0, 0, 20, 20), Rect(0, 0, 20, 20));
  EXPECT_EQ(dst, Rect(50, 50, 60, 60));
  EXPECT_EQ(src, Rect(0, 0, 10, 10));
  // An empty source area counts as size (0, 0) at its corner.
  clip(dst, Point(10, 10), Point(0, 0), src, Rect(3, 3, 1, 1), Rect(0, 0, 5, 5));
  EXPECT_TRUE(src.isEmpty());
  EXPECT_EQ(src.left, src.right);
}

TEST(Clip, ResultsLieInBothAreasAndMatch)
{
  std::mt19937 rng(5);
  const int far[] = {INT_MIN, INT_MAX, -(1 << 30), 1 << 30};
  auto coord = [&] {
    return std::uniform_int_distribution<int>(0, 7)(rng) == 0 ? far[rng() % 4]
                                                               : std::uniform_int_distribution<int>(-30, 30)(rng);
  };
  for (int i = 0; i < 5000; ++i) {
    const Point dstSize(std::abs(coord() % 20), std::abs(coord() % 20)), srcSize(std::abs(coord() % 20), std::abs(coord() % 20));
    const Point pos(coord(), coord());
    const Rect srcRect(coord(), coord(), coord(), coord());
    Rect dst, src;
    clip(dst, dstSize, pos, src, srcSize, srcRect);
    ASSERT_GE(src.right, src.left);
    ASSERT_GE(src.bottom, src.top);
    ASSERT_EQ(std::int64_t(dst.right) - dst.left, std::int64_t(src.right) - src.left);
    ASSERT_EQ(std::int64_t(dst.bottom) - dst.top, std::int64_t(src.bottom) - src.top);
    if (src.isEmpty()) continue;
    ASSERT_TRUE(src.left >= 0 && src.top >= 0 && src.right <= srcSize.x && src.bottom <= srcSize.y);
    ASSERT_TRUE(dst.left >= 0 && dst.top >= 0 && dst.right <= dstSize.x && dst.bottom <= dstSize.y);
    ASSERT_TRUE(src.left >= srcRect.left && src.right <= srcRect.right);
    // The corner of srcRect lands on pos.
    ASSERT_EQ(std::int64_t(dst.left) - src.left, std::int64_t(pos.x) - srcRect.left);
    ASSERT_EQ(std::int64_t(dst.top) - src.top, std::int64_t(pos.y) - srcRect.top);
  }
}

}  // namespace
