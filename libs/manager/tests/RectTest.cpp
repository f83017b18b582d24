#include "graphic/Rect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "graphic/CGRect.h"
#include "graphic/Rectlist.h"
#include "graphic/RelativeCorner.h"
#include "graphic/RelativeRectRegion.h"
#include "support/LogCapture.h"

namespace {

using hx::Point;
using hx::Rect;

using norvale::testing::LogCapture;

TEST(Rect, Texts)
{
  EXPECT_EQ(Point(-3, 7).toString(), "    x: -3, y: 7");
  EXPECT_EQ(Rect(10, 20, 40, 60).toString(), "    rect:     x: 10, y: 20, 30x40");
  EXPECT_EQ(Rect(10, 20, 5, 60).toString(), "    rect:     x: 10, y: 20, 0x0");
  std::ostringstream os;
  os << Point(1, 2) << "|" << Rect(0, 0, 1, 1) << "|";
  os << hx::Rectlist{Rect(1, 2, 3, 4), Rect(5, 5, 5, 5)};
  EXPECT_EQ(os.str(), "    x: 1, y: 2|    rect:     x: 0, y: 0, 1x1|    rect:     x: 1, y: 2, 2x2\n"
                      "    rect:     x: 5, y: 5, 0x0\n");
}

TEST(Rect, SizesOfEmptyRectangles)
{
  EXPECT_EQ(Rect(0, 0, 10, 5).width(), 10);
  EXPECT_EQ(Rect(0, 0, 10, 5).height(), 5);
  EXPECT_EQ(Rect(0, 9, 10, 5).width(), 0);  // one reversed side empties both
  EXPECT_EQ(Rect(9, 0, 5, 5).height(), 0);
  EXPECT_TRUE(Rect(3, 3, 3, 9).isEmpty());
}

TEST(Rect, Snapping)
{
  struct Case {
    Rect input;
    Point grid;
    Rect outward, inward;
  } cases[] = {
      {Rect(-5, 3, 17, 33), Point(16, 16), Rect(-16, 0, 32, 48), Rect(0, 16, 16, 32)},
      {Rect(-16, 16, 32, 48), Point(16, 16), Rect(-16, 16, 32, 48), Rect(-16, 16, 32, 48)},
      {Rect(-1, -17, 1, -1), Point(8, 16), Rect(-8, -32, 8, 0), Rect(0, -16, 0, -16)},
      {Rect(5, 5, 7, 7), Point(1, 1), Rect(5, 5, 7, 7), Rect(5, 5, 7, 7)},
      {Rect(1, 1, 2, 2), Point(3, 5), Rect(0, 0, 3, 5), Rect(3, 5, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.toString());
    EXPECT_EQ(c.input.Snap(c.grid), c.outward);
    EXPECT_EQ(c.input.SnapMin(c.grid), c.inward);
    Rect r = c.input;
    EXPECT_TRUE(r.AssignSnap(c.grid));
    EXPECT_EQ(r, c.outward);
  }
}

TEST(Rect, SnappingRefusesGridsBelowOne)
{
  LogCapture capture;
  const Rect r(-5, 3, 17, 33);
  for (Point grid : {Point(0, 16), Point(16, 0), Point(-16, 16), Point(0, 0)}) {
    EXPECT_EQ(r.Snap(grid), r);
    EXPECT_EQ(r.SnapMin(grid), r);
    Rect copy = r;
    EXPECT_FALSE(copy.AssignSnap(grid));
    EXPECT_EQ(copy, r);
  }
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_NE(lines[0].text.find("snap grid: refused 0x16"), std::string::npos) << lines[0].text;
}

TEST(Rect, CGRectConversions)
{
  CGRect cg;
  cg.origin = {-1.5, 2.7};
  cg.size = {3.0, 0.2};
  EXPECT_EQ(Rect(cg), Rect(-1, 2, 1, 2));
  Rect out(9, 9, 9, 9);
  cg.origin = {1e12, std::nan("")};
  cg.size = {1.0, 4.9};
  Rect::asRect(out, cg);
  EXPECT_EQ(out, Rect(std::numeric_limits<int32_t>::max(), 0, std::numeric_limits<int32_t>::max(), 0));

  const CGRect back = Rect::ConvertToCGRect(Rect(10, 20, 5, 60));
  EXPECT_EQ(back.origin.x, 10.0);
  EXPECT_EQ(back.origin.y, 20.0);
  EXPECT_EQ(back.size.width, -5.0);  // no emptiness check
  EXPECT_EQ(back.size.height, 40.0);
  CGRect wide;
  Rect::ConvertToCGRect(wide, Rect(std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max(), 1));
  EXPECT_EQ(wide.size.width, 4294967295.0);
}

TEST(Rect, RelativeCorners)
{
  using RC = hx::RelativeCorner;
  struct Case {
    RC::X_Pos x;
    int xShare, xOffset;
    RC::Y_Pos y;
    int yShare, yOffset;
    Rect reference;
    Point expected;
  } cases[] = {
      {RC::RIGHT_EDGE, 5000, -10, RC::TOP_EDGE, 0, 3, Rect(100, 50, 300, 150), Point(390, 53)},
      {RC::RIGHT_EDGE, 5000, -10, RC::TOP_EDGE, 0, 3, Rect(100, 50, 100, 150), Point(90, 53)},
      {RC::LEFT_EDGE, -3333, 0, RC::BOTTOM_EDGE, 2500, -1, Rect(0, 0, 10, 10), Point(-3, 11)},
      {static_cast<RC::X_Pos>(7), 0, 0, static_cast<RC::Y_Pos>(-1), 10000, 0, Rect(1, 2, 5, 6), Point(5, 10)},
  };
  for (const auto& c : cases) {
    RC corner;
    corner.Set(c.x, c.xShare, c.xOffset, c.y, c.yShare, c.yOffset);
    EXPECT_EQ(corner.Absolute(c.reference), c.expected) << c.reference;
  }

  hx::RelativeRectRegion placement;
  placement.topLeft.Set(RC::LEFT_EDGE, 0, 4, RC::TOP_EDGE, 0, 4);
  placement.bottomRight.Set(RC::RIGHT_EDGE, -5000, 0, RC::BOTTOM_EDGE, 0, -4);
  EXPECT_EQ(placement.Absolute(Rect(0, 0, 100, 40)), Rect(4, 4, 50, 36));
}

TEST(Rect, SubtractArea)
{
  struct Case {
    Rect input;
    int area;
    bool fromLeft;
    Rect strip, rest;
  } cases[] = {
      {Rect(0, 0, 10, 10), 25, true, Rect(0, 0, 3, 10), Rect(3, 0, 10, 10)},
      {Rect(0, 0, 10, 10), 25, false, Rect(7, 0, 10, 10), Rect(0, 0, 7, 10)},
      {Rect(0, 0, 10, 10), 4, true, Rect(0, 0, 0, 10), Rect(0, 0, 10, 10)},
      {Rect(0, 0, 10, 10), 5000, true, Rect(0, 0, 10, 10), Rect(10, 0, 10, 10)},
      {Rect(0, 0, 10, 10), -50, true, Rect(0, 0, 0, 10), Rect(0, 0, 10, 10)},
      {Rect(4, 4, 4, 9), 25, true, Rect(), Rect(4, 4, 4, 9)},
  };
  for (const auto& c : cases) {
    Rect r = c.input;
    EXPECT_EQ(r.AssignSubtractArea(c.area, c.fromLeft), c.strip) << c.input << " " << c.area;
    EXPECT_EQ(r, c.rest) << c.input << " " << c.area;
  }
}

TEST(Rect, Derivation)
{
  const int32_t lo = std::numeric_limits<int32_t>::min();
  const int32_t hi = std::numeric_limits<int32_t>::max();
  struct Case {
    Rect a, b;
    int percent;
  } cases[] = {
      {Rect(0, 0, 10, 10), Rect(0, 0, 10, 10), 100},
      {Rect(0, 0, 10, 10), Rect(20, 0, 30, 10), 0},
      {Rect(), Rect(5, 5, 5, 5), 0},
      {Rect(0, 0, 10, 10), Rect(0, 0, 10, 30), 50},
      {Rect(0, 0, 10, 10), Rect(), 0},
      // Areas far beyond 32 bits still give a percentage.
      {Rect(lo, lo, hi, hi), Rect(lo, lo, hi, hi), 100},
      {Rect(0, 0, 100000, 100000), Rect(0, 0, 100000, 50000), 66},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a.Derivation(c.b), c.percent) << c.a << c.b;
}

}  // namespace
