// Monitor choice and rectangle arithmetic.
#include "UiTools/Monitors.h"

#include <gtest/gtest.h>

namespace {

TEST(Monitors, ShowingMonitorTakesTheLargestPartTiesToTheLater)
{
  const std::vector<QRect> two = {QRect(0, 0, 100, 100), QRect(100, 0, 100, 100)};
  const std::vector<QRect> three = {QRect(0, 0, 100, 100), QRect(100, 0, 100, 100), QRect(0, 100, 200, 100)};
  const struct {
    QRect widget;
    const std::vector<QRect>* screens;
    int index;
  } cases[] = {
      {QRect(10, 10, 50, 50), &two, 0},
      {QRect(60, 10, 50, 50), &two, 0},     // 40 columns on the first, 10 on the second
      {QRect(90, 10, 50, 50), &two, 1},
      {QRect(75, 0, 50, 10), &two, 1},      // a tie goes to the later screen
      {QRect(500, 500, 10, 10), &two, 1},   // on no screen: the last
      {QRect(500, 500, 10, 10), &three, 2},
      {QRect(150, 50, 20, 100), &three, 2}, // 50 rows on each: the later
      {QRect(0, 0, 10, 10), nullptr, 0},
  };
  const std::vector<QRect> none;
  for (const auto& c : cases) {
    EXPECT_EQ(tools::showingMonitorOf(c.widget, c.screens ? *c.screens : none), c.index)
        << c.widget.x() << "," << c.widget.y();
  }
}

TEST(Monitors, FullScreenGeometryOfAnIndex)
{
  const std::vector<QRect> two = {QRect(0, 0, 100, 100), QRect(100, 0, 80, 60)};
  EXPECT_EQ(tools::fullScreenGeometry(1, two), QRect(100, 0, 80, 60));
  EXPECT_EQ(tools::fullScreenGeometry(0, two), QRect(0, 0, 100, 100));
  EXPECT_EQ(tools::fullScreenGeometry(2, two), QRect(0, 0, 100, 100));
  EXPECT_EQ(tools::fullScreenGeometry(-1, two), QRect(0, 0, 100, 100));
  EXPECT_TRUE(tools::fullScreenGeometry(0, {}).isNull());
}

TEST(Monitors, RectangleAndPointArithmetic)
{
  EXPECT_EQ(tools::enlarge(QRect(10, 20, 30, 40), 3), QRect(7, 17, 36, 46));
  EXPECT_EQ(tools::enlarge(QRect(10, 20, 30, 40), 0), QRect(10, 20, 30, 40));
  EXPECT_EQ(tools::translate(QRect(10, 20, 30, 40), QPoint(-15, 5)), QRect(-5, 25, 30, 40));
  EXPECT_EQ(tools::negate(QPoint(3, -4)), QPoint(-3, 4));
  EXPECT_EQ(tools::manhattanDistance(QPoint(1, 2), QPoint(-3, 7)), 9);
  EXPECT_EQ(tools::manhattanDistance(QPoint(5, 5), QPoint(5, 5)), 0);

  const struct {
    QPoint p, a, b, nearest;
  } cases[] = {
      {QPoint(0, 0), QPoint(1, 1), QPoint(3, 0), QPoint(1, 1)},
      {QPoint(0, 0), QPoint(2, 0), QPoint(0, 2), QPoint(0, 2)},  // equal: the second
      {QPoint(0, 0), QPoint(5, 0), QPoint(0, 2), QPoint(0, 2)},
      {QPoint(4, 4), QPoint(4, 4), QPoint(4, 4), QPoint(4, 4)},
  };
  for (const auto& c : cases) EXPECT_EQ(tools::selectNearest(c.p, c.a, c.b), c.nearest);
}

}  // namespace
