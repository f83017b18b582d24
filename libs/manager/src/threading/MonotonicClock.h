#pragma once
// The clock of thread waits, deadlines and timing periods: milliseconds and
// microseconds since its first reading in the process, never decreasing.
// It reads the steady clock, not hx::time::time_qs(): that one follows the
// wall clock a test installs, and a test clock that stands still would keep
// every wait from reaching its deadline; the deadlines also have to be
// points of the steady clock for the condition variables that wait on them.
#include <chrono>
#include <cstdint>

namespace hx::threading::detail {

std::chrono::steady_clock::time_point clockOrigin();
std::uint64_t clockQs();
std::uint64_t clockMs();
// The absolute time at which clockMs() reaches `ms`.
inline std::chrono::steady_clock::time_point clockPointOfMs(std::uint64_t ms)
{
  return clockOrigin() + std::chrono::milliseconds(ms);
}

}  // namespace hx::threading::detail
