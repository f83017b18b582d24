#include "threading/WindowsSessionInfo.h"

#include <ostream>

namespace hx::threading {

std::ostream& operator<<(std::ostream& os, const WindowsSessionInfo& info)
{
  return os << "SessionId: " << info.mSessionId << ", connectState: " << info.mConnectState
            << ", userName: " << info.mUserName << ", domain: " << info.mDomain
            << ", winStationName: " << info.mWinStationName;
}

}  // namespace hx::threading
