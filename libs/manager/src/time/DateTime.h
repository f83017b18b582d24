#pragma once
// hx::time::DateTime: a calendar instant as seconds since 1970-01-01 00:00:00
// UTC and milliseconds (0-999 in the values the program makes), with the ISO
// 8601 text forms the message codecs carry between processes and to the
// server. A plain value: no shared state, any thread.
//
// Text forms, for 2014-03-05 07:04:09.123 UTC one hour east of UTC:
//   ToISO8601(true)       2014-03-05T07:04:09Z
//   ToISO8601(false)      2014-03-05T08:04:09+01:00
//   ToISO8601_w_MS(true)  2014-03-05T07:04:09:123Z   (a colon before the milliseconds)
// Local forms add gettimezoneoffset(), the offset of the run's start, not the
// offset in force at the written date.
#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <string>

namespace hx::time {

class DateTime {
public:
  DateTime() = default;
  DateTime(std::int64_t seconds, std::uint32_t milliseconds) : mSeconds(seconds), mMilliseconds(milliseconds) {}

  std::int64_t seconds() const { return mSeconds; }
  std::uint32_t milliseconds() const { return mMilliseconds; }

  // The wall clock now (see setWallClock in time/Clock.h).
  static DateTime Current();
  // Milliseconds since 1970 split into seconds and 0-999 milliseconds; a
  // negative value keeps its instant (-1500 gives {-2, 500}).
  static DateTime FromPosixValueMs(long ms);
  // Reads "year-month-dayThh:mm[:ss[.fraction][:mmm]]" followed by "Z",
  // "+hh:mm", "-hh:mm" or nothing (UTC). ok tells whether it could; on failure
  // the result is {0, 0}. With report set, a failure or a missing zone is
  // logged as a warning.
  static DateTime FromISO8601(const std::string& text, bool& ok, bool report);

  std::string ToISO8601(bool utc) const;
  std::string ToISO8601_w_MS(bool utc) const;
  // The same text written over `out`, whose room is kept: a caller writing
  // many (a chat's postings) reuses one string instead of making each.
  void writeISO8601_w_MS(bool utc, std::string& out) const;
  // year-mm-ddThh:mm:ss of UTC (utc) or of local time (seconds + offset).
  std::string getISO8601_time(bool utc) const;
  // "Z" for utc or a zero offset, else "+hh:mm" / "-hh:mm".
  std::string getISO8601_timezone(bool utc) const;
  // ":" and the milliseconds as three digits.
  std::string getISO8601_milliseconds() const;
  // year-mm-dd of the same fields as getISO8601_time.
  std::string ToSimpleDateString(bool utc) const;
  // The broken-down time with gmtime_r (utc) or localtime_r (the zone rules
  // in force now); all zero when the instant lies outside the calendar.
  void ToTMStruct(std::tm& out, bool utc) const;

private:
  std::int64_t mSeconds = 0;
  std::uint32_t mMilliseconds = 0;
};

// Equal when their milliseconds since 1970 are equal.
bool operator==(const DateTime& a, const DateTime& b);
// Writes ToISO8601(true).
std::ostream& operator<<(std::ostream& os, const DateTime& value);

}  // namespace hx::time
