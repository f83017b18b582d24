#include "command_line/cLArgString.h"

namespace hx {

cLArgString::cLArgString() { helpText = "string"; }

cLArgString::cLArgString(const char* defaultText)
{
  helpText = "string";
  if (defaultText) {
    text = defaultText;
    hasValue = true;
  }
}

commandLineArgument* cLArgString::getCopy(commandLineArgument* target) const
{
  if (!target) return new cLArgString(*this);
  *static_cast<cLArgString*>(target) = *this;
  return target;
}

bool cLArgString::parseArgument(const char* word, int pos)
{
  position = pos;
  text = word ? word : "";
  if (!text.empty() && text.back() == '"') text.pop_back();
  if (!text.empty() && text.front() == '"') text.erase(0, 1);
  return true;
}

int cLArgString::getType() const { return 3; }

const std::string& cLArgString::toStr() const
{
  display = '"' + text + '"';
  return display;
}

}  // namespace hx
