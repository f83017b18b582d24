#include "command_line/cLArgPath.h"

namespace hx {

cLArgPath::cLArgPath() { helpText = "path"; }

cLArgPath::cLArgPath(const char* defaultText) : cLArgString(defaultText) { helpText = "path"; }

commandLineArgument* cLArgPath::getCopy(commandLineArgument* target) const
{
  if (!target) return new cLArgPath(*this);
  *static_cast<cLArgPath*>(target) = *this;
  return target;
}

bool cLArgPath::parseArgument(const char* word, int pos)
{
  cLArgString::parseArgument(word, pos);
  if (!text.empty() && text.back() != '/' && text.back() != '\\') text.push_back('/');
  return true;
}

}  // namespace hx
