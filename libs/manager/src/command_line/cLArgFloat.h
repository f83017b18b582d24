#pragma once
// hx::cLArgFloat: a floating-point argument, kind word "float". Words are read
// and values printed with "." as the decimal point, whatever the process's
// locale, so that option files mean the same on every machine.
#include "command_line/commandLineArgument.h"

namespace hx {

class cLArgFloat : public commandLineArgument {
public:
  bool hasRange = false;
  float maxValue = 0.0f;
  float minValue = 0.0f;

  // A default (none when it is -1.0) and the range [lower, upper]; equal
  // bounds give no range.
  cLArgFloat(float defaultValue, float upper, float lower);
  // The range [lower, upper], always; no default.
  cLArgFloat(float upper, float lower);

  commandLineArgument* getCopy(commandLineArgument* target) const override;
  // Reads the number as the standard conversion does (blanks, sign, decimal
  // and hexadecimal forms, infinity, not-a-number). A word that reads as 0
  // without being made of "+", "-", "." and "0", and a value outside the
  // range, are refused; not-a-number passes the range.
  bool parseArgument(const char* word, int position) override;
  int getType() const override;
  // The value with six decimals ("%f").
  const std::string& toStr() const override;

  // True for a null text or one made only of "+", "-", "." and "0".
  static bool checkForZero(const char* digits);
};

}  // namespace hx
