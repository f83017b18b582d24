#pragma once
// The process clock and the small calendar helpers of the foundation.
//
// time_qs() is the clock of every time-out, period, wait and statistic: the
// microseconds since its first reading, taken from the wall clock but never
// decreasing. A wall-clock step backwards, or forwards by more than one second
// between two readings (the clock was set, the computer slept), is dropped:
// that reading returns the previous value and counting goes on from there at
// the wall clock's rate. Any thread may call it; the calls of all threads
// together never return a smaller value than an earlier one.
//
// ("qs" in names stands for microseconds.)
#include <cstdint>
#include <ctime>
#include <iosfwd>

namespace hx::time {

// Microseconds since the first call (which returns 0); never decreases.
std::uint64_t time_qs();
// time_qs() / 1000.
std::uint64_t time_ms();

// The local offset from UTC in seconds, east positive, as it is at the first
// call; later calls return the same value, so a change of daylight saving time
// during the run is not followed. Safe to call from any thread.
long gettimezoneoffset();
// Forgets the offset, so that the next gettimezoneoffset() computes it again
// under the TZ then in force (after setenv("TZ") and tzset()).
void resetTimeZoneOffset();

// True when seconds, minutes, hours, day of month (1-31), month, day of week
// and day of year hold values a calendar can have; negative fields are
// invalid, a leap second (60) too. Year and daylight flag are not checked.
bool IsValidTimeValue(const std::tm& value);

// The wall clock, in whole seconds, when the program was loaded.
const std::time_t& getProcessStartTime();

// Writes year-month-dayThour:minute:second without leading zeros, then
// "(Daylight)", "(No Daylight)" or "(Dayligt n.A.)" after the daylight flag.
std::ostream& operator<<(std::ostream& os, const std::tm& value);

// The wall clock under time_qs() and DateTime::Current(): microseconds since
// 1970 UTC. Tests install their own to drive the clock; nullptr puts the
// system clock back. The switch itself reads as a jump and is dropped.
using WallClock = std::int64_t (*)();
WallClock setWallClock(WallClock clock);
// A reading of the installed wall clock.
std::int64_t wallClockQs();

}  // namespace hx::time
