#include "threading/MonotonicClock.h"

namespace hx::threading::detail {

std::chrono::steady_clock::time_point clockOrigin()
{
  static const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
  return origin;
}

std::uint64_t clockQs()
{
  const auto origin = clockOrigin();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - origin).count());
}

std::uint64_t clockMs() { return clockQs() / 1000; }

}  // namespace hx::threading::detail
