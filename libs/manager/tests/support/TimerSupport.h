#pragma once
// Helpers of the timer tests: a layer timer whose ticks the test drives, and
// timer callbacks from lambdas.
#include "time/LayerTimer.h"

#include <functional>
#include <string>
#include <utility>

namespace hx::testsupport {

// A layer timer without a thread of its own: serveTick() runs one tick on
// the calling thread, which counts as the timer thread. Constructed first in
// a test, it is the singleton that periodic and time-out timers use.
class DrivenLayerTimer : public time::LayerTimer {
public:
  explicit DrivenLayerTimer(unsigned tickMs = 16) : LayerTimer(tickMs, Ticking::ByCaller) {}
  using LayerTimer::serveTick;
  void ticks(unsigned n)
  {
    for (unsigned i = 0; i < n; ++i) serveTick();
  }
};

// Ends the layer timer that an earlier test of this process made on first
// use and left behind, so that the driven timer made next becomes the
// singleton: otherwise the code under test sets its timers on that running
// one and the test's ticks reach none of them. True when no singleton is
// left.
inline bool releaseDynamicLayerTimer()
{
  if (time::LayerTimer::IsDynamicSingleton()) time::LayerTimer::ReleaseSingleton();
  return time::LayerTimer::GetSingletonPtr() == nullptr;
}

// A callback that runs a std::function kept by the test.
struct Hook {
  std::function<void(const std::uint64_t&)> fn;
  static void call(void* context, const std::uint64_t& tickTime) { static_cast<Hook*>(context)->fn(tickTime); }
  unsigned on(time::LayerTimer& timer, int periodTicks, const std::string& name = "hook",
              time::LayerTimer::QUEUE_POSITION position = time::LayerTimer::QUEUE_NORMAL, unsigned key = 0,
              const threading::Lockable* lock = nullptr)
  {
    return timer.SetTimer(position, key, &Hook::call, this, periodTicks, lock, name);
  }
};

}  // namespace hx::testsupport
