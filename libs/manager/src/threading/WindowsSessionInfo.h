#pragma once
// hx::threading::WindowsSessionInfo: one log-on session of a session list.
// No list of this platform produces any; the type keeps the interface whole.
#include <iosfwd>
#include <string>

namespace hx::threading {

struct WindowsSessionInfo {
  unsigned long mSessionId = 0;
  short mConnectState = 0;
  std::string mUserName;
  std::string mDomain;
  std::string mWinStationName;
};

// "SessionId: <id>, connectState: <state>, userName: <user>, domain:
// <domain>, winStationName: <station>".
std::ostream& operator<<(std::ostream& os, const WindowsSessionInfo& info);

}  // namespace hx::threading
