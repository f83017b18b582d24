// The centre of the screen under the mouse pointer on a real X server: the
// pointer is placed by xdotool, as a user's mouse would move it, and the
// HTML window's centre point follows it from screen to screen.
#include "html_control/HtmlProperties.h"

#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using application::presentation::UI::HtmlProperties;

constexpr int cWaitMs = 5000;

// Runs an X tool with its argument vector on the tests' display; true when
// it exited with 0.
bool run(const QString& program, const QStringList& arguments)
{
  return QProcess::execute(program, arguments) == 0;
}

bool movePointer(int x, int y)
{
  return run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QString::number(y)}) &&
         QTest::qWaitFor([&] { return QCursor::pos() == QPoint(x, y); }, cWaitMs);
}

TEST(SplashCentre, FollowsThePointerOverOneAndTwoMonitors)
{
  // The tests' X server has one screen of 1280 x 1024.
  ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 1024));
  for (const QPoint pointer : {QPoint(5, 5), QPoint(1279, 1023), QPoint(700, 100)}) {
    ASSERT_TRUE(movePointer(pointer.x(), pointer.y()));
    const hx::Point centre = HtmlProperties::splashCenterPos();
    EXPECT_EQ(centre.x, 639) << pointer.x() << "," << pointer.y();
    EXPECT_EQ(centre.y, 511) << pointer.x() << "," << pointer.y();
  }

  // Two monitors side by side: 800 columns on the left, 480 on the right.
  ASSERT_TRUE(run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("left"),
                                             QStringLiteral("800/200x1024/270+0+0"), QStringLiteral("screen")}));
  ASSERT_TRUE(run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("right"),
                                             QStringLiteral("480/120x1024/270+800+0"), QStringLiteral("none")}));
  ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::screens().size() == 2; }, cWaitMs))
      << QGuiApplication::screens().size() << " screens";
  const struct {
    QPoint pointer;
    hx::Point centre;
  } rows[] = {
      {QPoint(10, 10), hx::Point(399, 511)},
      {QPoint(799, 1000), hx::Point(399, 511)},
      {QPoint(800, 0), hx::Point(1039, 511)},
      {QPoint(1279, 1023), hx::Point(1039, 511)},
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(movePointer(row.pointer.x(), row.pointer.y()));
    const hx::Point centre = HtmlProperties::splashCenterPos();
    EXPECT_EQ(centre.x, row.centre.x) << row.pointer.x() << "," << row.pointer.y();
    EXPECT_EQ(centre.y, row.centre.y) << row.pointer.x() << "," << row.pointer.y();
  }
}

}  // namespace
