#pragma once
// Puts the process under a time zone for the life of the object (a POSIX TZ
// text, so no zone database is needed) and restores the previous one.
#include "time/Clock.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace application::testing {

// Central European time with its daylight-saving rule: the clocks go from
// 02:00 to 03:00 on 2014-03-30 (01:00 UTC).
inline constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

class TimeZone {
public:
  explicit TimeZone(const char* tz)
  {
    if (const char* previous = std::getenv("TZ")) mPrevious = previous;
    apply(tz);
  }
  ~TimeZone()
  {
    if (mPrevious) {
      apply(mPrevious->c_str());
    } else {
      unsetenv("TZ");
      tzset();
      hx::time::resetTimeZoneOffset();
    }
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

private:
  static void apply(const char* tz)
  {
    setenv("TZ", tz, 1);
    tzset();
    hx::time::resetTimeZoneOffset();
  }
  std::optional<std::string> mPrevious;
};

}  // namespace application::testing
