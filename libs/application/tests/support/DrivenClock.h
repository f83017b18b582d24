#pragma once
// The wall clock under DateTime::Current and the process clock, moved by
// the test: installed for the object's life, read by every thread of the
// program.
#include "time/Clock.h"

#include <atomic>
#include <cstdint>

namespace application::testing {

struct DrivenClock {
  // Atomic: the program's other threads read the clock while the test moves
  // it, and a plain read-modify-write there could undo the test's step.
  static inline std::atomic<std::int64_t> nowQs{1700000000LL * 1000000};
  static inline std::atomic<std::int64_t> stepQs{0};
  static std::int64_t read()
  {
    const std::int64_t step = stepQs.load();
    return nowQs.fetch_add(step) + step;
  }
  DrivenClock() : previous(hx::time::setWallClock(&DrivenClock::read)) {}
  ~DrivenClock()
  {
    stepQs = 0;
    hx::time::setWallClock(previous);
  }
  // Moves the clock on in steps below a second, which the process clock
  // follows.
  static void advanceMs(std::int64_t ms)
  {
    for (; ms > 0; ms -= 500) {
      nowQs.fetch_add((ms < 500 ? ms : 500) * 1000);
      hx::time::time_qs();
    }
  }
  hx::time::WallClock previous;
};

}  // namespace application::testing
