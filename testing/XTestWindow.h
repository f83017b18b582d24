#pragma once
// A window of a test on the X display of DISPLAY, at a fixed place of the
// screen (override-redirect: no window manager moves it), raised and with
// the input focus. It paints known patterns and records what the display
// delivers to it: key presses as the keysyms under the state of each press,
// button presses and pointer motion in root coordinates. The display
// connection is the window's own, so the display's view of the input is
// independent of whatever sent it.
//
// Thread rule: one thread drives the window. Without a display ready()
// stays false and everything else reads empty.
#include <string>
#include <utility>
#include <vector>

typedef struct _XDisplay Display;

namespace norvale::testing {

class XTestWindow {
public:
  struct Button {
    unsigned int button;
    int x;
    int y;
    bool operator==(const Button&) const = default;
  };

  XTestWindow(int x, int y, int width, int height);
  ~XTestWindow();
  XTestWindow(const XTestWindow&) = delete;
  XTestWindow& operator=(const XTestWindow&) = delete;

  bool ready() const { return mReady; }
  // Red, green and blue tiles, a gradient and a line of text; `variant`
  // shifts colours and places, so each variant differs from the others.
  void paint(int variant);
  // Handles the events that arrived.
  void pump();
  std::vector<unsigned long> keys();
  std::vector<Button> buttons();
  // The root position of the last motion event, or (-1, -1).
  std::pair<int, int> lastMotion();
  // Forgets what was recorded (after handling what arrived).
  void clear();
  Display* display() const { return mDisplay; }

private:
  Display* mDisplay = nullptr;
  unsigned long mWindow = 0;
  int mWidth;
  int mHeight;
  bool mReady = false;
  std::vector<unsigned long> mKeys;
  std::vector<Button> mButtons;
  std::pair<int, int> mMotion{-1, -1};
};

}  // namespace norvale::testing
