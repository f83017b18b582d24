#include "command_line/cLArgFile.h"

namespace hx {

cLArgFile::cLArgFile(int accessCode) : access(accessCode) { helpText = "file"; }

commandLineArgument* cLArgFile::getCopy(commandLineArgument* target) const
{
  if (!target) return new cLArgFile(*this);
  *static_cast<cLArgFile*>(target) = *this;
  return target;
}

}  // namespace hx
