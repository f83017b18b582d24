#pragma once
// application::dm::PostSessionBehaviorPolicy: what is done to the presenting
// user's log-on session when his support session ends, as the inquiry
// stores it ("cShowingUserEndPolicy"). Any other stored value does nothing.
#include <cstdint>

namespace application::dm {

enum PostSessionBehaviorPolicy : std::int32_t {
  NothingAfterSession = 0,
  LockAfterSession = 1,
  LogOffAfterSession = 2,
};

}  // namespace application::dm
