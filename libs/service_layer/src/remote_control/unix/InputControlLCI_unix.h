#pragma once
// service::remote_control::InputControlLCI_unix: the local input control of
// this platform. It injects, blocks and queries nothing (the queries answer
// neutral values); its one active part is the F12 hot key: once
// installEventHandlerForHotKey and registerHotKey have both been called on
// the main thread, every press of F12 alone (NumLock and CapsLock do not
// count) fires mHotKeyEvent(false). The key is grabbed on the X display of
// the Qt application, and its presses are taken from Qt's native event
// stream; under another Qt platform, or without an application, both calls
// do nothing. Nothing in the program calls them, so F12 stays silent.
#include "remote_control/InputControlLCI.h"

#include <memory>

namespace service::remote_control {

class InputControlLCI_unix : public InputControlLCI {
public:
  InputControlLCI_unix();
  // Removes the event filter and the key grab, and disconnects from every
  // signal, before the base goes.
  ~InputControlLCI_unix() override;

  void serviceNeeded() override {}
  void serviceNotNeeded() override {}
  void injectKeyboard(const KeyboardAction&, const SmartPtr<sl::RPC_Server>&) override {}
  void flushKeyboardState() override {}
  void injectMouse(const MouseAction&) override {}
  void flushMouseState() override {}
  // Blocks nothing; 0.
  std::uint32_t setSupressedInputChannels(InputChannelIdentifier) override { return 0; }
  InputChannelIdentifier getSupressedInputChannels() const override { return 0; }
  // (0, 0) and false.
  void getMousePos(hx::Point& position, bool& valid) const override;
  MOUSE_SHAPE_NAME getMouseShape() const override { return NR_ARROW; }
  MODIFIERS getMouseModifiers() const override { return rfbNone; }

  // The same as InputControlLCI::getSingleton.
  static InputControlLCI* getSingleton_unix();

  // Installs the filter that turns F12 presses into mHotKeyEvent(false).
  void installEventHandlerForHotKey();
  // Grabs F12 on the root window (alone, with NumLock, CapsLock, both).
  void registerHotKey();

private:
  class HotKeyFilter;
  std::unique_ptr<HotKeyFilter> mFilter;
  unsigned int mGrabbedKey = 0;
};

}  // namespace service::remote_control
