#pragma once
// The lower ends of the device policy as tests see them: an input control
// that records the suppressed channel sets it is given, an operating-system
// service whose wallpaper and effects state the test sets and whose
// switching calls are written down, and the device policy object turned to
// that input control. Test thread only.
#include "domainmodel/computer/impl/ComputerIODevicesImpl.h"
#include "remote_control/unix/InputControlLCI_unix.h"
#include "support/FakeOsService.h"

#include <string>
#include <vector>

namespace application::testing {

class RecordingInputControl : public ::service::remote_control::InputControlLCI_unix {
public:
  std::uint32_t setSupressedInputChannels(::service::remote_control::InputChannelIdentifier channels) override
  {
    suppressed.push_back(channels);
    return 0;
  }
  // The number of receivers of the mouse and keyboard signals.
  unsigned listeners() const { return mMouseEvent.GetNumberConnectedSlots() + mKeyboardEvent.GetNumberConnectedSlots(); }
  std::vector<unsigned> suppressed;
};

class DeviceOs : public FakeOsService {
public:
  bool wallpaper = true;
  bool effects = false;
  // "wallpaper off", "wallpaper on", "effects off", "effects on".
  std::vector<std::string> calls;
  mutable int inputDesktopQuestions = 0;

  void disableWallpaper() override { record("wallpaper off", wallpaper, false); }
  void enableWallpaper() override { record("wallpaper on", wallpaper, true); }
  bool isWallpaperEnabled() const override { return wallpaper; }
  void disableEffects() override { record("effects off", effects, false); }
  void enableEffects() override { record("effects on", effects, true); }
  bool areEffectsEnabled() const override { return effects; }
  unsigned inputDesktopOfCurrentSession() override
  {
    ++inputDesktopQuestions;
    return FakeOsService::inputDesktopOfCurrentSession();
  }

private:
  void record(const char* what, bool& flag, bool value)
  {
    calls.push_back(what);
    flag = value;
  }
};

// The device policy object switching through `input` (null: no input
// control, as after the service layer's release).
class DevicesOnRecordingInput : public dm::ComputerIODevicesImpl {
public:
  ::service::remote_control::InputControlLCI* input = nullptr;

protected:
  ::service::remote_control::InputControlLCI* inputControl() const override { return input; }
};

}  // namespace application::testing
