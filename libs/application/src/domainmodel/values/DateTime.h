#pragma once
// application::dm::DateTime: a point in time with millisecond resolution as
// domain objects keep it (creation times, chat postings, the next update
// check), with the texts in which it travels (UTC with milliseconds), is
// shown and logged (local time) and goes into file names.
//
// The empty time is 0 seconds and 0 milliseconds. Arithmetic keeps the
// milliseconds at 0 to 999, also before 1970. An unreadable text gives the
// empty time and reports nothing. Local display texts use the offset from
// UTC in force at the shown moment (so a host running across a change of
// daylight-saving time shows later times correctly). A plain value without a
// lock, used on the thread of its holder.
#include "time/DateTime.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class DateTime : public hx::time::DateTime {
public:
  DateTime() = default;
  DateTime(std::int64_t seconds, std::uint32_t milliseconds) : hx::time::DateTime(seconds, milliseconds) {}
  DateTime(const hx::time::DateTime& other) : hx::time::DateTime(other) {}

  // Writes toISO8601_w_MS() as one string.
  virtual void serialize(sl::Message& message) const;
  // Reads one string; a text that does not read gives the empty time.
  virtual void deserialize(sl::Message& message);
  // What deserialize makes of the string it reads.
  static DateTime fromReadText(const std::string& text);

  static DateTime Current();
  // The time of an ISO 8601 text (also without milliseconds, with fractional
  // seconds or a "+hh:mm"/"-hh:mm" zone), milliseconds normalised to 0-999;
  // the empty time for a text that does not read.
  static DateTime fromISO8601(const std::string& text);
  // "2014-03-07T09:05:07:042Z": a colon before the milliseconds.
  std::string toISO8601_w_MS() const;

  // seconds × 1000 + milliseconds.
  // Inline: the chat records order their postings by it.
  std::int64_t totalMs() const
  {
    // Wraps instead of overflowing for seconds no calendar reaches.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(seconds()) * 1000u + milliseconds());
  }
  bool operator==(const DateTime& other) const { return totalMs() == other.totalMs(); }
  bool operator!=(const DateTime& other) const { return totalMs() != other.totalMs(); }
  bool operator<(const DateTime& other) const { return totalMs() < other.totalMs(); }
  bool operator>(const DateTime& other) const { return totalMs() > other.totalMs(); }
  bool operator<=(const DateTime& other) const { return totalMs() <= other.totalMs(); }
  // This object's seconds minus the other's; milliseconds take no part.
  std::int64_t differenceInSeconds(const DateTime& other) const;
  // Move the time by n milliseconds (either sign); return this object.
  DateTime& addMs(long n);
  DateTime& substractMs(long n);
  bool empty() const { return totalMs() == 0; }

  // Hour and minute of the system's local breakdown of the instant.
  int h() const;
  int m() const;

  // "9:05:07", "9:05", "2014-03-07T09:05:07", "090507": local time unless
  // `utc` is set; milliseconds are dropped.
  std::string ToSimpleTimeString_wSec(bool utc) const;
  std::string ToSimpleTimeString(bool utc) const;
  std::string toSessionLogFormat(bool utc) const;
  std::string toCompactTimeFormat(bool utc) const;

  // Hours (at least two digits), minutes and seconds: 3725 gives "01:02:05".
  static std::string formatElapsedSeconds(unsigned int seconds);

private:
  void setTotalMs(std::int64_t total);
  // The calendar fields shown for this instant: UTC, or local time at the
  // offset in force at the instant.
  std::tm shownFields(bool utc) const;
};

}  // namespace application::dm
