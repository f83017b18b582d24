#include "graphic/BitArray.h"

#include "graphic/Region.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using hx::BitArray;
using hx::Point;
using hx::Rect;

BitArray matrix(int w, int h, std::initializer_list<Point> bits = {})
{
  BitArray a;
  a.Resize(Point(w, h));
  for (const Point& p : bits) a.Set(static_cast<unsigned>(p.x), static_cast<unsigned>(p.y));
  return a;
}

std::vector<Point> setBits(const BitArray& a)
{
  std::vector<Point> out;
  for (BitArray::iterator it(Point(0, 0), a); !it.atEnd(); ++it) out.emplace_back(it.x(), it.y());
  return out;
}

TEST(BitArray, WordLayoutAndNegate)
{
  BitArray a = matrix(33, 1);
  EXPECT_EQ(a.stride(), 2u);
  a.Negate();
  EXPECT_EQ(a.word(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(a.word(1, 0), 1u);
  EXPECT_EQ(a.word(2, 0), 0u);  // outside the array
  EXPECT_EQ(a.GetRgnBox().second, 33u);

  BitArray b = matrix(40, 2);
  b.Set(Rect(30, 0, 35, 1));
  EXPECT_EQ(b.word(0, 0), 0xC0000000u);
  EXPECT_EQ(b.word(1, 0), 0x7u);
  EXPECT_EQ(b.word(0, 1), 0u);
  b.Set(Rect(-5, -5, 100, 100));  // clipped to the matrix
  EXPECT_EQ(b.word(1, 1), 0xFFu);
  b.Reset(Rect(1, 0, 40, 2));
  EXPECT_EQ(setBits(b), (std::vector<Point>{{0, 0}, {0, 1}}));

  EXPECT_TRUE(b.Set(5, 1));
  EXPECT_FALSE(b.Set(5, 1));
  EXPECT_TRUE(b.Reset(5, 1));
  EXPECT_FALSE(b.Reset(5, 1));
  EXPECT_FALSE(b.Set(64, 0));  // beyond the array: refused
}

TEST(BitArray, IteratorVisitsSetBitsInOrder)
{
  const BitArray a = matrix(70, 3, {{5, 0}, {0, 2}});
  BitArray::iterator it(Point(0, 0), a);
  ASSERT_FALSE(it.atEnd());
  EXPECT_EQ(Point(it.x(), it.y()), Point(5, 0));
  ++it;
  EXPECT_EQ(Point(it.x(), it.y()), Point(0, 2));
  ++it;
  EXPECT_TRUE(it.atEnd());
  EXPECT_EQ(Point(it.x(), it.y()), Point(0, 3));
  ++it;
  EXPECT_EQ(Point(it.x(), it.y()), Point(0, 3));

  const BitArray wide = matrix(70, 2, {{69, 0}, {33, 1}});
  EXPECT_EQ(setBits(wide), (std::vector<Point>{{69, 0}, {33, 1}}));
  BitArray::iterator fromMiddle(Point(34, 1), wide);
  EXPECT_TRUE(fromMiddle.atEnd());
  BitArray::iterator onBit(Point(33, 1), wide);
  EXPECT_EQ(Point(onBit.x(), onBit.y()), Point(33, 1));
}

TEST(BitArray, ResizeGrowsByTheRuleAndClearsOutside)
{
  BitArray a = matrix(64, 10);
  EXPECT_EQ(a.stride(), 2u);
  EXPECT_EQ(a.capacityRows(), 10u);
  a.Set(Rect(0, 0, 64, 10));
  EXPECT_EQ(a.Resize(Point(100, 12), true), 0u);
  EXPECT_EQ(a.stride(), 4u);         // max(ceil(100 / 32), min(3, 18))
  EXPECT_EQ(a.capacityRows(), 15u);  // max(12, min(15, 266))
  EXPECT_EQ(a.GetRgnBox(), std::make_pair(Rect(0, 0, 64, 10), 640u));

  std::vector<int> counts(12, 64);
  EXPECT_EQ(a.Resize(Point(60, 8), true, &counts), 640u - 480u);
  EXPECT_EQ(counts[0], 60);
  EXPECT_EQ(counts[9], 0);
  EXPECT_EQ(a.stride(), 4u);  // shrinking keeps the memory
  EXPECT_EQ(a.Resize(Point(100, 12)), 0xFFFFFFFFu);
  EXPECT_EQ(a.GetRgnBox(), std::make_pair(Rect(0, 0, 60, 8), 480u));

  BitArray b = matrix(640, 1);
  b.Resize(Point(704, 1));
  EXPECT_EQ(b.stride(), 30u);  // max(22, min(30, 36))

  // Rows without width have no words (a copy of them no storage at all);
  // widening them starts from clear rows.
  BitArray empty;
  empty.Resize(Point(0, 5));
  BitArray c(empty);
  EXPECT_EQ(c.stride(), 0u);
  EXPECT_EQ(c.capacityRows(), 5u);
  c.Resize(Point(40, 5));
  EXPECT_EQ(c.stride(), 2u);
  EXPECT_EQ(c.GetRgnBox().second, 0u);
  c.Set(Rect(33, 4, 40, 5));
  EXPECT_EQ(c.GetRgnBox(), std::make_pair(Rect(33, 4, 40, 5), 7u));
}

TEST(BitArray, RowCombinations)
{
  const BitArray src = matrix(40, 3, {{1, 0}, {35, 0}, {2, 1}, {3, 2}});
  BitArray u = matrix(40, 3, {{1, 0}, {4, 1}});
  u.AssignUnion(0, src, 0, 3);
  EXPECT_EQ(setBits(u), (std::vector<Point>{{1, 0}, {35, 0}, {2, 1}, {4, 1}, {3, 2}}));

  BitArray same = src;
  EXPECT_TRUE(same.AssignIntersect(0, src, 0, 3));
  BitArray i = matrix(40, 3, {{1, 0}, {4, 1}, {3, 2}});
  EXPECT_FALSE(i.AssignIntersect(0, src, 0, 3));
  EXPECT_EQ(setBits(i), (std::vector<Point>{{1, 0}, {3, 2}}));

  BitArray s = matrix(40, 3, {{1, 0}, {2, 0}, {2, 1}});
  s.AssignSubtract(0, src, 0, 3);
  EXPECT_EQ(setBits(s), (std::vector<Point>{{2, 0}}));

  // Offsets: src row 1 onto this row 0; a narrower this keeps its width.
  BitArray narrow = matrix(10, 2);
  narrow.AssignUnion(0, src, 1, 5);
  EXPECT_EQ(setBits(narrow), (std::vector<Point>{{2, 0}, {3, 1}}));
  BitArray shifted = matrix(40, 3);
  shifted.AssignUnion(2, src, 0, 3);  // never beyond this matrix
  EXPECT_EQ(setBits(shifted), (std::vector<Point>{{1, 2}, {35, 2}}));
}

TEST(BitArray, DownsizeAndRotate)
{
  const BitArray src = matrix(8, 4, {{0, 0}, {3, 1}, {7, 3}, {6, 2}});
  BitArray small = matrix(4, 2);
  small.AssignDownsizedTiles(0, src, 0, 4, 2, 2);
  EXPECT_EQ(setBits(small), (std::vector<Point>{{0, 0}, {1, 0}, {3, 1}}));

  BitArray t = matrix(4, 8);
  t.assignRotated90(src);
  EXPECT_EQ(setBits(t), (std::vector<Point>{{0, 0}, {1, 3}, {2, 6}, {3, 7}}));
}

TEST(BitArray, BoxesStripesAndRects)
{
  EXPECT_EQ(matrix(10, 6, {{3, 1}, {7, 4}}).GetRgnBox(), std::make_pair(Rect(3, 1, 8, 5), 2u));
  EXPECT_EQ(matrix(10, 6).GetRgnBox(), std::make_pair(Rect(10, 6, 0, 0), 0u));

  const BitArray rows = matrix(10, 5, {{2, 0}, {5, 1}, {1, 3}});
  std::vector<Rect> out;
  BitArray::getConcatenatedStripes(out, rows, 0);
  EXPECT_EQ(out, (std::vector<Rect>{Rect(2, 0, 6, 2), Rect(1, 3, 2, 4)}));
  BitArray::getConcatenatedStripes(out, rows, 1);
  EXPECT_EQ(out, (std::vector<Rect>{Rect(1, 0, 6, 4)}));

  // Two blobs side by side and one below: row bands x column bands.
  const BitArray blobs = matrix(10, 10, {{0, 0}, {1, 1}, {6, 0}, {0, 7}});
  BitArray::getConcatenatedRects(out, blobs, 0);
  EXPECT_EQ(out, (std::vector<Rect>{Rect(0, 0, 2, 2), Rect(6, 0, 7, 1), Rect(0, 7, 1, 8)}));
}

TEST(BitArray, RegionsAndEquality)
{
  BitArray a = matrix(20, 10);
  hx::Region region;
  region.AddRect(Rect(2, 3, 6, 5));
  region.AddRect(Rect(10, 0, 12, 1));
  a.Set(region);
  EXPECT_EQ(a.GetRgnBox().second, 8u + 2u);
  EXPECT_TRUE(a.equals(region));

  hx::Region back;
  a.GetRgn(back);
  BitArray b = matrix(20, 10);
  b.Set(back);
  EXPECT_TRUE(b.equals(a));
  b.Reset(region);
  EXPECT_EQ(b.GetRgnBox().second, 0u);
  EXPECT_FALSE(b.equals(a));
  EXPECT_FALSE(matrix(21, 10).equals(matrix(20, 10)));

  std::vector<int> counts(10, 0);
  counts[3] = counts[4] = 4;
  counts[0] = 2;
  EXPECT_EQ(a.ResetWCount(Rect(0, 0, 4, 10), counts), 4u);
  EXPECT_EQ(counts[3], 2);
  EXPECT_EQ(a.ResetWCount(region, counts), 6u);
  EXPECT_EQ(counts, std::vector<int>(10, 0));
}

TEST(BitArray, Text)
{
  EXPECT_EQ(matrix(33, 2).toString(), "logical size:     x: 33, y: 2, physical size:     x: 2, y: 2");
}

}  // namespace
