#include "command_line/cLArgFloat.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace hx {
namespace {

// The "C" locale for the conversions, made once; never freed, as the process
// may convert until its very end.
locale_t classicLocale()
{
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

cLArgFloat::cLArgFloat(float defaultValue, float upper, float lower)
    : hasRange(upper != lower), maxValue(upper), minValue(lower)
{
  helpText = "float";
  if (defaultValue != -1.0f) {
    floatValue = defaultValue;
    hasValue = true;
  }
}

cLArgFloat::cLArgFloat(float upper, float lower) : hasRange(true), maxValue(upper), minValue(lower)
{
  helpText = "float";
}

commandLineArgument* cLArgFloat::getCopy(commandLineArgument* target) const
{
  if (!target) return new cLArgFloat(*this);
  *static_cast<cLArgFloat*>(target) = *this;
  return target;
}

bool cLArgFloat::checkForZero(const char* digits)
{
  if (!digits) return true;
  for (; *digits; ++digits)
    if (!std::strchr("+-.0", *digits)) return false;
  return true;
}

bool cLArgFloat::parseArgument(const char* word, int pos)
{
  position = pos;
  floatValue = 0.0f;
  if (word) floatValue = static_cast<float>(strtod_l(word, nullptr, classicLocale()));
  // Not-a-number compares unequal to 0 and so counts as a number.
  if (floatValue == 0.0f && !checkForZero(word)) {
    errorText = "can't understand the argument " + quoted(word) + ", it should be an floating point value";
    return false;
  }
  if (hasRange && (floatValue < minValue || floatValue > maxValue)) {
    errorText = "the argument " + quoted(word) + " is out of range";
    return false;
  }
  return true;
}

int cLArgFloat::getType() const { return 2; }

const std::string& cLArgFloat::toStr() const
{
  char buffer[512];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(floatValue),
                                    std::chars_format::fixed, 6);
  display.assign(buffer, result.ptr);
  return display;
}

}  // namespace hx
