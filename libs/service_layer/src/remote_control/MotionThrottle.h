#pragma once
// service::remote_control::MotionThrottle: thins out pointer motion sent to
// a peer. A request passes when its modifiers differ from the last passed
// one, when it carries a wheel step, or when it moves the pointer to
// another position at least cPeriodMs after the last passed request; a
// passing request restarts the period. A dropped motion is not sent later.
// Times are hx::time::time_ms.
//
// Threads: no lock; one caller at a time.
#include "remote_control/MouseAction.h"

#include <cstdint>

namespace service::remote_control {

class MotionThrottle {
public:
  static constexpr std::uint64_t cPeriodMs = 30;

  // True when a request with these values is to be sent; it is then
  // remembered as the last sent one. The first request passes unless it
  // equals the default action (position (0, 0), no modifiers, no wheel).
  bool pass(MODIFIERS modifiers, const hx::Point& pos, std::int32_t wheel);

  const MouseAction& lastSent() const { return mLastSent; }
  std::uint64_t nextMotionMs() const { return mNextMotionMs; }

private:
  MouseAction mLastSent;
  std::uint64_t mNextMotionMs = 0;
};

}  // namespace service::remote_control
