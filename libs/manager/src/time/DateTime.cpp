#include "time/DateTime.h"

#include "log/FullLog.h"
#include "time/CivilCalendar.h"
#include "time/Clock.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <ostream>
#include <string_view>

namespace hx::time {
namespace {

// Reads numbers and separators the way sscanf reads "%d", "%f" and a literal
// character, but without the locale; a number too large for its type fails
// the whole text (overflowed()) instead of reading as garbage.
class Scanner {
public:
  explicit Scanner(std::string_view text) : mText(text) {}

  bool overflowed() const { return mOverflowed; }

  bool literal(char c)
  {
    if (mText.empty() || mText.front() != c) return false;
    mText.remove_prefix(1);
    return true;
  }

  bool integer(int& out)
  {
    std::string_view s = skipSpace(mText);
    const bool negative = !s.empty() && s.front() == '-';
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s.front()))) return false;
    long long value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (negative) value = -value;
    if (ec == std::errc::result_out_of_range || value < INT_MIN || value > INT_MAX) mOverflowed = true;
    if (ec != std::errc() || mOverflowed) return false;
    out = static_cast<int>(value);
    mText.remove_prefix(static_cast<size_t>(end - mText.data()));
    return true;
  }

  // A decimal number with optional fraction and exponent, as "%f" reads it.
  bool number(float& out)
  {
    std::string_view s = skipSpace(mText);
    const bool negative = !s.empty() && s.front() == '-';
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s.front())) || s.front() == '.')) return false;
    float value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) mOverflowed = true;
    if (ec != std::errc() || !std::isfinite(value)) return false;
    out = negative ? -value : value;
    mText.remove_prefix(static_cast<size_t>(end - mText.data()));
    return true;
  }

private:
  static std::string_view skipSpace(std::string_view s)
  {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    return s;
  }

  std::string_view mText;
  bool mOverflowed = false;
};

constexpr size_t kLongestPart = 31;

// The text as it may appear in a log line: short, without control characters.
std::string shown(const std::string& text)
{
  std::string out = text.substr(0, 64);
  for (char& c : out)
    if (std::iscntrl(static_cast<unsigned char>(c))) c = '?';
  return out;
}

// The first and last second of the years 1 to 9999, where the calendar
// arithmetic here is used instead of the C library's (whose zone handling
// and locks cost more than the rest of a stored record's read or write).
constexpr std::int64_t kFirstArithmeticSecond = -62135596800;
constexpr std::int64_t kLastArithmeticSecond = 253402300799;

// The date and clock fields of an instant, as gmtime_r gives them, for the
// seconds of the years 1 to 9999.
void arithmeticUtcFields(std::int64_t seconds, std::tm& out)
{
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const CivilDate date = civilFromDays(days);
  out.tm_year = static_cast<int>(date.year - 1900);
  out.tm_mon = static_cast<int>(date.month - 1);
  out.tm_mday = static_cast<int>(date.day);
  out.tm_hour = static_cast<int>(rest / 3600);
  out.tm_min = static_cast<int>(rest % 3600 / 60);
  out.tm_sec = static_cast<int>(rest % 60);
}

enum class Parse { Ok, OkWithoutZone, Failed };

