#include "domainmodel/values/DateTime.h"

#include "presentation/Message.h"

#include <cstdio>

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

}  // namespace

void DateTime::serialize(sl::Message& message) const
{
  // Every posting of a chat and its key write one; the text is too long for
  // a string without the heap, so one string of the thread carries them all.
  static thread_local std::string text;
  writeISO8601_w_MS(true, text);
  message.WriteString(text);
}

void DateTime::deserialize(sl::Message& message)
{
  std::string text;
  message.ReadString(text);
  *this = fromReadText(text);
}

DateTime DateTime::fromReadText(const std::string& text)
{
  bool ok = false;
  return DateTime(hx::time::DateTime::FromISO8601(text, ok, false));
}

DateTime DateTime::Current() { return DateTime(hx::time::DateTime::Current()); }

DateTime DateTime::fromISO8601(const std::string& text)
{
  bool ok = false;
  DateTime read(hx::time::DateTime::FromISO8601(text, ok, false));
  // Milliseconds of 1000 or more read from the text move into the seconds.
  read.setTotalMs(read.totalMs());
  return read;
}

std::string DateTime::toISO8601_w_MS() const { return ToISO8601_w_MS(true); }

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
