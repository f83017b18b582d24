#pragma once
// The clock of thread waits, deadlines and timing periods: milliseconds and
// microseconds since its first reading in the process, never decreasing.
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