Parse parseISO8601(const std::string& text, std::int64_t& seconds, std::uint32_t& milliseconds)
{
  const std::string_view all(text);
  const size_t t = all.find('T');
  const std::string_view datePart = all.substr(0, t);
  std::string_view timePart = t == std::string_view::npos ? std::string_view() : all.substr(t + 1);
  timePart = timePart.substr(0, timePart.find('\n'));
  if (datePart.size() > kLongestPart || timePart.size() > kLongestPart) return Parse::Failed;

  int year = 0, month = 0, day = 0;
  Scanner date(datePart);
  if (!(date.integer(year) && date.literal('-') && date.integer(month) && date.literal('-') && date.integer(day)))
    return Parse::Failed;

  size_t marker = timePart.find('+');
  if (marker == std::string_view::npos) marker = timePart.find('-');
  if (marker == std::string_view::npos) marker = timePart.find('Z');
  const std::string_view clockPart = timePart.substr(0, marker);

  int hours = 0, minutes = 0, ms = 0;
  float secs = 0;
  Scanner clock(clockPart);
  if (!(clock.integer(hours) && clock.literal(':') && clock.integer(minutes))) return Parse::Failed;
  if (clock.literal(':') && clock.number(secs)) {
    if (!(clock.literal(':') && clock.integer(ms))) ms = 0;
  } else {
    secs = 0;
  }
  if (clock.overflowed() || ms < 0) return Parse::Failed;
  if (!(secs > -2147483648.0f && secs < 2147483648.0f)) return Parse::Failed;

  long long zoneSeconds = 0;
  if (marker != std::string_view::npos && timePart[marker] != 'Z') {
    int zoneHours = 0, zoneMinutes = 0;
    Scanner zone(timePart.substr(marker + 1));
    if (!(zone.integer(zoneHours) && zone.literal(':') && zone.integer(zoneMinutes))) return Parse::Failed;
    zoneSeconds = static_cast<long long>(zoneHours) * 3600 + static_cast<long long>(zoneMinutes) * 60;
    if (timePart[marker] == '-') zoneSeconds = -zoneSeconds;
  }

  const int wholeSecs = static_cast<int>(secs);
  if (year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hours >= 0 &&
      hours <= 23 && minutes >= 0 && minutes <= 59 && wholeSecs >= 0 && wholeSecs <= 59) {
    const std::int64_t base = daysFromCivil(year, static_cast<unsigned>(month), day) * 86400 +
                              static_cast<std::int64_t>(hours) * 3600 + minutes * 60 + wholeSecs;
    seconds = base - zoneSeconds;
    milliseconds = static_cast<std::uint32_t>(ms);
    return marker == std::string_view::npos ? Parse::OkWithoutZone : Parse::Ok;
  }

  const long long tmYear = static_cast<long long>(year) - 1900;
  const long long tmMonth = static_cast<long long>(month) - 1;
  if (tmYear < INT_MIN || tmMonth < INT_MIN) return Parse::Failed;
  std::tm fields{};
  fields.tm_year = static_cast<int>(tmYear);
  fields.tm_mon = static_cast<int>(tmMonth);
  fields.tm_mday = day;
  fields.tm_hour = hours;
  fields.tm_min = minutes;
  fields.tm_sec = static_cast<int>(secs);
  errno = 0;
  const std::time_t base = timegm(&fields);
  if (base == static_cast<std::time_t>(-1) && errno == EOVERFLOW) return Parse::Failed;
  if (__builtin_sub_overflow(static_cast<std::int64_t>(base), zoneSeconds, &seconds)) return Parse::Failed;
  milliseconds = static_cast<std::uint32_t>(ms);
  return marker == std::string_view::npos ? Parse::OkWithoutZone : Parse::Ok;
}

// The calendar fields of an instant read as UTC; false (fields zero) when the
// instant lies outside what the calendar functions can break down.
bool utcFields(std::int64_t seconds, std::tm& out)
{
  out = std::tm{};
  const std::time_t t = static_cast<std::time_t>(seconds);
  if (gmtime_r(&t, &out)) return true;
  out = std::tm{};
  return false;
}

std::tm fieldsFor(std::int64_t seconds, bool utc)
{
  std::tm fields{};
  std::int64_t shifted = seconds;
  if (utc || !__builtin_add_overflow(seconds, static_cast<std::int64_t>(gettimezoneoffset()), &shifted)) {
    if (shifted >= kFirstArithmeticSecond && shifted <= kLastArithmeticSecond)
      arithmeticUtcFields(shifted, fields);
    else
      utcFields(shifted, fields);
  }
  return fields;
}

// The digits of `value`, at least `width` of them with zeros in front, as
// printf's "%0<width>" writes a number (a minus counts to the width).
void appendPadded(std::string& out, long long value, int width)
{
  char digits[24];
  const char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const char* first = digits;
  if (*first == '-') {
    out.push_back('-');
    ++first;
    --width;
  }
  for (long n = end - first; n < width; ++n) out.push_back('0');
  out.append(first, end);
}

// year-mm-dd, the year as it comes.
void appendDate(std::string& out, const std::tm& f)
{
  appendPadded(out, static_cast<long long>(f.tm_year) + 1900, 1);
  out.push_back('-');
  appendPadded(out, f.tm_mon + 1, 2);
  out.push_back('-');
  appendPadded(out, f.tm_mday, 2);
}

// Thh:mm:ss
void appendTime(std::string& out, const std::tm& f)
{
  out.push_back('T');
  appendPadded(out, f.tm_hour, 2);
  out.push_back(':');
  appendPadded(out, f.tm_min, 2);
  out.push_back(':');
  appendPadded(out, f.tm_sec, 2);
}

// Z, or the offset of the run as +hh:mm or -hh:mm.
void appendZone(std::string& out, bool utc)
{
  const long offset = utc ? 0 : gettimezoneoffset();
  if (offset == 0) {
    out.push_back('Z');
    return;
  }
  const long magnitude = offset < 0 ? -offset : offset;
  out.push_back(offset > 0 ? '+' : '-');
  appendPadded(out, magnitude / 3600, 2);
  out.push_back(':');
  appendPadded(out, magnitude % 3600 / 60, 2);
}

// :mmm
void appendMilliseconds(std::string& out, std::uint32_t milliseconds)
{
  out.push_back(':');
  appendPadded(out, milliseconds, 3);
}

