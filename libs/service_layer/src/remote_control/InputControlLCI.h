#pragma once
// service::remote_control::InputControlLCI: the process-wide local input
// control, through which the program reaches the computer's own keyboard,
// mouse and cursor: injecting actions, blocking local input channels,
// reporting the local pointer, and signalling local input and the F12 hot
// key. One object at most, made by the first getSingleton while the service
// layer is initialised and deleted at the layer's release phase
// LAYER_RELEASE_BEGINS; getSingleton answers null before and after.
//
// The platform variant (unix/InputControlLCI_unix.h) injects, blocks and
// queries nothing. getSingleton may be called from any thread; the object is
// deleted outside the creation lock. Listeners connect to the public
// signals directly; the signal machinery drops them when either side goes.
#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "graphic/Point.h"
#include "manager/Manager.h"
#include "remote_control/KeyboardAction.h"
#include "remote_control/MouseAction.h"
#include "remote_control/RemoteControlEnums.h"

#include <atomic>
#include <cstdint>

namespace sl {
class RPC_Server;
}

namespace service::remote_control {

// A set of local input channels; the program passes 3 (keyboard and mouse)
// and 0 (none).
using InputChannelIdentifier = std::uint32_t;

class InputControlLCI : public hx::delegate::CallBack {
public:
  ~InputControlLCI() override;

  virtual void serviceNeeded() = 0;
  virtual void serviceNotNeeded() = 0;
  virtual void injectKeyboard(const KeyboardAction& action, const SmartPtr<sl::RPC_Server>& requester) = 0;
  virtual void flushKeyboardState() = 0;
  virtual void injectMouse(const MouseAction& action) = 0;
  virtual void flushMouseState() = 0;
  virtual std::uint32_t setSupressedInputChannels(InputChannelIdentifier channels) = 0;
  virtual InputChannelIdentifier getSupressedInputChannels() const = 0;
  virtual void getMousePos(hx::Point& position, bool& valid) const = 0;
  virtual MOUSE_SHAPE_NAME getMouseShape() const = 0;
  virtual MODIFIERS getMouseModifiers() const = 0;

  // The object, made (and connected once to the service layer's lifetime
  // signal) when there is none and the service layer is initialised; null
  // otherwise.
  static InputControlLCI* getSingleton();
  // This platform's variant, new. Only getSingleton calls it.
  static InputControlLCI* create();
  // Live objects: 1 while the singleton lives, else 0.
  static std::int32_t getNumberInstances() { return mInstances.load(); }

  // The receiver of the service layer's lifetime signal: at
  // LAYER_RELEASE_BEGINS it logs a shut-down timing point, forgets the
  // singleton and deletes it; any other phase is ignored.
  void onShutdown(LAYER_LIFETIME phase);

  hx::delegate::signal1<const KeyboardAction&> mKeyboardEvent;
  hx::delegate::signal1<const KeyboardAction&> mSystemKeyEvent;
  hx::delegate::signal1<const MouseAction&> mMouseEvent;
  // Fired with false when the hot key is pressed.
  hx::delegate::signal1<bool> mHotKeyEvent;

protected:
  InputControlLCI();

private:
  static std::atomic<std::int32_t> mInstances;
};

}  // namespace service::remote_control
