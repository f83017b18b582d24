#include "remote_control/MotionThrottle.h"

#include "time/Clock.h"

namespace service::remote_control {

bool MotionThrottle::pass(MODIFIERS modifiers, const hx::Point& pos, std::int32_t wheel)
{
  // The period restarts from the first reading, the check uses the second.
  const std::uint64_t startedMs = hx::time::time_ms();
  const std::uint64_t nowMs = hx::time::time_ms();
  const bool sameModifiers = modifiers == mLastSent.mModifiers;
  if (nowMs < mNextMotionMs && sameModifiers && wheel == 0) return false;
  if (pos == mLastSent.mPos && sameModifiers && wheel == 0) return false;
  mNextMotionMs = startedMs + cPeriodMs;
  mLastSent = MouseAction(modifiers, pos, wheel);
  return true;
}

}  // namespace service::remote_control
