#include "domainmodel/values/DateTime.h"

#include "presentation/Message.h"
#include "time/CivilCalendar.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace application::dm {
namespace {

// Floor division: the remainder stays 0 to 999 also before 1970.
void split(std::int64_t total, std::int64_t& seconds, std::uint32_t& milliseconds)
{
  seconds = total / 1000;
  std::int64_t rest = total % 1000;
  if (rest < 0) {
    --seconds;
    rest += 1000;
  }
  milliseconds = static_cast<std::uint32_t>(rest);
}

// The number of the `count` decimal digits at `p`, or -1 when one is none.
int digitsAt(const char* p, int count)
{
  int value = 0;
  for (int i = 0; i < count; ++i) {
    const unsigned digit = static_cast<unsigned char>(p[i]) - static_cast<unsigned>('0');
    if (digit > 9) return -1;
    value = value * 10 + static_cast<int>(digit);
  }
  return value;
}

// Exactly the form toISO8601_w_MS writes ("2014-03-07T09:05:07:042Z", years
// 1 to 9999), which every stored posting and chat key carries, read without
// the general reader's scanning; the same instant the general reader gives.
// False for any other text, which is then left to the general reader.
bool readWrittenForm(const std::string& text, std::int64_t& seconds, std::uint32_t& milliseconds)
{
  // "dddd-dd-ddTdd:dd:dd:dddZ"; the digits are checked as they are read.
  if (text.size() != 24) return false;
  const char* const p = text.data();
  if (p[4] != '-' || p[7] != '-' || p[10] != 'T' || p[13] != ':' || p[16] != ':' || p[19] != ':' || p[23] != 'Z')
    return false;
  const int year = digitsAt(p, 4), month = digitsAt(p + 5, 2), day = digitsAt(p + 8, 2);
  const int hours = digitsAt(p + 11, 2), minutes = digitsAt(p + 14, 2), secs = digitsAt(p + 17, 2);
  const int ms = digitsAt(p + 20, 3);
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hours < 0 || hours > 23 || minutes < 0 ||
      minutes > 59 || secs < 0 || secs > 59 || ms < 0)
    return false;
  seconds = hx::time::daysFromCivil(year, static_cast<unsigned>(month), day) * 86400 +
            static_cast<std::int64_t>(hours) * 3600 + minutes * 60 + secs;
  milliseconds = static_cast<std::uint32_t>(ms);
  return true;
}

void putDigits(char* at, std::int64_t value, int count)
{
  for (int i = count - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
}

void writeDate(std::int64_t days, char* text);

// The written form of an instant of the years 1000 to 9999 (four digits)
// with milliseconds 0 to 999, by calendar arithmetic (the inverse of
// daysFromCivil); false for any other, which the foundation's writer then
// writes. Every posting and chat key is written with one or two of these.
bool writeWrittenForm(std::int64_t seconds, std::uint32_t milliseconds, std::string& out)
{
  constexpr std::int64_t kFirstSecond = -30610224000;  // 1000-01-01T00:00:00
  constexpr std::int64_t kLastSecond = 253402300799;   // 9999-12-31T23:59:59
  if (seconds < kFirstSecond || seconds > kLastSecond || milliseconds > 999) return false;
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  char text[] = "0000-00-00T00:00:00:000Z";
  // The postings of a chat mostly fall on one day: the thread keeps the
  // date text of the day it wrote last.
  struct DayText {
    std::int64_t days = INT64_MIN;
    char text[10] = {};
  };
  static thread_local DayText last;
  if (days != last.days) {
    writeDate(days, last.text);
    last.days = days;
  }
  std::memcpy(text, last.text, sizeof last.text);
  putDigits(text + 11, rest / 3600, 2);
  putDigits(text + 14, rest % 3600 / 60, 2);
  putDigits(text + 17, rest % 60, 2);
  putDigits(text + 20, milliseconds, 3);
  out.assign(text, sizeof text - 1);
  return true;
}

// "YYYY-MM-DD" of a day of the years 1000 to 9999 counted from 1970-01-01,
// by calendar arithmetic (the inverse of daysFromCivil).
void writeDate(std::int64_t days, char* text)
{
  const hx::time::CivilDate date = hx::time::civilFromDays(days);
  putDigits(text, date.year, 4);
  text[4] = '-';
  putDigits(text + 5, date.month, 2);
  text[7] = '-';
  putDigits(text + 8, date.day, 2);
}

}  // namespace

