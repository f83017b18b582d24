// The screen tests' own X server and window manager: a window mapped the
// moment the display has started is taken in by the window manager (framed
// and mapped), on display after fresh display.
#include "VirtualDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <string>

#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;

// Whether the window manager frames and maps `window` (which asks for its
// structure events) before `deadline`.
bool managedBefore(Display* dpy, Window window, Clock::time_point deadline)
{
  bool framed = false;
  bool mapped = false;
  while (!(framed && mapped)) {
    while (XPending(dpy) > 0) {
      XEvent event;
      XNextEvent(dpy, &event);
      if (event.xany.window != window) continue;
      framed = framed || (event.type == ReparentNotify && event.xreparent.parent != DefaultRootWindow(dpy));
      mapped = mapped || event.type == MapNotify;
    }
    if (framed && mapped) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  return true;
}

// Openbox once took such a map request in while it was still starting and
// then slept until some other event came, so the first window of a test
// stayed unmapped for good (about one test start in three). Several fresh
// displays in a row make that visible here.
TEST(ScreenHarnessDisplay, AWindowMappedAsSoonAsTheDisplayStartedIsManaged)
{
  for (int round = 0; round < 5; ++round) {
    norvale::testing::VirtualDisplay display;
    std::string error;
    ASSERT_TRUE(display.start(error)) << error;
    Display* dpy = XOpenDisplay(display.name().c_str());
    ASSERT_NE(dpy, nullptr) << display.name();
    const Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 40, 40, 200, 100, 0, 0, 0);
    XSelectInput(dpy, window, StructureNotifyMask);
    XMapWindow(dpy, window);
    XFlush(dpy);
    const bool managed = managedBefore(
        dpy, window, Clock::now() + std::chrono::seconds(norvale::testing::VirtualDisplay::cStartSeconds));
    XCloseDisplay(dpy);
    ASSERT_TRUE(managed) << "display " << round + 1 << " of 5 left the window unmanaged";
  }
}

}  // namespace
