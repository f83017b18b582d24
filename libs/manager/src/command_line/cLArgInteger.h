#pragma once
// hx::cLArgInteger: an integer argument, kind word "int". Words may be
// decimal, hexadecimal ("0x1F", "$ff"), octal ("o17") or binary ("b'101"),
// with an optional range that a value must lie in.
#include "command_line/commandLineArgument.h"

namespace hx {

class cLArgInteger : public commandLineArgument {
public:
  bool hasRange = false;
  std::int64_t maxValue = 0;
  std::int64_t minValue = 0;

  // No default, no range.
  cLArgInteger();
  // A default, no range.
  explicit cLArgInteger(std::int64_t defaultValue);
  // A default and the range [lower, upper]; equal bounds give no range.
  cLArgInteger(std::int64_t defaultValue, std::int64_t upper, std::int64_t lower);

  commandLineArgument* getCopy(commandLineArgument* target) const override;
  // Reads the number; a word that reads as 0 without being made of zeros, a
  // number too large for 64 bits, and a value outside the range are refused.
  // Characters after the digits of a non-zero number are ignored ("12abc").
  bool parseArgument(const char* word, int position) override;
  int getType() const override;
  // The value in signed decimal.
  const std::string& toStr() const override;

  // True for a null text or one made only of "0" characters (also "").
  static bool checkForZero(const char* digits);

protected:
  // The integer rules without the refusal text; the enumeration words its own.
  enum class Reading { Accepted, NotANumber, OutOfRange };
  Reading readNumber(const char* word);
};

}  // namespace hx
