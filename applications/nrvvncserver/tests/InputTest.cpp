// A viewer's keys and pointer arrive in a window of the display as the
// keysyms and buttons sent, with the clip offset; without "-interactive"
// nothing arrives; keys a viewer still holds when it leaves are released.
#include "support/VncTesting.h"

// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace nvnc::test {
namespace {

const Rect kWindow{200, 150, 640, 400};
// How long a view-only helper is given to let input through, were it to.
constexpr int kNothingArrivesMs = 500;

bool isModifier(unsigned long keysym)
{
  return keysym == XK_Shift_L || keysym == XK_Shift_R || keysym == XK_ISO_Level3_Shift;
}

std::vector<unsigned long> typed(TestWindow& window)
{
  std::vector<unsigned long> out;
  for (unsigned long k : window.keys()) {
    if (!isModifier(k)) out.push_back(k);
  }
  return out;
}

struct Stroke {
  std::uint32_t keysym;
  bool down;
};

TEST(Input, KeysArriveAsTheKeysymsSent)
{
  ASSERT_TRUE(Xvfb::get().ready());
  TestWindow window(kWindow);
  ASSERT_TRUE(window.ready());
  HelperProcess helper;
  ASSERT_TRUE(helper.startListening({"-interactive"}));
  Viewer viewer;
  ASSERT_TRUE(viewer.connect(helper.port(), HelperProcess::kPassword));

  struct Case {
    const char* name;
    std::vector<Stroke> strokes;
    unsigned long arrives;
  };
  auto tap = [](std::uint32_t k) { return std::vector<Stroke>{{k, true}, {k, false}}; };
  const Case cases[] = {
      {"a", tap(XK_a), XK_a},
      {"Shift+a", {{XK_Shift_L, true}, {XK_A, true}, {XK_A, false}, {XK_Shift_L, false}}, XK_A},
      // Shift held but a lower-case keysym sent: Shift is lifted for it.
      {"a under Shift", {{XK_Shift_L, true}, {XK_a, true}, {XK_a, false}, {XK_Shift_L, false}}, XK_a},
      {"Return", tap(XK_Return), XK_Return},
      {"F5", tap(XK_F5), XK_F5},
      // Shift added for the press.
      {"@", tap(XK_at), XK_at},
      {"u umlaut", tap(XK_udiaeresis), XK_udiaeresis},
      {"a ogonek", tap(XK_aogonek), XK_aogonek},
      {"a ogonek again", tap(XK_aogonek), XK_aogonek},
      {"euro", tap(XK_EuroSign), XK_EuroSign},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.clear();
    for (const Stroke& s : c.strokes) viewer.key(s.keysym, s.down);
    EXPECT_TRUE(eventually([&] { return !typed(window).empty(); }));
    EXPECT_EQ(typed(window), std::vector<unsigned long>{c.arrives});
  }

  // No key stays down after the table. The last case is seen typed on its
  // press, so its release may still be on its way to the server.
  int down = -1;
  EXPECT_TRUE(eventually([&] {
    char keys[32] = {};
    XQueryKeymap(window.display(), keys);
    down = -1;
    for (int kc = 0; kc < 256 && down < 0; ++kc)
      if (keys[kc / 8] & (1 << (kc % 8))) down = kc;
    return down < 0;
  })) << "keycode " << down << " stays down";
}

TEST(Input, ButtonsAndTheWheelPressAtThePointerWithTheClipOffset)
{
  ASSERT_TRUE(Xvfb::get().ready());
  TestWindow window(kWindow);
  ASSERT_TRUE(window.ready());
  struct Case {
    std::vector<std::string> args;
    int offsetX;
    int offsetY;
  };
  const Case cases[] = {{{"-interactive"}, 0, 0}, {{"-interactive", "-clip", "800", "600", "100", "50"}, 100, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offsetX);
    HelperProcess helper;
    ASSERT_TRUE(helper.startListening(c.args));
    Viewer viewer;
    ASSERT_TRUE(viewer.connect(helper.port(), HelperProcess::kPassword));
    window.clear();
    const int x = 300, y = 210;
    for (int button = 1; button <= 5; ++button) {
      viewer.pointer(x + button, y, 0);
      viewer.pointer(x + button, y, 1 << (button - 1));
      viewer.pointer(x + button, y, 0);
    }
    EXPECT_TRUE(eventually([&] { return window.buttons().size() >= 5; }));
    const auto buttons = window.buttons();
    ASSERT_EQ(buttons.size(), 5u);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(buttons[i].button, static_cast<unsigned>(i + 1));
      EXPECT_EQ(buttons[i].x, x + i + 1 + c.offsetX);
      EXPECT_EQ(buttons[i].y, y + c.offsetY);
    }
    std::string location;
    ASSERT_EQ(run({"xdotool", "getmouselocation", "--shell"}, &location), 0);
    EXPECT_NE(location.find("X=" + std::to_string(x + 5 + c.offsetX) + "\n"), std::string::npos) << location;
    EXPECT_NE(location.find("Y=" + std::to_string(y + c.offsetY) + "\n"), std::string::npos) << location;
  }
}

TEST(Input, ViewOnlyLetsNothingThrough)
{
  ASSERT_TRUE(Xvfb::get().ready());
  TestWindow window(kWindow);
  ASSERT_TRUE(window.ready());
  HelperProcess helper;
  ASSERT_TRUE(helper.startListening({}));
  Viewer viewer;
  ASSERT_TRUE(viewer.connect(helper.port(), HelperProcess::kPassword));
  window.clear();
  viewer.pointer(400, 300, 0);
  viewer.pointer(400, 300, 1);
  viewer.pointer(400, 300, 0);
  viewer.key(XK_a, true);
  viewer.key(XK_a, false);
  viewer.cutText("from the viewer");
  std::this_thread::sleep_for(std::chrono::milliseconds(kNothingArrivesMs));
  EXPECT_TRUE(window.keys().empty());
  EXPECT_TRUE(window.buttons().empty());
  EXPECT_EQ(window.lastMotion(), std::make_pair(-1, -1));
  std::string clipboard;
  EXPECT_NE(run({"xclip", "-o", "-selection", "clipboard"}, &clipboard), 0);
  EXPECT_TRUE(viewer.alive());
}

TEST(Input, KeysAndButtonsHeldByALeavingViewerAreReleased)
{
  ASSERT_TRUE(Xvfb::get().ready());
  TestWindow window(kWindow);
  ASSERT_TRUE(window.ready());
  HelperProcess helper;
  ASSERT_TRUE(helper.startListening({"-interactive"}));
  const KeyCode a = XKeysymToKeycode(window.display(), XK_a);
  auto down = [&](int keycode) {
    char keys[32] = {};
    XQueryKeymap(window.display(), keys);
    return (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
  };
  auto buttonDown = [&] {
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(window.display(), DefaultRootWindow(window.display()), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return (mask & Button1Mask) != 0;
  };
  {
    Viewer viewer;
    ASSERT_TRUE(viewer.connect(helper.port(), HelperProcess::kPassword));
    viewer.key(XK_a, true);
    viewer.pointer(400, 300, 1);
    EXPECT_TRUE(eventually([&] { return down(a) && buttonDown(); }));
  }
  EXPECT_TRUE(eventually([&] { return !down(a) && !buttonDown(); }));
}

}  // namespace
}  // namespace nvnc::test
