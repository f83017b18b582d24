#include "graphic/Region.h"

#include <QRegion>
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graphic/Rectlist.h"
#include "RegionTestSupport.h"
#include "XRegionReference.h"

namespace {

using namespace regiontest;

TEST(Region, ConstructionFromRectangles)
{
  const int32_t lo = std::numeric_limits<int32_t>::min();
  const int32_t hi = std::numeric_limits<int32_t>::max();
  struct Case {
    Rect input;
    Rectlist boxes;
  } cases[] = {
      {Rect(5, 5, 5, 9), {}},
      {Rect(5, 9, 6, 2), {}},
      {Rect(lo, 0, 10, 10), {Rect(lo + 1, 0, 10, 10)}},
      {Rect(lo, lo, hi, hi), {Rect(lo + 1, lo + 1, hi, hi)}},
      // Empty once held to the range: no box of width 0.
      {Rect(lo, 0, lo + 1, 10), {}},
      {Rect(70000, -80000, 70010, -79990), {Rect(70000, -80000, 70010, -79990)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.toString());
    const hx::Region made(c.input);
    EXPECT_EQ(boxesOf(made), c.boxes);
    hx::Region reset = regionOf({Rect(0, 0, 3, 3)});
    reset.Reset(c.input);
    EXPECT_EQ(boxesOf(reset), c.boxes);
    EXPECT_EQ(made.GetRgnBox(), c.boxes.empty() ? Rect() : c.boxes[0]);
  }
}

TEST(Region, ListsUniteFullWidthBoxesAndSkipEmptyOnes)
{
  const Rectlist list{Rect(100000, 0, 100010, 10), Rect(3, 3, 3, 9), Rect(100010, 0, 100020, 10),
                      Rect(-70000, 20, -69990, 30)};
  const hx::Region r(list);
  EXPECT_EQ(boxesOf(r), (Rectlist{Rect(100000, 0, 100020, 10), Rect(-70000, 20, -69990, 30)}));
  EXPECT_EQ(r.GetRgnBox(), Rect(-70000, 0, 100020, 30));

  hx::Region s = regionOf({Rect(1, 1, 2, 2)});
  s.SetRectsRgn(list);
  EXPECT_TRUE(s.equals(r));
}

// A list of rectangles gives what libX11 gives for the same rectangles
// united one by one, whether or not the list already has the banded form of
// a region's own rectangles (the lists a region gives are adopted as they
// are; near misses must still be merged and coalesced).
TEST(Region, ListsGiveWhatUnitingOneByOneGives)
{
  std::vector<Rectlist> lists = {
      {Rect(0, 0, 10, 10), Rect(20, 0, 30, 10), Rect(0, 20, 10, 30)},
      // Boxes of a band that touch are merged.
      {Rect(0, 0, 10, 10), Rect(10, 0, 30, 10)},
      // Bands that touch with the same boxes are coalesced.
      {Rect(0, 0, 10, 10), Rect(20, 0, 30, 10), Rect(0, 10, 10, 20), Rect(20, 10, 30, 20)},
      // Bands that touch with different boxes stay apart.
      {Rect(0, 0, 10, 10), Rect(0, 10, 10, 20), Rect(20, 10, 30, 20)},
      // Out of order, overlapping, within one band of another.
      {Rect(0, 20, 10, 30), Rect(0, 0, 10, 10)},
      {Rect(20, 0, 30, 10), Rect(0, 0, 10, 10)},
      {Rect(0, 0, 10, 10), Rect(5, 5, 15, 15)},
      {Rect(0, 0, 10, 10), Rect(20, 2, 30, 8)},
      {Rect(0, 0, 10, 10), Rect(3, 3, 3, 9), Rect(20, 0, 30, 10)},
  };
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> at(0, 400);
  std::uniform_int_distribution<int> size(1, 40);
  for (int round = 0; round < 100; ++round) {
    hx::Region made;
    for (int k = 0; k < 30; ++k) made.AddRect(at(rng), at(rng), size(rng), size(rng));
    lists.push_back(boxesOf(made));
  }
  for (std::size_t i = 0; i < lists.size(); ++i) {
    xref::XReg reference;
    for (const Rect& r : lists[i])
      if (!r.isEmpty()) reference.addRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    const hx::ZRegion expected = xref::readBoxes(reference.get());
    hx::Region set = regionOf({Rect(1, 1, 2, 2)});
    set.SetRectsRgn(lists[i]);
    EXPECT_EQ(set.boxes().rects, expected.rects) << "list " << i;
    EXPECT_EQ(set.boxes().extents, expected.extents) << "list " << i;
  }
}

// AddRect takes the X11 rectangle form: low 16 bits of position and size.
TEST(Region, AddRectUsesTheSixteenBitForm)
{
  struct Case {
    Rect input;
    Rectlist boxes;
  } cases[] = {
      {Rect(0, 0, 65536, 10), {}},
      {Rect(65536 + 100, 0, 65536 + 110, 10), {Rect(100, 0, 110, 10)}},
      {Rect(-65536 - 5, 2, -65536 + 5, 4), {Rect(-5, 2, 5, 4)}},
      {Rect(32767, 0, 32777, 1), {Rect(32767, 0, 32777, 1)}},
      {Rect(4, 4, 2, 8), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.toString());
    hx::Region r;
    r.AddRect(c.input);
    EXPECT_EQ(boxesOf(r), c.boxes);
  }
  hx::Region r;
  r.AddRect(10, 10, 0, 5);
  r.AddRect(10, 10, 5, 65536);
  EXPECT_EQ(r.NumRects(), 0);
  r.AddRect(10, 10, -65531, 1);  // width 5 in 16 bits
  EXPECT_EQ(boxesOf(r), (Rectlist{Rect(10, 10, 15, 11)}));
}

// Random 32-bit inputs to AddRect give what libX11 gives for the same
// values handed to XUnionRectWithRegion, as long as libX11's own 16-bit sum
// of position and size does not overflow.
TEST(Region, AddRectMatchesLibX11OnRandomThirtyTwoBitInputs)
{
  std::mt19937 rng(77);
  std::uniform_int_distribution<int> high(-30000, 30000);
  std::uniform_int_distribution<int> low(-200, 200);
  std::uniform_int_distribution<int> size(0, 60);
  for (int round = 0; round < 300; ++round) {
    hx::Region ours;
    xref::XReg reference;
    for (int k = 0; k < 12; ++k) {
      const int x = high(rng) * 65536 + low(rng), y = high(rng) * 65536 + low(rng);
      const int w = high(rng) * 65536 + size(rng), h = high(rng) * 65536 + size(rng);
      ours.AddRect(x, y, w, h);
      reference.addRect(x, y, w, h);
    }
    const hx::ZRegion expected = xref::readBoxes(reference.get());
    EXPECT_EQ(ours.boxes().rects, expected.rects) << "round " << round;
    EXPECT_EQ(ours.boxes().extents, expected.extents) << "round " << round;
  }
}

TEST(Region, AlgebraAndCopies)
{
  const hx::Region a = regionOf({Rect(0, 0, 10, 10)});
  const hx::Region b = regionOf({Rect(5, 5, 15, 15)});
  EXPECT_EQ(boxesOf(a.Union(b)), (Rectlist{Rect(0, 0, 10, 5), Rect(0, 5, 15, 10), Rect(5, 10, 15, 15)}));
  EXPECT_EQ(boxesOf(a.Intersect(b)), (Rectlist{Rect(5, 5, 10, 10)}));
  EXPECT_EQ(boxesOf(a.Subtract(b)), (Rectlist{Rect(0, 0, 10, 5), Rect(0, 5, 5, 10)}));
  hx::Region x = a;
  x.AssignXor(b);
  EXPECT_EQ(boxesOf(x), (Rectlist{Rect(0, 0, 10, 5), Rect(0, 5, 5, 10), Rect(10, 5, 15, 10), Rect(5, 10, 15, 15)}));
  EXPECT_EQ(a.NumRects(), 1);  // the const forms leave their operand alone

  hx::Region u = a;
  u.AssignUnion(b);
  u.AssignSubtract(b);
  u.AssignIntersect(a);
  EXPECT_TRUE(u.equals(a.Subtract(b)));

  hx::Region s = a;
  s.SubRect(Rect(0, 0, 10, 5));
  s.SubRect(Rect(3, 3, 3, 3));
  EXPECT_EQ(boxesOf(s), (Rectlist{Rect(0, 5, 10, 10)}));

  hx::Region copy = u;
  copy = copy;  // self-assignment keeps the region
  EXPECT_TRUE(copy.equals(u));
  hx::Region direct;
  direct.CopyFrom(x);
  direct.CopyFrom(direct);
  EXPECT_TRUE(direct.equals(x));
  direct.OffsetRgn(Point(1, 1));
  EXPECT_FALSE(direct.equals(x));
  EXPECT_EQ(x.NumRects(), 4);
}

TEST(Region, Equality)
{
  const hx::Region empty;
  hx::Region movedEmpty;
  movedEmpty.OffsetRgn(Point(4, 4));
  EXPECT_TRUE(empty.equals(movedEmpty));
  EXPECT_TRUE(empty.equals(movedEmpty, Point(100, -7)));

  const hx::Region r = regionOf({Rect(0, 0, 10, 10), Rect(20, 0, 30, 5)});
  hx::Region other = r;
  other.OffsetRgn(Point(-3, -4));
  EXPECT_TRUE(r.equals(other, Point(3, 4)));
  EXPECT_FALSE(r.equals(other, Point(3, 3)));
  EXPECT_FALSE(r.equals(other));
  EXPECT_FALSE(r.equals(empty, Point(0, 0)));

  // Same extents, same count, one box differs.
  const hx::Region s = regionOf({Rect(0, 0, 10, 10), Rect(21, 0, 30, 5)});
  EXPECT_FALSE(r.equals(s));
}

TEST(Region, LessOrdersByExtentsCountAndBoxes)
{
  hx::Region movedEmpty;
  movedEmpty.OffsetRgn(Point(2, 0));
  const hx::Region empty;
  const hx::Region one = regionOf({Rect(0, 0, 5, 5)});
  const hx::Region left = regionOf({Rect(-1, 0, 5, 5)});
  // Both have the extents of `one` and two boxes.
  const hx::Region pair = regionOf({Rect(0, 0, 2, 5), Rect(3, 0, 5, 5)});
  const hx::Region pairWide = regionOf({Rect(0, 0, 2, 5), Rect(4, 0, 5, 5)});
  struct Case {
    const hx::Region* a;
    const hx::Region* b;
    bool less;
  } cases[] = {
      {&left, &one, true},         {&one, &left, false},  // extents first
      {&empty, &movedEmpty, true}, {&movedEmpty, &empty, false},
      {&one, &pair, true},         {&pair, &one, false},  // then the box count
      {&pair, &pairWide, true},    {&pairWide, &pair, false},  // then the boxes
      {&pair, &pair, false},       {&one, &one, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a->Less(*c.b), c.less) << *c.a << *c.b;
}

TEST(Region, PointRectangleAndBoxQueries)
{
  const hx::Region r = regionOf({Rect(0, 0, 10, 10), Rect(20, 0, 30, 10), Rect(0, 10, 30, 20)});
  EXPECT_TRUE(r.PointInRegion(Point(0, 0)));
  EXPECT_FALSE(r.PointInRegion(Point(10, 0)));
  EXPECT_FALSE(r.PointInRegion(Point(30, 15)));
  EXPECT_EQ(r.GetRectFromPoint(Point(25, 5)), Rect(20, 0, 30, 10));
  EXPECT_EQ(r.GetRectFromPoint(Point(15, 5)), Rect());
  struct Case {
    Rect rect;
    int where;
  } cases[] = {
      {Rect(1, 1, 9, 9), 1}, {Rect(0, 5, 30, 20), 2}, {Rect(11, 1, 19, 9), 0},
      {Rect(0, 10, 30, 20), 1}, {Rect(-5, -5, 1, 1), 2},
      // Sizes 0 and 0: the X11 test still finds the corner inside a box.
      {Rect(2, 2, 2, 2), 1}, {Rect(12, 2, 12, 2), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(r.RectInRegion(c.rect), c.where) << c.rect;

  EXPECT_EQ(r.Area(), 100u + 100u + 300u);
  EXPECT_TRUE(r.MightBeRelative());
  EXPECT_TRUE(hx::Region().MightBeRelative());
  EXPECT_FALSE(regionOf({Rect(-1, 0, 5, 5)}).MightBeRelative());
  EXPECT_TRUE(r.check_integrity());
}

TEST(Region, GetRegionDataOrdersAndSlices)
{
  hx::Region box(Rect(0, 0, 30, 10));
  Rectlist out{Rect(9, 9, 9, 9)};
  EXPECT_TRUE(box.GetRegionData(out, true, true, 100));
  EXPECT_EQ(out, (Rectlist{Rect(0, 0, 30, 3), Rect(0, 3, 30, 6), Rect(0, 6, 30, 9), Rect(0, 9, 30, 10)}));
  EXPECT_TRUE(box.GetRegionData(out, true, true, 20));
  EXPECT_EQ(out, (Rectlist{Rect(0, 0, 30, 10)}));
  EXPECT_TRUE(box.GetRegionData(out, true, true, -50));
  EXPECT_EQ(out, (Rectlist{Rect(0, 0, 30, 10)}));

  const hx::Region two = regionOf({Rect(0, 0, 5, 5), Rect(10, 0, 15, 5), Rect(0, 8, 5, 9), Rect(7, 8, 9, 9)});
  struct Case {
    bool leftToRight, topToBottom;
    Rectlist expected;
  } cases[] = {
      {true, true, {Rect(0, 0, 5, 5), Rect(10, 0, 15, 5), Rect(0, 8, 5, 9), Rect(7, 8, 9, 9)}},
      {false, false, {Rect(7, 8, 9, 9), Rect(0, 8, 5, 9), Rect(10, 0, 15, 5), Rect(0, 0, 5, 5)}},
      {true, false, {Rect(0, 8, 5, 9), Rect(7, 8, 9, 9), Rect(0, 0, 5, 5), Rect(10, 0, 15, 5)}},
      {false, true, {Rect(10, 0, 15, 5), Rect(0, 0, 5, 5), Rect(7, 8, 9, 9), Rect(0, 8, 5, 9)}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(two.GetRegionData(out, c.leftToRight, c.topToBottom, 0));
    EXPECT_EQ(out, c.expected) << c.leftToRight << c.topToBottom;
  }
  EXPECT_FALSE(hx::Region().GetRegionData(out, true, true, 0));
  EXPECT_TRUE(out.empty());
}

TEST(Region, SetExtentsAndOrderedRectsKeepsTheGivenBoxes)
{
  hx::Region r;
  // Two boxes that touch within a band: kept as given, not merged.
  r.SetExtentsAndOrderedRects(Rect(0, 0, 20, 5), Rectlist{Rect(0, 0, 10, 5), Rect(10, 0, 20, 5)});
  EXPECT_EQ(r.NumRects(), 2);
  EXPECT_EQ(r.GetRgnBox(), Rect(0, 0, 20, 5));
  EXPECT_FALSE(r.equals(hx::Region(Rect(0, 0, 20, 5))));
  r.Clear();
  EXPECT_EQ(r.NumRects(), 0);
  EXPECT_EQ(r.GetRgnBox(), Rect());
}

TEST(Region, PrintsCountExtentsAndBoxes)
{
  const hx::Region r = regionOf({Rect(0, 0, 10, 10), Rect(20, 0, 30, 5)});
  std::ostringstream os;
  os << r;
  EXPECT_EQ(os.str(), "num rects 3 extents 0,0 30x10\nrect 0,0 10x5\nrect 20,0 10x5\nrect 0,5 10x5\n");
  std::ostringstream empty;
  empty << hx::Region();
  EXPECT_EQ(empty.str(), "num rects 0 extents 0,0 0x0\n");
}

TEST(Region, QRegionRoundTrip)
{
  const hx::Region r = regionOf({Rect(0, 0, 10, 10), Rect(20, 0, 30, 5), Rect(-4, 12, 3, 14)});
  const QRegion q = hx::Region::asQRegion(r);
  EXPECT_EQ(q.rectCount(), 4);
  EXPECT_TRUE(q.contains(QPoint(25, 4)));
  EXPECT_FALSE(q.contains(QPoint(25, 5)));
  EXPECT_TRUE(hx::Region::fromQRegion(q).equals(r));

  // Qt rectangles beyond 16 bits wrap like every other X11-form input.
  const hx::Region far = hx::Region::fromQRegion(QRegion(65536 + 7, 0, 3, 2));
  EXPECT_EQ(boxesOf(far), (Rectlist{Rect(7, 0, 10, 2)}));
}

}  // namespace
