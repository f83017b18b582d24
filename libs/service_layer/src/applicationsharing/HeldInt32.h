#pragma once
// service::heldToInt32: a 64-bit result stored in a 32-bit field of the
// shared-screen bookkeeping as the nearest value the field can hold, instead
// of wrapping around to a value of the other sign. Any thread.
#include <algorithm>
#include <cstdint>
#include <limits>

namespace service {

inline std::int32_t heldToInt32(std::int64_t value)
{
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace service
