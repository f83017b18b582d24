#include "remote_control/KeyboardAction.h"

#include <ostream>

namespace service::remote_control {

std::ostream& operator<<(std::ostream& os, const KeyboardAction& action)
{
  os << (action.mPressed ? "pressed" : "released") << ' ' << (action.mSynthetic ? "synthetic" : "local")
     << ", x11: " << static_cast<X11>(action.mX11) << ", unicode: 0x" << std::hex << action.mUnicode;
  return os << std::dec;
}

}  // namespace service::remote_control
