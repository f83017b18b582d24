// The monitor list (server message 5): the helper announces client message
// 12 in its SupportedMessages pseudo-rectangle; a viewer that sends it gets
// the list as the answer, relative to the clip, and again unasked whenever
// the monitors change; a viewer that never asks never gets message 5.
#include "support/VncTesting.h"

#include <gtest/gtest.h>

namespace nvnc::test {
namespace {

std::vector<Rect> lastList(Viewer& viewer)
{
  const auto lists = viewer.monitorLists();
  return lists.empty() ? std::vector<Rect>{{-1, -1, -1, -1}} : lists.back();
}

TEST(Monitors, TheListFollowsTheClipAndEveryChange)
{
  Xvfb& xvfb = Xvfb::get();
  ASSERT_TRUE(xvfb.ready());
  ASSERT_TRUE(xvfb.setTwoMonitors());
  HelperProcess helper;
  ASSERT_TRUE(helper.startListening({"-clip", "1200", "800", "100", "50"}));
  Viewer viewer;
  ASSERT_TRUE(viewer.connect(helper.port(), HelperProcess::kPassword));
  const std::vector<Rect> both = {{0, 0, 860, 800}, {860, 0, 340, 800}};
  EXPECT_TRUE(eventually([&] { return lastList(viewer) == both; }));

  ASSERT_TRUE(xvfb.xrandr({"--delmonitor", "B"}));
  EXPECT_TRUE(eventually([&] { return lastList(viewer) == std::vector<Rect>{{0, 0, 860, 800}}; }));
  ASSERT_TRUE(xvfb.xrandr({"--setmonitor", "B", "960/254x1080/286+960+0", "none"}));
  EXPECT_TRUE(eventually([&] { return lastList(viewer) == both; }));

  // A new clip moves the monitors with it.
  helper.write("clip:0x0+0+0\n");
  EXPECT_TRUE(eventually([&] {
    return lastList(viewer) == std::vector<Rect>{{0, 0, 960, 1080}, {960, 0, 960, 1080}};
  }));

  // Message 12 gets the list again, unchanged.
  const std::size_t before = viewer.monitorLists().size();
  viewer.requestMonitors();
  EXPECT_TRUE(eventually([&] { return viewer.monitorLists().size() == before + 1; }));
  EXPECT_EQ(lastList(viewer), (std::vector<Rect>{{0, 0, 960, 1080}, {960, 0, 960, 1080}}));
  // Nothing changed, so nothing else came.
  EXPECT_EQ(viewer.monitorLists().size(), before + 1);
  EXPECT_TRUE(viewer.alive());
}

TEST(Monitors, ANewViewerThatAsksGetsTheCurrentList)
{
  Xvfb& xvfb = Xvfb::get();
  ASSERT_TRUE(xvfb.ready());
  ASSERT_TRUE(xvfb.setTwoMonitors());
  HelperProcess helper;
  ASSERT_TRUE(helper.startListening({}));
  Viewer first;
  ASSERT_TRUE(first.connect(helper.port(), HelperProcess::kPassword));
  EXPECT_TRUE(eventually([&] { return !first.monitorLists().empty(); }));
  Viewer second;
  ASSERT_TRUE(second.connect(helper.port(), HelperProcess::kPassword));
  EXPECT_TRUE(eventually([&] { return !second.monitorLists().empty(); }));
  EXPECT_EQ(lastList(second), (std::vector<Rect>{{0, 0, 960, 1080}, {960, 0, 960, 1080}}));
  EXPECT_EQ(first.monitorLists().size(), 1u);
}

TEST(Monitors, AViewerThatDoesNotAskNeverGetsTheList)
{
  Xvfb& xvfb = Xvfb::get();
  ASSERT_TRUE(xvfb.ready());
  ASSERT_TRUE(xvfb.setTwoMonitors());
  const Rect area{100, 100, 320, 200};
  TestWindow window(area);
  ASSERT_TRUE(window.ready());
  window.paint(0);
  HelperProcess helper;
  ASSERT_TRUE(helper.startListening({}));
  Viewer silent;
  silent.neverAskForMonitors();
  ASSERT_TRUE(silent.connect(helper.port(), HelperProcess::kPassword));
  Viewer asking;
  ASSERT_TRUE(asking.connect(helper.port(), HelperProcess::kPassword));
  EXPECT_TRUE(eventually([&] { return silent.monitorsAnnounced(); }));
  EXPECT_TRUE(eventually([&] { return !asking.monitorLists().empty(); }));

  // A change goes to the viewer that asked; the other one's next picture,
  // sent after the change, comes without a list before it.
  ASSERT_TRUE(xvfb.xrandr({"--delmonitor", "B"}));
  EXPECT_TRUE(eventually([&] { return lastList(asking) == std::vector<Rect>{{0, 0, 960, 1080}}; }));
  window.paint(1);
  const Rect screen{0, 0, 1920, 1080};
  EXPECT_TRUE(eventually([&] { return silent.picture() == rootPicture(screen); }));
  EXPECT_TRUE(silent.monitorLists().empty());
  EXPECT_TRUE(silent.alive());
}

}  // namespace
}  // namespace nvnc::test
