#include "command_line/cLArgInteger.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace hx {

cLArgInteger::cLArgInteger() { helpText = "int"; }

cLArgInteger::cLArgInteger(std::int64_t defaultValue) : commandLineArgument(defaultValue) { helpText = "int"; }

cLArgInteger::cLArgInteger(std::int64_t defaultValue, std::int64_t upper, std::int64_t lower)
    : commandLineArgument(defaultValue), hasRange(upper != lower), maxValue(upper), minValue(lower)
{
  helpText = "int";
}

commandLineArgument* cLArgInteger::getCopy(commandLineArgument* target) const
{
  if (!target) return new cLArgInteger(*this);
  *static_cast<cLArgInteger*>(target) = *this;
  return target;
}

bool cLArgInteger::checkForZero(const char* digits)
{
  if (!digits) return true;
  for (; *digits; ++digits)
    if (*digits != '0') return false;
  return true;
}

cLArgInteger::Reading cLArgInteger::readNumber(const char* word)
{
  if (!word) return Reading::NotANumber;
  int base = 10;
  const char* digits = word;
  if (word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    base = 16;
    digits += 2;
  } else if (word[0] == '$') {
    base = 16;
    digits += 1;
  } else if (word[0] == 'o' || word[0] == 'O') {
    base = 8;
    digits += 1;
  } else if ((word[0] == 'b' || word[0] == 'B') && word[1] == '\'') {
    base = 2;
    digits += 2;
  }
  errno = 0;
  const unsigned long long number = std::strtoull(digits, nullptr, base);
  // A number beyond 64 bits would otherwise read as -1.
  if (errno == ERANGE) return Reading::NotANumber;
  intValue = static_cast<std::int64_t>(number);
  if (number == 0 && !checkForZero(digits)) return Reading::NotANumber;
  if (hasRange && (intValue < minValue || intValue > maxValue)) return Reading::OutOfRange;
  return Reading::Accepted;
}

bool cLArgInteger::parseArgument(const char* word, int pos)
{
  position = pos;
  switch (readNumber(word)) {
  case Reading::Accepted:
    return true;
  case Reading::NotANumber:
    errorText = "can't understand the argument " + quoted(word) + ", it should be an 32 bit integer";
    return false;
  case Reading::OutOfRange:
    errorText = "the argument " + quoted(word) + " is out of range";
    return false;
  }
  return false;
}

int cLArgInteger::getType() const { return 1; }

const std::string& cLArgInteger::toStr() const
{
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%" PRId64, intValue);
  display = buffer;
  return display;
}

}  // namespace hx
