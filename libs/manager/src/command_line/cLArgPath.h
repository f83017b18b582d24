#pragma once
// hx::cLArgPath: a folder argument, kind word "path": a text as
// hx::cLArgString takes it, ending with "/" unless it is empty or already ends
// with "/" or a backslash.
#include "command_line/cLArgString.h"

namespace hx {

class cLArgPath : public cLArgString {
public:
  cLArgPath();
  explicit cLArgPath(const char* defaultText);

  commandLineArgument* getCopy(commandLineArgument* target) const override;
  bool parseArgument(const char* word, int position) override;
};

}  // namespace hx
