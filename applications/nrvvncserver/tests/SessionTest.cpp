// One session with all that changes at once: screen resizes, clip lines,
// monitor changes, input and the clipboard, with two viewers. The helper
// must end cleanly afterwards: status 0 and no sanitizer report, and the
// password in none of its output.
#include "support/VncTesting.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

namespace nvnc::test {
namespace {

TEST(Session, ResizesMonitorChangesAndInputEndCleanly)
{
  Xvfb& xvfb = Xvfb::get();
  ASSERT_TRUE(xvfb.ready());
  ASSERT_TRUE(xvfb.setTwoMonitors());
  TestWindow window({100, 100, 400, 300});
  ASSERT_TRUE(window.ready());
  window.paint(0);
  HelperProcess helper;
  ASSERT_TRUE(helper.startListening({"-interactive"}));
  Viewer first, second;
  ASSERT_TRUE(first.connect(helper.port(), HelperProcess::kPassword, "tight"));
  ASSERT_TRUE(second.connect(helper.port(), HelperProcess::kPassword, "zrle"));

  // The screen shrinks (xrandr reports the CRTC it had to switch off, so its
  // status is not looked at) and grows back.
  xvfb.xrandr({"--fb", "1600x900"});
  EXPECT_TRUE(eventually([&] { return first.width() == 1600 && first.height() == 900; }));
  EXPECT_TRUE(eventually([&] { return first.picture() == rootPicture({0, 0, 1600, 900}); }));
  ASSERT_TRUE(xvfb.xrandr({"--fb", "1920x1080", "--output", "screen", "--mode", "1920x1080"}));
  EXPECT_TRUE(eventually([&] { return second.width() == 1920 && second.height() == 1080; }));

  for (const char* line : {"clip:500x400+50+60\n", "clip:700x300+0+0\n", "clip:0x0+0+0\n"}) {
    helper.write(line);
    window.paint(1);
    first.key(XK_b, true);
    first.key(XK_b, false);
    second.pointer(150, 150, 1);
    second.pointer(150, 150, 0);
    ASSERT_TRUE(xvfb.xrandr({"--delmonitor", "B"}));
    ASSERT_TRUE(xvfb.xrandr({"--setmonitor", "B", "960/254x1080/286+960+0", "none"}));
  }
  first.cutText("from the first viewer");
  EXPECT_TRUE(eventually([&] { return first.picture() == rootPicture({0, 0, 1920, 1080}); }));
  EXPECT_TRUE(eventually([&] { return window.keys().size() == 3; }));
  EXPECT_TRUE(first.alive() && second.alive());

  helper.write("stop\n");
  EXPECT_EQ(helper.wait(), 0);
  const std::string output = helper.errorOutput();
  EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
  EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
  EXPECT_EQ(output.find(HelperProcess::kPassword), std::string::npos) << output;
}

}  // namespace
}  // namespace nvnc::test
