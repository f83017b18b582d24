#include "desktopsharing_views/OnControlKeyboard.h"

#include <utility>

namespace app_elements::window {

OnControlKeyboard::OnControlKeyboard(Handler handler) : mHandler(std::move(handler)) {}

OnControlKeyboard::~OnControlKeyboard() = default;

void OnControlKeyboard::onKeyEvent(const service::remote_control::KeyboardAction& action)
{
  if (mHandler) mHandler(action);
}

}  // namespace app_elements::window
