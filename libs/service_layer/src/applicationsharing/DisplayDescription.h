#pragma once
// service::DisplayDescription: the process-wide description of the local
// displays: one rectangle per active display (main display first), their
// union as the virtual display region and their bounding box as the
// virtual monitor, kept current from the platform's notifications and
// announced by the monitor-settings-changed event. Made on first use
// (GetDynamicSingletonPtr); the single window of the desktop is its user.
//
// Every reading operation takes the implementation's lock, so any thread
// may call them. Out-of-range indices answer the empty rectangle.
#include "ISingleton.h"
#include "delegate/Signal.h"
#include "graphic/Rect.h"

#include <iosfwd>
#include <memory>

namespace hx {
class Region;
}

namespace service {

class DisplayDescriptionImpl;

class DisplayDescription : public hx::ISingleton<DisplayDescription> {
public:
  DisplayDescription();
  DisplayDescription(const DisplayDescription&) = delete;
  DisplayDescription& operator=(const DisplayDescription&) = delete;
  ~DisplayDescription() override;

  // Always 0 on this platform.
  unsigned int GetMainDisplayId() const { return 0; }
  // (0, 0, 0, 0) for an index beyond the list.
  hx::Rect GetDisplayRect(unsigned int index) const;
  // Always null on this platform.
  void* GetDisplayHandle(unsigned int) const { return nullptr; }
  // The first rectangle, or the empty one.
  hx::Rect GetMainDisplay() const;
  unsigned int GetNumberDisplays() const;
  // Empties `region`, then adds every display rectangle.
  void GetVirtualDisplayRgn(hx::Region& region) const;
  // The bounding box of all rectangles; (0, 0, 0, 0) for an empty list.
  hx::Rect GetVirtualMonitor() const;
  // Nothing: the list follows the notifications.
  void refresh() {}
  hx::delegate::signal0<void>& GetMonitorSettingsChangedEvent();

  // "Display Description: [" then each rectangle followed by "," then "]".
  friend std::ostream& operator<<(std::ostream& os, const DisplayDescription& description);

private:
  std::unique_ptr<DisplayDescriptionImpl> mImpl;
};

}  // namespace service
