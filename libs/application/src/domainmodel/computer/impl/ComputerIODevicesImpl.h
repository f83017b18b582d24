#pragma once
// application::dm::ComputerIODevicesImpl: the device policy of this process.
// It keeps the books (the wallpaper and effects state read before the first
// apply, whether a restore is due, whether the monitor must stay off) and
// leaves the switching to the input control (keyboard and mouse), the
// operating-system service (wallpaper, effects, the input desktop) and the
// foundation's monitor calls. Here those calls change nothing visible, and
// the wallpaper is only a flag of the service; the books are kept alike.
//
// Input and monitor are not read back: a restore always switches the
// monitor on and releases the input. While the monitor must stay off, the
// monitor state is refreshed every cRefreshMs.
//
// The input control goes with the service layer's first release phase,
// which can come before this object's shutdown: then the input calls are
// skipped and the rest (wallpaper, effects, monitor, the books) still runs.
//
// Nothing is reported; the lower calls' results are not looked at.
//
// Thread rule: the main thread; the timer and the input signals deliver
// there. No locks.
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/computer/ComputerIODevices.h"
#include "time/PeriodicTimer.h"

namespace service {
class OS_AbstractionService;
}

namespace service::remote_control {
class InputControlLCI;
struct KeyboardAction;
struct MouseAction;
}  // namespace service::remote_control

namespace application::dm {

class ComputerIODevicesImpl : public hx::delegate::CallBack, public ComputerIODevices {
public:
  static constexpr const char* cTypeName = ComputerIODevices::cTypeName;
  static constexpr const char* cVersion = ComputerIODevices::cVersion;
  // The monitor refresh while the monitor must stay off.
  static constexpr unsigned cRefreshMs = 1000;
  // The input channels keyboard and mouse together, and none.
  static constexpr unsigned cKeyboardAndMouse = 3;
  static constexpr unsigned cNoChannel = 0;

  ComputerIODevicesImpl();
  ~ComputerIODevicesImpl() override;

  // tryRestore, then every connection goes, then the base's step.
  void onShutdownBegin() override;

  void apply(ComputerIODevicesPolicy policy) override;
  void tryRestore() override;

  // The wallpaper and effects state now: IODevicesDefault plus
  // DisableWallpaper and DisableEffects for what is off (1, 17, 33 or 49).
  ComputerIODevicesPolicy realized() const;
  bool monitorOn() const { return mMonitorOn; }
  bool refreshRunning() const { return mRefreshTimer.isRunning(); }

protected:
  // The input control the switching goes to; null when there is none (the
  // service layer is not up, or its release has begun).
  virtual ::service::remote_control::InputControlLCI* inputControl() const;
  // The registered operating-system service; null without one.
  SmartPtr<::service::OS_AbstractionService> osApi() const;

private:
  void realize(ComputerIODevicesPolicy policy);
  void switchMonitorOff();
  void switchMonitorOn();
  void switchKeyboardAndMouseOff();
  void switchKeyboardAndMouseOn();
  void refreshMonitorState();
  void periodicRefreshViewState();
  void refreshMonitorStateDueToMouseEvent(const ::service::remote_control::MouseAction& action);
  void refreshMonitorStateDueToKeybdEvent(const ::service::remote_control::KeyboardAction& action);
  void suppressInput(unsigned channels);

  bool mMonitorOn = true;
  hx::time::PeriodicTimer mRefreshTimer;
  ComputerIODevicesPolicy mSavedPolicy = IODevicesDefault;
  bool mHasSavedPolicy = false;
};

}  // namespace application::dm
