#pragma once
// service::DisplaySource: the platform's list of active displays and its
// change notifications, as the display description needs them. This class
// is the X11 one (XRandR 1.5 monitors); tests replace it through
// displaySource() with a derived class of their own.
//
// activeDisplays opens a display connection of its own for every call and
// lists the RandR monitors in X11 root coordinates: the primary monitor
// first, else the one that holds the origin (0, 0), else the first; the
// others follow in the server's order. Error codes (answered instead of 0):
//   cNoDisplay (1)       no X display can be opened ($DISPLAY unset or dead);
//   cNoRandR15 (2)       the server lacks RandR 1.5;
//   cMonitorQuery (3)    the server refused the monitor list.
// watch starts a thread with a second connection of its own that selects the
// screen, CRTC and output change notifications and calls `onChange` on that
// thread for each; it answers 0, or cNoDisplay / cNoRandR15 and starts
// nothing. unwatch closes that connection and joins the thread (nothing when
// not watching). One watch at a time; watch and unwatch from one thread.
#include "graphic/CGRect.h"
#include "unix/Replaceable.h"

#include <functional>
#include <memory>
#include <vector>

namespace service {

class DisplaySource {
public:
  static constexpr int cNoDisplay = 1;
  static constexpr int cNoRandR15 = 2;
  static constexpr int cMonitorQuery = 3;

  DisplaySource();
  DisplaySource(const DisplaySource&) = delete;
  DisplaySource& operator=(const DisplaySource&) = delete;
  virtual ~DisplaySource();

  // 0 and the displays (main first) in `out`, or an error code and `out` empty.
  virtual int activeDisplays(std::vector<CGRect>& out);
  // The main display's bounds; the empty rectangle when there is no display.
  virtual CGRect mainDisplayBounds();
  virtual int watch(std::function<void()> onChange);
  virtual void unwatch();

private:
  struct Watcher;
  std::unique_ptr<Watcher> mWatcher;
};

// The process-wide source; a test installs its own while no description exists.
hx::platform::Replaceable<DisplaySource>& displaySource();

}  // namespace service
