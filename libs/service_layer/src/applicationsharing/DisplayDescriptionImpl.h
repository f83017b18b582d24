#pragma once
// service::DisplayDescriptionImpl: the display list behind the display
// description, read from the display source (unix/DisplaySource.h) and kept
// current by its change notifications. The list holds one rectangle per
// active display (right and bottom exclusive, X11 root coordinates), main
// display first; every change of it emits the monitor-settings-changed event.
//
// Its recursive lock guards the list. UpdateMonitors runs on the source's
// notification thread (and at construction on the constructing thread) and
// emits the event under the lock: receivers on that thread are called at
// once, receivers bound to other threads get a queued call.
#include "delegate/Signal.h"
#include "graphic/Rect.h"
#include "threading/Lockable.h"

#include <vector>

namespace service {

class DisplaySource;

class DisplayDescriptionImpl : public hx::threading::Lockable {
public:
  // Reads the list once, then watches for changes; a failing watch writes
  // "CGDisplayRegisterReconfigurationCallback returned error <code>" and
  // keeps the list read here.
  DisplayDescriptionImpl();
  DisplayDescriptionImpl(const DisplayDescriptionImpl&) = delete;
  DisplayDescriptionImpl& operator=(const DisplayDescriptionImpl&) = delete;
  // Stops watching (joins the notification thread), then drops the
  // event's connections.
  ~DisplayDescriptionImpl() override;

  // Reads the displays anew. When they cannot be read ("CGGetActiveDisplayList
  // returned error <code>") or none is listed ("CGGetActiveDisplayList
  // returned 0 displays") the list becomes the main display's bounds alone.
  // A list equal to the held one changes nothing; otherwise it replaces it
  // and the event is emitted.
  void UpdateMonitors();

  // Same size, and pairwise equal rectangles, two empty ones counting equal.
  static bool sameDisplays(const std::vector<hx::Rect>& a, const std::vector<hx::Rect>& b);

  std::vector<hx::Rect> mDisplays;
  hx::delegate::signal0<void> mMonitorSettingsChanged;

private:
  DisplaySource& mSource;
};

}  // namespace service
