#include "startup/PasswordOptions.h"

#include "ProductEnums.h"

#include <cstring>

namespace application::controller {

namespace {

bool isSeparator(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || std::strchr(",;()", c) != nullptr;
}

// The parser reads these as blanks at the start of a word.
bool isWordStartSeparator(char c)
{
  return c == '+' || c == '|' || c == '=';
}

bool isPasswordOption(const std::string& word)
{
  for (const char* name : {norvale::cAccessPassword, norvale::cSettingsDialogPassword})
    if (word == std::string("--") + name) return true;
  return false;
}

}  // namespace

std::string leaveOutPasswordValues(const std::string& commandLine)
{
  std::string kept;
  kept.reserve(commandLine.size());
  bool dropping = false;
  std::size_t at = 0;
  while (at < commandLine.size()) {
    const std::size_t gapStart = at;
    while (at < commandLine.size() && (isSeparator(commandLine[at]) || isWordStartSeparator(commandLine[at]))) ++at;
    const std::size_t wordStart = at;
    bool quoted = false;
    while (at < commandLine.size() && (quoted || !isSeparator(commandLine[at]))) {
      if (commandLine[at] == '"') quoted = !quoted;
      ++at;
    }
    const std::string word = commandLine.substr(wordStart, at - wordStart);
    if (!word.empty() && word[0] == '-') dropping = false;
    if (dropping && !word.empty()) continue;  // the value and the gap before it go
    kept.append(commandLine, gapStart, at - gapStart);
    if (isPasswordOption(word)) dropping = true;
  }
  return kept;
}

}  // namespace application::controller
