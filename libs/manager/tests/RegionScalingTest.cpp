// Scaling, decompositions and costs of regions.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "graphic/Rectlist.h"
#include "graphic/Region.h"
#include "log/FullLog.h"
#include "RegionTestSupport.h"

namespace {

using namespace regiontest;

int gLoggedErrors = 0;

struct ErrorCounter {
  ErrorCounter()
  {
    gLoggedErrors = 0;
    hx::log_detail::setLineSink([](int level, const std::string&) { gLoggedErrors += level == hx::LogError; });
  }
  ~ErrorCounter() { hx::log_detail::setLineSink(nullptr); }
};

TEST(RegionScaling, AssignScale)
{
  struct Case {
    Rectlist input;
    Point multiplier, grid;
    bool inward;
    Point divisor;
    Rectlist expected;
  } cases[] = {
      {{Rect(5, 5, 10, 10)}, Point(2, 2), Point(16, 16), false, Point(3, 3), {Rect(0, 0, 10, 10)}},
      {{Rect(5, 5, 10, 10)}, Point(3, 2), Point(1, 1), false, Point(1, 1), {Rect(15, 10, 30, 20)}},
      // Tile coordinates: snap outward to 16 and divide by 16.
      {{Rect(5, 5, 20, 10), Rect(40, 40, 41, 41)}, Point(1, 1), Point(16, 16), false, Point(16, 16),
       {Rect(0, 0, 2, 1), Rect(2, 2, 3, 3)}},
      // Inward snapping drops what covers no whole tile.
      {{Rect(5, 5, 40, 40), Rect(50, 0, 60, 10)}, Point(1, 1), Point(16, 16), true, Point(1, 1),
       {Rect(16, 16, 32, 32)}},
      // Divisor (1, 2): only the vertical coordinates are divided.
      {{Rect(3, 3, 9, 9)}, Point(1, 1), Point(1, 1), false, Point(1, 2), {Rect(3, 1, 9, 4)}},
      // Rebuilt in the 16-bit rectangle form: a width of 70000 wraps to 4464.
      {{Rect(0, 0, 10, 10)}, Point(7000, 1), Point(1, 1), false, Point(1, 1), {Rect(0, 0, 4464, 10)}},
      {{Rect(10, 0, 11, 10)}, Point(7000, 1), Point(1, 1), false, Point(1, 1), {Rect(4464, 0, 11464, 10)}},
  };
  for (const auto& c : cases) {
    hx::Region r(c.input);
    EXPECT_TRUE(r.AssignScale(c.multiplier, c.grid, c.inward, c.divisor));
    EXPECT_EQ(boxesOf(r), c.expected) << r;
  }
}

// A zero or negative grid, divisor or step would divide by zero; it is
// refused and leaves everything as it was.
TEST(RegionScaling, RefusesGridsDivisorsAndStepsBelowOne)
{
  ErrorCounter errors;
  const hx::Region original = regionOf({Rect(5, 5, 40, 40), Rect(50, 0, 60, 10)});
  for (Point bad : {Point(0, 16), Point(16, 0), Point(-1, -1), Point(0, 0)}) {
    hx::Region r = original;
    EXPECT_FALSE(r.AssignScale(Point(1, 1), bad, false, Point(1, 1)));
    EXPECT_FALSE(r.AssignScale(Point(1, 1), Point(16, 16), true, bad));
    EXPECT_TRUE(r.equals(original));
    Rectlist out{Rect(1, 1, 2, 2)};
    EXPECT_FALSE(r.ScaleAndMinimzeCosts(bad, 1000, out));
    EXPECT_EQ(out, (Rectlist{Rect(1, 1, 2, 2)}));
  }
  for (int step : {0, -16}) {
    Rectlist out{Rect(1, 1, 2, 2)};
    EXPECT_FALSE(original.GetAreaAsRegionData(100, step, out));
    EXPECT_TRUE(out.empty());
  }
  EXPECT_EQ(gLoggedErrors, 4 * 3 + 2);
}

TEST(RegionScaling, LargestIncludedRect)
{
  EXPECT_EQ(regionOf({Rect(0, 0, 10, 10), Rect(20, 0, 30, 10)}).GetLargestIncludedRect(), Rect(0, 0, 10, 10));
  EXPECT_EQ(regionOf({Rect(0, 0, 10, 10), Rect(20, 0, 31, 10)}).GetLargestIncludedRect(), Rect(20, 0, 31, 10));
  EXPECT_EQ(hx::Region().GetLargestIncludedRect(), Rect());
  // Only whole boxes count: the L shape's boxes, not a larger inner rectangle.
  EXPECT_EQ(regionOf({Rect(0, 0, 4, 10), Rect(0, 10, 100, 12)}).GetLargestIncludedRect(), Rect(0, 10, 100, 12));
  // Areas beyond 32 bits compare correctly.
  EXPECT_EQ(regionOf({Rect(0, 0, 10, 10), Rect(0, 100, 100000, 100000)}).GetLargestIncludedRect(),
            Rect(0, 100, 100000, 100000));
}

TEST(RegionScaling, SubtractArea)
{
  struct Case {
    Rectlist input;
    int area;
    bool fromStart;
    Rectlist taken, kept;
  } cases[] = {
      {{Rect(0, 0, 10, 10), Rect(0, 10, 20, 20)}, 150, true,
       {Rect(0, 0, 10, 10), Rect(0, 10, 5, 20)}, {Rect(5, 10, 20, 20)}},
      {{Rect(0, 0, 10, 10), Rect(0, 10, 20, 20)}, 150, false, {Rect(5, 10, 20, 20)},
       {Rect(0, 0, 10, 10), Rect(0, 10, 5, 20)}},
      {{Rect(0, 0, 10, 10), Rect(0, 10, 20, 20)}, 1000, true, {Rect(0, 0, 10, 10), Rect(0, 10, 20, 20)}, {}},
      {{Rect(0, 0, 10, 10)}, 0, true, {}, {Rect(0, 0, 10, 10)}},
      {{Rect(0, 0, 10, 10)}, -5, true, {}, {Rect(0, 0, 10, 10)}},
      {{Rect(0, 0, 10, 10)}, 4, true, {}, {Rect(0, 0, 10, 10)}},
  };
  for (const auto& c : cases) {
    hx::Region r(c.input);
    const hx::Region taken = r.AssignSubtractArea(c.area, c.fromStart);
    EXPECT_EQ(boxesOf(taken), c.taken) << c.area << c.fromStart;
    EXPECT_EQ(boxesOf(r), c.kept) << c.area << c.fromStart;
  }
}

TEST(RegionScaling, Derivation)
{
  const hx::Region a = regionOf({Rect(0, 0, 10, 10), Rect(20, 0, 30, 10)});
  EXPECT_EQ(a.Derivation(a), 100);
  EXPECT_EQ(a.Derivation(regionOf({Rect(0, 0, 10, 10)})), 66);  // 200 × 100 ÷ 300
  EXPECT_EQ(a.Derivation(regionOf({Rect(10, 0, 20, 10)})), 0);
  EXPECT_EQ(hx::Region().Derivation(hx::Region()), 0);
  const hx::Region huge(Rect(0, 0, 100000, 100000));
  EXPECT_EQ(huge.Derivation(huge), 100);
}

TEST(RegionScaling, MinimizeRectCosts)
{
  struct Case {
    Rectlist input;
    int pixelCost, rectCost;
    Rectlist expected;
  } cases[] = {
      {{Rect(0, 0, 10, 10), Rect(12, 0, 22, 10)}, 1, 300, {Rect(0, 0, 22, 10)}},
      // The gap costs 200 pixels, more than a rectangle: nothing merges.
      {{Rect(0, 0, 10, 10), Rect(30, 0, 40, 10)}, 1, 150, {Rect(0, 0, 10, 10), Rect(30, 0, 40, 10)}},
      // Rising thresholds merge a cost of 60 only in a later pass.
      {{Rect(0, 0, 10, 10), Rect(16, 0, 26, 10)}, 1, 90, {Rect(0, 0, 26, 10)}},
      // Far below: the scan for the first box stops, still nothing to merge.
      {{Rect(0, 0, 10, 10), Rect(0, 1000, 10, 1010)}, 1, 300, {Rect(0, 0, 10, 10), Rect(0, 1000, 10, 1010)}},
      // Ten added pixels at 5 each cost more than a rectangle of 3.
      {{Rect(0, 0, 10, 10), Rect(0, 10, 11, 20)}, 5, 3, {Rect(0, 0, 10, 10), Rect(0, 10, 11, 20)}},
      {{}, 1, 300, {}},
  };
  for (const auto& c : cases) {
    Rectlist out{Rect(7, 7, 8, 8)};
    hx::Region(c.input).MinimizeRectCosts(c.pixelCost, c.rectCost, out);
    EXPECT_EQ(out, c.expected) << c.rectCost;
  }
}

// With a rectangle cost of 1 or 2 the threshold stays 0, and with a pixel
// cost of 0 every merge costs 0: cheaper than a rectangle, yet not below the
// threshold. The merging must still end, without merging.
TEST(RegionScaling, MinimizeRectCostsEndsForSmallRectangleCosts)
{
  const hx::Region r = regionOf({Rect(0, 0, 10, 10), Rect(12, 0, 22, 10), Rect(0, 20, 5, 25)});
  for (int rectCost : {1, 2}) {
    Rectlist out;
    r.MinimizeRectCosts(0, rectCost, out);
    EXPECT_EQ(out, boxesOf(r)) << rectCost;
  }
  // From a rectangle cost of 3 on, free merges happen.
  Rectlist out;
  r.MinimizeRectCosts(0, 3, out);
  EXPECT_EQ(out, (Rectlist{Rect(0, 0, 22, 25)}));
}

TEST(RegionScaling, ScaleAndMinimizeCosts)
{
  const hx::Region r = regionOf({Rect(1, 1, 5, 5), Rect(20, 2, 30, 6), Rect(2, 40, 3, 41)});
  Rectlist out{Rect(-1, -1, 0, 0)};
  EXPECT_TRUE(r.ScaleAndMinimzeCosts(Point(16, 16), 16 * 32, out));
  // Snapped: (0,0,32,16) and (0,32,16,48); their bounding box holds 1536 > 512.
  EXPECT_EQ(out, (Rectlist{Rect(-1, -1, 0, 0), Rect(0, 0, 32, 16), Rect(0, 32, 16, 48)}));

  out.clear();
  EXPECT_TRUE(r.ScaleAndMinimzeCosts(Point(16, 16), 2000, out));
  EXPECT_EQ(out, (Rectlist{Rect(0, 0, 32, 48)}));

  // Boxes of one band merge when the sum fits.
  out.clear();
  EXPECT_TRUE(regionOf({Rect(0, 0, 4, 4), Rect(40, 0, 44, 4)}).ScaleAndMinimzeCosts(Point(8, 8), 8 * 48, out));
  EXPECT_EQ(out, (Rectlist{Rect(0, 0, 48, 8)}));
}

TEST(RegionScaling, GetAreaAsRegionData)
{
  struct Case {
    Rectlist input;
    unsigned maxArea;
    int step;
    Rectlist expected;
  } cases[] = {
      {{Rect(0, 0, 50, 100)}, 100, 16, {Rect(0, 0, 50, 16)}},
      // Two strips are needed for 1000 pixels.
      {{Rect(0, 0, 50, 100)}, 1000, 16, {Rect(0, 0, 50, 32)}},
      // More than the region holds: the whole region.
      {{Rect(0, 0, 50, 100)}, 100000, 16, {Rect(0, 0, 50, 100)}},
      // The first strip of a negative top begins at 0, and so does the result.
      {{Rect(0, -10, 10, 10)}, 50, 16, {Rect(0, 0, 10, 10)}},
      {{Rect(0, 5, 10, 10), Rect(0, 40, 10, 60)}, 60, 16, {Rect(0, 5, 10, 10), Rect(0, 40, 10, 48)}},
      {{Rect(0, 5, 10, 10)}, 0, 16, {}},
      {{}, 10, 16, {}},
  };
  for (const auto& c : cases) {
    Rectlist out{Rect(7, 7, 8, 8)};
    EXPECT_TRUE(hx::Region(c.input).GetAreaAsRegionData(c.maxArea, c.step, out));
    EXPECT_EQ(out, c.expected) << c.maxArea;
  }
}

// A strip at the bottom of the coordinate range ends below 2^31; it must not
// wrap around to the top and loop for ever.
TEST(RegionScaling, GetAreaAsRegionDataAtTheBottomOfTheRange)
{
  const int32_t hi = std::numeric_limits<int32_t>::max();
  const hx::Region r(Rect(0, hi - 10, 10, hi));
  Rectlist out;
  EXPECT_TRUE(r.GetAreaAsRegionData(1000, 16, out));
  EXPECT_EQ(out, (Rectlist{Rect(0, hi - 10, 10, hi)}));

  // Far apart bands with a small step: the strip jumps the gap.
  const hx::Region apart = regionOf({Rect(0, 0, 10, 1), Rect(0, 1000000000, 10, 1000000001)});
  EXPECT_TRUE(apart.GetAreaAsRegionData(15, 1, out));
  EXPECT_EQ(out, (Rectlist{Rect(0, 0, 10, 1), Rect(0, 1000000000, 10, 1000000001)}));
}

}  // namespace
