#pragma once
// hx::cLArgString: a text argument, kind word "string". Every word is taken;
// one enclosing pair of double quotes is removed.
#include "command_line/commandLineArgument.h"

namespace hx {

class cLArgString : public commandLineArgument {
public:
  // No default.
  cLArgString();
  // With the default text (a null text means no default).
  explicit cLArgString(const char* defaultText);

  commandLineArgument* getCopy(commandLineArgument* target) const override;
  // `text` becomes the word without one trailing, then one leading double
  // quote. Always true.
  bool parseArgument(const char* word, int position) override;
  int getType() const override;
  // `text` in double quotes.
  const std::string& toStr() const override;
};

}  // namespace hx
