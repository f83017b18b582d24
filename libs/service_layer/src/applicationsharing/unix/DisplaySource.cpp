#include "applicationsharing/unix/DisplaySource.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <poll.h>
#include <unistd.h>

#include <thread>
#include <utility>

namespace service {

namespace {

// Opens a connection and checks for RandR 1.5; 0 or an error code.
int openRandR(Display*& display, int* eventBase)
{
  display = XOpenDisplay(nullptr);
  if (display == nullptr) return DisplaySource::cNoDisplay;
  int events = 0;
  int errors = 0;
  int major = 0;
  int minor = 0;
  if (!XRRQueryExtension(display, &events, &errors) || !XRRQueryVersion(display, &major, &minor) ||
      major < 1 || (major == 1 && minor < 5)) {
    XCloseDisplay(display);
    display = nullptr;
    return DisplaySource::cNoRandR15;
  }
  if (eventBase != nullptr) *eventBase = events;
  return 0;
}

CGRect boundsOf(const XRRMonitorInfo& monitor)
{
  CGRect r;
  r.origin.x = monitor.x;
  r.origin.y = monitor.y;
  r.size.width = monitor.width;
  r.size.height = monitor.height;
  return r;
}

}  // namespace

struct DisplaySource::Watcher {
  Display* display = nullptr;
  int wake[2] = {-1, -1};
  std::thread thread;
};

DisplaySource::DisplaySource() = default;

DisplaySource::~DisplaySource() { DisplaySource::unwatch(); }

int DisplaySource::activeDisplays(std::vector<CGRect>& out)
{
  out.clear();
  Display* display = nullptr;
  if (const int error = openRandR(display, nullptr); error != 0) return error;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
  if (monitors == nullptr) {
    XCloseDisplay(display);
    return cMonitorQuery;
  }
  int main = -1;
  for (int i = 0; i < count && main < 0; ++i)
    if (monitors[i].primary) main = i;
  for (int i = 0; i < count && main < 0; ++i)
    if (monitors[i].x == 0 && monitors[i].y == 0) main = i;
  if (main < 0 && count > 0) main = 0;
  if (main >= 0) out.push_back(boundsOf(monitors[main]));
  for (int i = 0; i < count; ++i)
    if (i != main) out.push_back(boundsOf(monitors[i]));
  XRRFreeMonitors(monitors);
  XCloseDisplay(display);
  return 0;
}

CGRect DisplaySource::mainDisplayBounds()
{
  std::vector<CGRect> displays;
  if (activeDisplays(displays) != 0 || displays.empty()) return CGRect();
  return displays.front();
}

int DisplaySource::watch(std::function<void()> onChange)
{
  unwatch();
  auto watcher = std::make_unique<Watcher>();
  int eventBase = 0;
  if (const int error = openRandR(watcher->display, &eventBase); error != 0) return error;
  if (pipe(watcher->wake) != 0) {
    XCloseDisplay(watcher->display);
    return cNoDisplay;
  }
  XRRSelectInput(watcher->display, DefaultRootWindow(watcher->display),
                 RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  XFlush(watcher->display);
  Watcher* w = watcher.get();
  w->thread = std::thread([w, eventBase, onChange = std::move(onChange)] {
    // From here on only this thread uses the connection.
    pollfd fds[2] = {{ConnectionNumber(w->display), POLLIN, 0}, {w->wake[0], POLLIN, 0}};
    for (;;) {
      while (XPending(w->display) > 0) {
        XEvent event;
        XNextEvent(w->display, &event);
        XRRUpdateConfiguration(&event);
        const int type = event.type - eventBase;
        if (type == RRScreenChangeNotify || type == RRNotify) onChange();
      }
      if (poll(fds, 2, -1) < 0) continue;
      if ((fds[1].revents & POLLIN) != 0) return;
      if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) return;
    }
  });
  mWatcher = std::move(watcher);
  return 0;
}

void DisplaySource::unwatch()
{
  if (!mWatcher) return;
  const char stop = 's';
  [[maybe_unused]] const ssize_t written = write(mWatcher->wake[1], &stop, 1);
  mWatcher->thread.join();
  XCloseDisplay(mWatcher->display);
  close(mWatcher->wake[0]);
  close(mWatcher->wake[1]);
  mWatcher.reset();
}

hx::platform::Replaceable<DisplaySource>& displaySource()
{
  static hx::platform::Replaceable<DisplaySource> source;
  return source;
}

}  // namespace service
