#include "time/DateTime.h"

#include "log/FullLog.h"
#include "time/Clock.h"
#include "time/ISO8601Text.h"

#include <cctype>
#include <ostream>

namespace hx::time {
namespace {

// The text as it may appear in a log line: short, without control characters.
std::string shown(const std::string& text)
{
  std::string out = text.substr(0, 64);
  for (char& c : out)
    if (std::iscntrl(static_cast<unsigned char>(c))) c = '?';
  return out;
}

// Written digit by digit into one string: these texts go into every stored
// record and message, and printf's format parsing cost more than the rest.
// The instants of four-digit years (all the program makes) take the quick
// writer.
std::string isoText(std::int64_t seconds, const std::uint32_t* milliseconds, bool utc)
{
  std::string out;
  if (!iso8601::writeWrittenForm(seconds, milliseconds, utc, out))
    out = iso8601::writeGeneral(seconds, milliseconds, utc);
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
  // The written form names its zone and always reads, so the report flag
  // has nothing to report for it.
  if (iso8601::readWrittenForm(text, seconds, milliseconds)) {
    ok = true;
    return DateTime(seconds, milliseconds);
  }
  const iso8601::Reading result = iso8601::readGeneral(text, seconds, milliseconds);
  ok = result != iso8601::Reading::Failed;
  if (report && result == iso8601::Reading::Failed) {
    HX_LOG(LogWarning) << "FromISO8601: not a date-time: '" << shown(text) << "'";
  } else if (report && result == iso8601::Reading::OkWithoutZone) {
    HX_LOG(LogWarning) << "FromISO8601: no time zone in '" << shown(text) << "', read as UTC";
  }
  return ok ? DateTime(seconds, milliseconds) : DateTime();
}

std::string DateTime::getISO8601_time(bool utc) const
{
  const std::tm f = iso8601::shownFields(mSeconds, utc);
  std::string out;
  iso8601::appendDate(out, f);
  iso8601::appendClock(out, f);
  return out;
}

std::string DateTime::getISO8601_timezone(bool utc) const
{
  std::string out;
  iso8601::appendZone(out, utc);
  return out;
}

std::string DateTime::getISO8601_milliseconds() const
{
  std::string out;
  iso8601::appendMilliseconds(out, mMilliseconds);
  return out;
}

std::string DateTime::ToISO8601(bool utc) const { return isoText(mSeconds, nullptr, utc); }

std::string DateTime::ToISO8601_w_MS(bool utc) const { return isoText(mSeconds, &mMilliseconds, utc); }

void DateTime::writeISO8601_w_MS(bool utc, std::string& out) const
{
  if (!iso8601::writeWrittenForm(mSeconds, &mMilliseconds, utc, out))
    out = iso8601::writeGeneral(mSeconds, &mMilliseconds, utc);
}

std::string DateTime::ToSimpleDateString(bool utc) const
{
  std::string out;
  iso8601::appendDate(out, iso8601::shownFields(mSeconds, utc));
  return out;
}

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