void DateTime::serialize(sl::Message& message) const { message.WriteString(toISO8601_w_MS()); }

void DateTime::deserialize(sl::Message& message)
{
  std::string text;
  message.ReadString(text);
  std::int64_t seconds = 0;
  std::uint32_t milliseconds = 0;
  if (readWrittenForm(text, seconds, milliseconds)) {
    static_cast<hx::time::DateTime&>(*this) = hx::time::DateTime(seconds, milliseconds);
    return;
  }
  bool ok = false;
  static_cast<hx::time::DateTime&>(*this) = hx::time::DateTime::FromISO8601(text, ok, false);
}

DateTime DateTime::Current() { return DateTime(hx::time::DateTime::Current()); }

DateTime DateTime::fromISO8601(const std::string& text)
{
  std::int64_t seconds = 0;
  std::uint32_t milliseconds = 0;
  if (readWrittenForm(text, seconds, milliseconds)) return DateTime(seconds, milliseconds);
  bool ok = false;
  DateTime read(hx::time::DateTime::FromISO8601(text, ok, false));
  // Milliseconds of 1000 or more read from the text move into the seconds.
  read.setTotalMs(read.totalMs());
  return read;
}

std::string DateTime::toISO8601_w_MS() const
{
  std::string text;
  if (writeWrittenForm(seconds(), milliseconds(), text)) return text;
  return ToISO8601_w_MS(true);
}

void DateTime::setTotalMs(std::int64_t total)
{
  std::int64_t s = 0;
  std::uint32_t ms = 0;
  split(total, s, ms);
  static_cast<hx::time::DateTime&>(*this) = hx::time::DateTime(s, ms);
}

std::int64_t DateTime::differenceInSeconds(const DateTime& other) const
{
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(seconds()) - static_cast<std::uint64_t>(other.seconds()));
}

DateTime& DateTime::addMs(long n)
{
  setTotalMs(static_cast<std::int64_t>(static_cast<std::uint64_t>(totalMs()) + static_cast<std::uint64_t>(n)));
  return *this;
}

DateTime& DateTime::substractMs(long n)
{
  setTotalMs(static_cast<std::int64_t>(static_cast<std::uint64_t>(totalMs()) - static_cast<std::uint64_t>(n)));
  return *this;
}

int DateTime::h() const
{
  std::tm fields{};
  ToTMStruct(fields, false);
  return fields.tm_hour;
}

int DateTime::m() const
{
  std::tm fields{};
  ToTMStruct(fields, false);
  return fields.tm_min;
}

std::tm DateTime::shownFields(bool utc) const
{
  std::tm fields{};
  const std::time_t t = static_cast<std::time_t>(seconds());
  std::int64_t shown = seconds();
  if (!utc) {
    // The offset of this very instant, daylight saving included.
    std::tm local{};
    if (!localtime_r(&t, &local)) return std::tm{};
    shown += local.tm_gmtoff;
  }
  const std::time_t s = static_cast<std::time_t>(shown);
  if (!gmtime_r(&s, &fields)) return std::tm{};
  return fields;
}

std::string DateTime::ToSimpleTimeString_wSec(bool utc) const
{
  const std::tm f = shownFields(utc);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d", f.tm_hour, f.tm_min, f.tm_sec);
  return buf;
}

std::string DateTime::ToSimpleTimeString(bool utc) const
{
  const std::tm f = shownFields(utc);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d", f.tm_hour, f.tm_min);
  return buf;
}

std::string DateTime::toSessionLogFormat(bool utc) const
{
  const std::tm f = shownFields(utc);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d", static_cast<long long>(f.tm_year) + 1900,
                f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
  return buf;
}

std::string DateTime::toCompactTimeFormat(bool utc) const
{
  const std::tm f = shownFields(utc);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d", f.tm_hour, f.tm_min, f.tm_sec);
  return buf;
}

std::string DateTime::formatElapsedSeconds(unsigned int seconds)
{
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", seconds / 3600, seconds % 3600 / 60, seconds % 60);
  return buf;
}

}  // namespace application::dm
