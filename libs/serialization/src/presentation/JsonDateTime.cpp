#include "presentation/JsonDateTime.h"

#include "time/Clock.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>

namespace sl {
namespace {

// Numbers of more digits than this cannot be read: no field needs them, and
// the sums below stay far from overflowing.
constexpr int kMaxDigits = 9;
// How far the reader looks for the separator after a number.
constexpr std::size_t kMaxSkip = 30;

std::time_t localSeconds(std::tm fields)
{
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

std::tm localFields(std::time_t seconds)
{
  std::tm out{};
  if (!localtime_r(&seconds, &out)) out = std::tm{};
  return out;
}

void appendNumber(std::string& out, long value, bool twoDigits)
{
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  if (twoDigits && value >= 0 && value < 10) out.push_back('0');
  out.append(digits, result.ptr);
}

class Scanner {
public:
  explicit Scanner(const std::string& text) : mText(text) {}

  // An optionally signed decimal after blanks; 0, and nothing consumed but
  // the blanks, when there is none.
  int number()
  {
    skipBlanks();
    std::size_t at = mAt;
    bool negative = false;
    if (at < mText.size() && (mText[at] == '+' || mText[at] == '-')) negative = mText[at++] == '-';
    const std::size_t digitsStart = at;
    long value = 0;
    while (at < mText.size() && mText[at] >= '0' && mText[at] <= '9' && at - digitsStart < kMaxDigits)
      value = value * 10 + (mText[at++] - '0');
    const bool tooLong = at < mText.size() && mText[at] >= '0' && mText[at] <= '9';
    if (at == digitsStart || tooLong) return 0;
    mAt = at;
    return static_cast<int>(negative ? -value : value);
  }
  // Skips up to and including the next `mark`, looking at most kMaxSkip
  // characters ahead.
  void skipPast(char mark)
  {
    for (std::size_t n = 0; n < kMaxSkip && mAt < mText.size(); ++n)
      if (mText[mAt++] == mark) return;
  }
  // The next character that is not blank, or 0 at the end.
  char nonBlank()
  {
    skipBlanks();
    return mAt < mText.size() ? mText[mAt++] : '\0';
  }

private:
  void skipBlanks()
  {
    while (mAt < mText.size() && (mText[mAt] == ' ' || (mText[mAt] >= '\t' && mText[mAt] <= '\r'))) ++mAt;
  }

  const std::string& mText;
  std::size_t mAt = 0;
};

}  // namespace

std::string JsonDateTime::format(const std::tm& value)
{
  std::time_t seconds = localSeconds(value);
  if (seconds < 0) seconds = 0;
  const std::tm t = localFields(seconds);
  std::string out;
  appendNumber(out, static_cast<long>(t.tm_year) + 1900, false);
  out.push_back('-');
  appendNumber(out, t.tm_mon + 1, true);
  out.push_back('-');
  appendNumber(out, t.tm_mday, true);
  out.push_back('T');
  appendNumber(out, t.tm_hour, true);
  out.push_back(':');
  appendNumber(out, t.tm_min, true);
  out.push_back(':');
  appendNumber(out, t.tm_sec, true);
  const long offset = hx::time::gettimezoneoffset();
  if (offset == 0) {
    out.push_back('Z');
  } else {
    out.push_back(offset > 0 ? '+' : '-');
    const long magnitude = std::labs(offset);
    appendNumber(out, magnitude / 3600, true);
    out.push_back(':');
    appendNumber(out, magnitude % 3600 / 60, true);
  }
  return out;
}

std::tm JsonDateTime::parse(const std::string& text)
{
  Scanner in(text);
  std::tm fields{};
  fields.tm_year = in.number() - 1900;
  in.skipPast('-');
  fields.tm_mon = in.number() - 1;
  in.skipPast('-');
  fields.tm_mday = in.number();
  in.skipPast('T');
  fields.tm_hour = in.number();
  in.skipPast(':');
  fields.tm_min = in.number();
  in.skipPast(':');
  fields.tm_sec = in.number();
  const char mark = in.nonBlank();
  std::int64_t zoneOffset = 0;
  if (mark != '\0') {
    const std::int64_t hours = in.number();
    in.skipPast(':');
    const std::int64_t minutes = in.number();
    zoneOffset = hours * 3600 + minutes * 60;
    if (mark == '-') zoneOffset = -zoneOffset;
  }
  std::int64_t seconds = localSeconds(fields);
  seconds += hx::time::gettimezoneoffset();
  seconds -= zoneOffset;
  if (seconds < 0) seconds = 0;
  return localFields(static_cast<std::time_t>(seconds));
}

}  // namespace sl
