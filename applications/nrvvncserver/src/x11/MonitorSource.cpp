#include "x11/MonitorSource.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace nvnc {

MonitorSource::MonitorSource(Display* display) : mDisplay(display) {}

bool MonitorSource::open(std::string& error)
{
  int errorBase = 0;
  int major = 0, minor = 0;
  if (!XRRQueryExtension(mDisplay, &mEventBase, &errorBase) || !XRRQueryVersion(mDisplay, &major, &minor) ||
      major < 1 || (major == 1 && minor < 5)) {
    error = "the X server has no RandR 1.5";
    return false;
  }
  XRRSelectInput(mDisplay, DefaultRootWindow(mDisplay),
                 RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  return true;
}

std::vector<Rect> MonitorSource::read() const
{
  std::vector<Rect> out;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(mDisplay, DefaultRootWindow(mDisplay), True, &count);
  if (monitors == nullptr) return out;
  for (int i = 0; i < count; ++i) out.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
  XRRFreeMonitors(monitors);
  return out;
}

bool MonitorSource::handleEvent(XEvent& event)
{
  if (mEventBase < 0) return false;
  if (event.type == mEventBase + RRScreenChangeNotify) {
    XRRUpdateConfiguration(&event);
    return true;
  }
  return event.type == mEventBase + RRNotify;
}

}  // namespace nvnc
