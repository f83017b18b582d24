#pragma once
// nvnc::MonitorSource: the X screen's monitors (XRandR 1.5 monitors, the
// active ones) in screen coordinates, and the RandR events that tell of a
// new screen size or a new layout.
//
// Thread rule: the thread that owns the X connection drives it.
#include "control/Geometry.h"

#include <string>
#include <vector>

typedef struct _XDisplay Display;
union _XEvent;

namespace nvnc {

class MonitorSource {
public:
  explicit MonitorSource(Display* display);

  // Checks for RandR 1.5 and asks for its screen, output and CRTC events.
  bool open(std::string& error);
  // The monitors as the server reports them now.
  std::vector<Rect> read() const;
  // Takes RandR events (and updates Xlib's idea of the screen size); true
  // when the event was one.
  bool handleEvent(_XEvent& event);

private:
  Display* mDisplay;
  int mEventBase = -1;
};

}  // namespace nvnc
