#pragma once
// sl::LifeCycleCfg: the two life-cycle values a subscriber passes on with a
// subscription, in ms. A plain value.
#include <cstdint>

namespace sl {

struct LifeCycleCfg {
  // Delay before a relay without end consumers gives its home up.
  std::uint32_t mShutDownDelayAfterClientDisconnectMs = 0;
  // Pause before a failed subscription is tried again.
  std::uint32_t mReTryConnectDelay = 0;
};

}  // namespace sl
