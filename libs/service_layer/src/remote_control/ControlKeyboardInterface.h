#pragma once
// service::remote_control::ControlKeyboardInterface: the receiver of the
// keyboard actions that the key translation makes. The remote-screen widget
// implements it and forwards each action to its viewer endpoint while remote
// key control is on. Called on the Qt main thread, synchronously from inside
// the translation's operations.
#include "remote_control/KeyboardAction.h"

namespace service::remote_control {

class ControlKeyboardInterface {
public:
  virtual ~ControlKeyboardInterface() = default;
  virtual void onKeyEvent(const KeyboardAction& action) = 0;
};

}  // namespace service::remote_control
