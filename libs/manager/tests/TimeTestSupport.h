#pragma once
// Test helpers for code on the process clock: a wall clock the test drives
// and a TZ set for one test.
#include "time/Clock.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace hx::time::testing {

// Installs a wall clock that moves only when the test says so. By default
// the switch is absorbed by the clock's jump handling before the constructor
// returns, so time_qs() then advances exactly as the test advances this
// clock, and reads above 0 (0 is the first reading of a fresh process and
// means "not started" to a StopWatch). AsFirstReading leaves the clock
// unread, for a fresh process whose first reading the test wants to see.
class FakeWallClock {
public:
  enum class Switch { Absorbed, AsFirstReading };

  explicit FakeWallClock(std::int64_t startQs = 1'394'003'049'123'456, Switch how = Switch::Absorbed)
  {
    now().store(startQs);
    mPrevious = setWallClock(&read);
    if (how == Switch::AsFirstReading) return;
    time_qs();
    advance(1);
    time_qs();
  }
  ~FakeWallClock()
  {
    setWallClock(mPrevious);
  }
  FakeWallClock(const FakeWallClock&) = delete;
  FakeWallClock& operator=(const FakeWallClock&) = delete;

  void advance(std::int64_t qs) { now().fetch_add(qs); }
  void set(std::int64_t qs) { now().store(qs); }

private:
  static std::atomic<std::int64_t>& now()
  {
    static std::atomic<std::int64_t> value{0};
    return value;
  }
  static std::int64_t read() { return now().load(); }

  WallClock mPrevious = nullptr;
};

// Sets TZ (a POSIX zone text such as "CET-1") for the life of the object and
// lets the cached offset follow it; the old TZ comes back afterwards.
class ScopedTimeZone {
public:
  explicit ScopedTimeZone(const char* tz)
  {
    if (const char* old = std::getenv("TZ")) mOld = old;
    apply(tz);
  }
  ~ScopedTimeZone() { apply(mOld ? mOld->c_str() : nullptr); }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
  static void apply(const char* tz)
  {
    if (tz)
      setenv("TZ", tz, 1);
    else
      unsetenv("TZ");
    tzset();
    resetTimeZoneOffset();
  }

  std::optional<std::string> mOld;
};

}  // namespace hx::time::testing
