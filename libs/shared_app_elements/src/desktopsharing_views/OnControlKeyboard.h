#pragma once
// app_elements::window::OnControlKeyboard: the receiver of the keyboard
// actions that the key translator makes from the remote-screen widget's key
// events; it hands each action to the function it was given (the widget's
// own handler), directly, on the calling thread. An empty function drops
// the actions.
#include "remote_control/ControlKeyboardInterface.h"

#include <boost/function.hpp>

namespace app_elements::window {

class OnControlKeyboard : public service::remote_control::ControlKeyboardInterface {
public:
  using Handler = boost::function<void(const service::remote_control::KeyboardAction&)>;

  explicit OnControlKeyboard(Handler handler);
  ~OnControlKeyboard() override;

  void onKeyEvent(const service::remote_control::KeyboardAction& action) override;

private:
  Handler mHandler;
};

}  // namespace app_elements::window
