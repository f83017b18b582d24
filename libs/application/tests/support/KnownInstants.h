#pragma once
// The instants the date, chat and archive tests write and read back, in
// seconds since the epoch.
#include <cstdint>

namespace application::testing {

// 2014-03-07T09:05:07 UTC.
inline constexpr std::int64_t k20140307T090507 = 1394183107;

}  // namespace application::testing
