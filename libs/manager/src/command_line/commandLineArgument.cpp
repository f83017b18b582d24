#include "command_line/commandLineArgument.h"

namespace hx {

commandLineArgument::commandLineArgument() = default;

commandLineArgument::commandLineArgument(const char* defaultText) : text(defaultText ? defaultText : ""), hasValue(true) {}

commandLineArgument::commandLineArgument(float defaultValue) : floatValue(defaultValue), hasValue(true) {}

commandLineArgument::commandLineArgument(std::int64_t defaultValue) : intValue(defaultValue), hasValue(true) {}

commandLineArgument::~commandLineArgument() = default;

commandLineArgument* commandLineArgument::getCopy(commandLineArgument* target) const
{
  if (!target) return new commandLineArgument(*this);
  *target = *this;
  return target;
}

bool commandLineArgument::parseArgument(const char* word, int pos)
{
  position = pos;
  errorText = "can't understand the argument " + quoted(word);
  return false;
}

std::string& commandLineArgument::getErrorText() { return errorText; }

void commandLineArgument::setHelpText(const char* newText) { helpText = newText ? newText : ""; }

std::string& commandLineArgument::getHelpText() { return helpText; }

int commandLineArgument::getPosition() const { return position; }

int commandLineArgument::getType() const { return 0; }

const std::string& commandLineArgument::toStr() const
{
  display = "?";
  return display;
}

std::string commandLineArgument::quoted(const char* word) { return '"' + std::string(word ? word : "") + '"'; }

}  // namespace hx