void putTwoDigits(char* at, int value)
{
  at[0] = static_cast<char>('0' + value / 10);
  at[1] = static_cast<char>('0' + value % 10);
}

// The ISO 8601 text of the seconds, with the milliseconds when given. Years
// of four digits and milliseconds below 1000 (what the program writes) are
// put into their fixed places at once.
std::string isoText(std::int64_t seconds, const std::uint32_t* milliseconds, bool utc)
{
  const std::tm f = fieldsFor(seconds, utc);
  const int year = f.tm_year + 1900;
  if (year >= 1000 && year <= 9999 && (!milliseconds || *milliseconds < 1000)) {
    char fixed[] = "0000-00-00T00:00:00:000";
    putTwoDigits(fixed, year / 100);
    putTwoDigits(fixed + 2, year % 100);
    putTwoDigits(fixed + 5, f.tm_mon + 1);
    putTwoDigits(fixed + 8, f.tm_mday);
    putTwoDigits(fixed + 11, f.tm_hour);
    putTwoDigits(fixed + 14, f.tm_min);
    putTwoDigits(fixed + 17, f.tm_sec);
    std::size_t length = 19;
    if (milliseconds) {
      fixed[20] = static_cast<char>('0' + *milliseconds / 100);
      putTwoDigits(fixed + 21, static_cast<int>(*milliseconds % 100));
      length = 23;
    }
    std::string out;
    out.reserve(32);
    out.append(fixed, length);
    appendZone(out, utc);
    return out;
  }
  std::string out;
  out.reserve(32);
  appendDate(out, f);
  appendTime(out, f);
  if (milliseconds) appendMilliseconds(out, *milliseconds);
  appendZone(out, utc);
  return out;
}

std::string formatDate(const std::tm& f)
{
  std::string out;
  appendDate(out, f);
  return out;
}

}  // namespace

DateTime DateTime::Current()
{
  const std::int64_t us = wallClockQs();
  std::int64_t s = us / 1'000'000;
  std::int64_t rest = us % 1'000'000;
  if (rest < 0) {
    --s;
    rest += 1'000'000;
  }
  return DateTime(s, static_cast<std::uint32_t>(rest / 1000));
}

DateTime DateTime::FromPosixValueMs(long ms)
{
  long s = ms / 1000;
  long rest = ms % 1000;
  if (rest < 0) {
    --s;
    rest += 1000;
  }
  return DateTime(s, static_cast<std::uint32_t>(rest));
}

DateTime DateTime::FromISO8601(const std::string& text, bool& ok, bool report)
{
  std::int64_t seconds = 0;
  std::uint32_t milliseconds = 0;
  const Parse result = parseISO8601(text, seconds, milliseconds);
  ok = result != Parse::Failed;
  if (report && result == Parse::Failed) {
    HX_LOG(LogWarning) << "FromISO8601: not a date-time: '" << shown(text) << "'";
  } else if (report && result == Parse::OkWithoutZone) {
    HX_LOG(LogWarning) << "FromISO8601: no time zone in '" << shown(text) << "', read as UTC";
  }
  return ok ? DateTime(seconds, milliseconds) : DateTime();
}

// Written digit by digit into one string: these texts go into every stored
// record and message, and printf's format parsing cost more than the rest.
std::string DateTime::getISO8601_time(bool utc) const
{
  const std::tm f = fieldsFor(mSeconds, utc);
  std::string out;
  appendDate(out, f);
  appendTime(out, f);
  return out;
}

std::string DateTime::getISO8601_timezone(bool utc) const
{
  std::string out;
  appendZone(out, utc);
  return out;
}

std::string DateTime::getISO8601_milliseconds() const
{
  std::string out;
  appendMilliseconds(out, mMilliseconds);
  return out;
}

std::string DateTime::ToISO8601(bool utc) const { return isoText(mSeconds, nullptr, utc); }

std::string DateTime::ToISO8601_w_MS(bool utc) const { return isoText(mSeconds, &mMilliseconds, utc); }

std::string DateTime::ToSimpleDateString(bool utc) const { return formatDate(fieldsFor(mSeconds, utc)); }

void DateTime::ToTMStruct(std::tm& out, bool utc) const
{
  out = std::tm{};
  const std::time_t t = static_cast<std::time_t>(mSeconds);
  if (!(utc ? gmtime_r(&t, &out) : localtime_r(&t, &out))) out = std::tm{};
}

bool operator==(const DateTime& a, const DateTime& b)
{
  // In 128 bits: seconds x 1000 may not fit 64.
  return static_cast<__int128>(a.seconds()) * 1000 + a.milliseconds() ==
         static_cast<__int128>(b.seconds()) * 1000 + b.milliseconds();
}

std::ostream& operator<<(std::ostream& os, const DateTime& value) { return os << value.ToISO8601(true); }

}  // namespace hx::time
