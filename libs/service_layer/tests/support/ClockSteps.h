#pragma once
// Moves a test's wall clock on by whole seconds, one second a reading: the
// process clock drops larger steps as a clock being set.
#include "TimeTestSupport.h"
#include "time/Clock.h"

namespace service::testing {

inline void passSeconds(hx::time::testing::FakeWallClock& clock, int seconds)
{
  for (int i = 0; i < seconds; ++i) {
    clock.advance(1'000'000);
    hx::time::time_qs();
  }
}

}  // namespace service::testing
