// What the viewers see: the display's pixels under each encoding, after
// every change, for each of two viewers at once; a wrong password is
// refused.
#include "support/VncTesting.h"

#include <gtest/gtest.h>

namespace nvnc::test {
namespace {

const Rect kScreen{0, 0, 1920, 1080};
const Rect kWindow{200, 150, 640, 400};

// Where the first difference is, for the failure message.
std::string firstDifference(const Picture& a, const Picture& b)
{
  if (a.width != b.width || a.height != b.height) {
    return "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " against " +
           std::to_string(b.width) + "x" + std::to_string(b.height);
  }
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    if (a.pixels[i] != b.pixels[i]) {
      return "pixel " + std::to_string(i % a.width) + "," + std::to_string(i / a.width) + ": " +
             std::to_string(a.pixels[i]) + " against " + std::to_string(b.pixels[i]);
    }
  }
  return "none";
}

bool showsScreen(Viewer& viewer, const Rect& area)
{
  return eventually([&] { return viewer.picture() == rootPicture(area); });
}

TEST(Pixels, EveryEncodingShowsThePatternAndEachChange)
{
  ASSERT_TRUE(Xvfb::get().ready());
  TestWindow window(kWindow);
  ASSERT_TRUE(window.ready());
  window.paint(0);
  HelperProcess helper;
  ASSERT_TRUE(helper.startListening({}));
  for (const char* encoding : {"raw", "zrle", "tight"}) {
    SCOPED_TRACE(encoding);
    Viewer viewer;
    ASSERT_TRUE(viewer.connect(helper.port(), HelperProcess::kPassword, encoding));
    for (int variant = 1; variant <= 3; ++variant) {
      window.paint(variant);
      EXPECT_TRUE(showsScreen(viewer, kScreen)) << "variant " << variant << ": "
                                                << firstDifference(viewer.picture(), rootPicture(kScreen));
    }
    EXPECT_TRUE(viewer.alive());
  }
  helper.write("stop\n");
  EXPECT_EQ(helper.wait(), 0) << helper.errorOutput();
}

TEST(Pixels, TwoViewersAreServedAtOnceAndAWrongPasswordIsRefused)
{
  ASSERT_TRUE(Xvfb::get().ready());
  TestWindow window(kWindow);
  ASSERT_TRUE(window.ready());
  HelperProcess helper;
  ASSERT_TRUE(helper.startListening({}));

  Viewer wrong;
  EXPECT_FALSE(wrong.connect(helper.port(), "not-the-password"));
  Viewer empty;
  EXPECT_FALSE(empty.connect(helper.port(), ""));

  Viewer first, second;
  ASSERT_TRUE(first.connect(helper.port(), HelperProcess::kPassword, "zrle"));
  ASSERT_TRUE(second.connect(helper.port(), HelperProcess::kPassword, "raw"));
  window.paint(4);
  EXPECT_TRUE(showsScreen(first, kScreen));
  EXPECT_TRUE(showsScreen(second, kScreen));
  window.paint(5);
  EXPECT_TRUE(showsScreen(first, kScreen));
  EXPECT_TRUE(showsScreen(second, kScreen));
  EXPECT_TRUE(first.alive() && second.alive());
}

// A small change off the capture's tile grid goes out as that area alone,
// on the whole screen and in a clip: the helper reads and sends what was
// damaged, not the tiles around it.
TEST(Pixels, ASmallChangeGoesOutAsItsOwnAreaOnly)
{
  ASSERT_TRUE(Xvfb::get().ready());
  TestWindow window(kWindow);
  ASSERT_TRUE(window.ready());
  window.paint(0);
  const Rect changed{203, 157, 10, 10};
  struct Case {
    std::vector<std::string> args;
    Rect served;
  };
  const Case cases[] = {{{}, kScreen}, {{"-clip", "800", "600", "100", "50"}, {100, 50, 800, 600}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.served.x);
    HelperProcess helper;
    ASSERT_TRUE(helper.startListening(c.args));
    Viewer viewer;
    ASSERT_TRUE(viewer.connect(helper.port(), HelperProcess::kPassword, "raw"));
    ASSERT_TRUE(showsScreen(viewer, c.served));
    const std::size_t before = viewer.updatedRects().size();
    TestWindow small(changed);
    ASSERT_TRUE(small.ready());
    small.paint(1);
    EXPECT_TRUE(showsScreen(viewer, c.served)) << firstDifference(viewer.picture(), rootPicture(c.served));
    const std::vector<Rect> rects = viewer.updatedRects();
    ASSERT_GT(rects.size(), before);
    const Rect inFramebuffer{changed.x - c.served.x, changed.y - c.served.y, changed.width, changed.height};
    for (std::size_t i = before; i < rects.size(); ++i) {
      EXPECT_EQ(intersect(rects[i], inFramebuffer), rects[i])
          << rects[i].x << "," << rects[i].y << " " << rects[i].width << "x" << rects[i].height;
    }
    helper.write("stop\n");
    EXPECT_EQ(helper.wait(), 0) << helper.errorOutput();
  }
}

TEST(Clip, ServesTheClipAndFollowsClipLines)
{
  ASSERT_TRUE(Xvfb::get().ready());
  TestWindow window(kWindow);
  ASSERT_TRUE(window.ready());
  window.paint(0);
  HelperProcess helper;
  ASSERT_TRUE(helper.startListening({"-clip", "800", "600", "100", "50"}));
  Viewer viewer;
  ASSERT_TRUE(viewer.connect(helper.port(), HelperProcess::kPassword, "zrle"));
  EXPECT_EQ(viewer.width(), 800);
  EXPECT_EQ(viewer.height(), 600);
  EXPECT_TRUE(showsScreen(viewer, {100, 50, 800, 600})) << firstDifference(viewer.picture(), rootPicture({100, 50, 800, 600}));
  window.paint(1);
  EXPECT_TRUE(showsScreen(viewer, {100, 50, 800, 600}));

  struct Case {
    const char* line;
    Rect served;
  };
  const Case cases[] = {
      {"clip:640x480+300+200\n", {300, 200, 640, 480}},
      // The same size elsewhere: no new size, new pixels.
      {"clip:640x480+250+180\n", {250, 180, 640, 480}},
      {"clip:0x0+10+20\n", kScreen},
      {"clip:800x600+1500+900\n", {1500, 900, 420, 180}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    helper.write(c.line);
    EXPECT_TRUE(eventually([&] { return viewer.width() == c.served.width && viewer.height() == c.served.height; }));
    EXPECT_TRUE(showsScreen(viewer, c.served)) << firstDifference(viewer.picture(), rootPicture(c.served));
  }
  EXPECT_TRUE(viewer.alive());
}

}  // namespace
}  // namespace nvnc::test
