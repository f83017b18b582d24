#include "command_line/OptionQueries.h"

#include "command_line/cLArgString.h"
#include "command_line/commandLineInterface.h"
#include "io/unix/ModuleSource.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace hx {

// Lets a query hold the parser's lock while it reads the occurrence it found,
// so that a parse on another thread cannot pull it away.
struct OptionQueryAccess {
  static const threading::Lockable& lock(const commandLineInterface& parser) { return parser; }
};

namespace {

enum class Kind { Plain, Text, Integer };

void registerIfUnknown(commandLineInterface& parser, const std::string& name, Kind kind)
{
  if (parser.hasArgument(name)) return;
  switch (kind) {
  case Kind::Plain:
    parser.addArgument(name, name.c_str(), CL_KEEP_LAST);
    break;
  case Kind::Text:
    parser.addArgument(name, name.c_str(), CL_KEEP_LAST, cLArgString(""));
    break;
  case Kind::Integer:
    parser.addArgument(name, name.c_str(), CL_KEEP_LAST, cLArgInteger(-1));
    break;
  }
}

const commandLineArgument* firstValue(const CL_CLUSTER* occurrence)
{
  return occurrence && !occurrence->values.empty() ? occurrence->values.front().get() : nullptr;
}

commandLineInterface* processWide() { return commandLineInterface::globalInstancePtr(nullptr, nullptr, 0, nullptr); }

std::string orEmpty(const char* text) { return text ? text : ""; }

// The parts of the text between separators, empty ones included.
std::vector<std::string> splitKeepingEmpty(const std::string& text, char separator)
{
  std::vector<std::string> parts;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = text.find(separator, begin);
    parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (end == std::string::npos) return parts;
    begin = end + 1;
  }
}

enum class Occurrence { First, Last };

// The text of the first value of the first or the last occurrence.
std::string optionString(commandLineInterface& parser, const std::string& name, const std::string& defaultValue,
                         Occurrence which)
{
  std::lock_guard<const threading::Lockable> guard(OptionQueryAccess::lock(parser));
  registerIfUnknown(parser, name, Kind::Text);
  const CL_CLUSTER* found = parser.getArgumentList(name, 0);
  if (which == Occurrence::Last) {
    for (int n = 1; const CL_CLUSTER* later = parser.getArgumentList(name, n); ++n) found = later;
  }
  const commandLineArgument* value = firstValue(found);
  return value ? value->text : defaultValue;
}

std::string optionString(const std::string& name, const std::string& defaultValue, Occurrence which)
{
  commandLineInterface* parser = processWide();
  return parser ? optionString(*parser, name, defaultValue, which) : defaultValue;
}

}  // namespace

bool hasOption(commandLineInterface& parser, const std::string& name)
{
  std::lock_guard<const threading::Lockable> guard(OptionQueryAccess::lock(parser));
  registerIfUnknown(parser, name, Kind::Plain);
  return parser.getArgumentList(name, 0) != nullptr;
}

bool hasOption(const std::string& name)
{
  commandLineInterface* parser = processWide();
  return parser && hasOption(*parser, name);
}

bool hasOptionString(commandLineInterface& parser, const std::string& name)
{
  std::lock_guard<const threading::Lockable> guard(OptionQueryAccess::lock(parser));
  registerIfUnknown(parser, name, Kind::Text);
  return parser.getArgumentList(name, 0) != nullptr;
}

bool hasOptionString(const std::string& name)
{
  commandLineInterface* parser = processWide();
  return parser && hasOptionString(*parser, name);
}

std::int64_t getOptionInt(commandLineInterface& parser, const std::string& name, std::int64_t defaultValue)
{
  std::lock_guard<const threading::Lockable> guard(OptionQueryAccess::lock(parser));
  registerIfUnknown(parser, name, Kind::Integer);
  const commandLineArgument* value = firstValue(parser.getArgumentList(name, 0));
  return value ? value->intValue : defaultValue;
}

std::int64_t getOptionInt(const std::string& name, std::int64_t defaultValue)
{
  commandLineInterface* parser = processWide();
  return parser ? getOptionInt(*parser, name, defaultValue) : defaultValue;
}

std::string getFirstOptionString(commandLineInterface& parser, const std::string& name,
                                 const std::string& defaultValue)
{
  return optionString(parser, name, defaultValue, Occurrence::First);
}

std::string getFirstOptionString(commandLineInterface& parser, const std::string& name, const char* defaultValue)
{
  return optionString(parser, name, orEmpty(defaultValue), Occurrence::First);
}

std::string getFirstOptionString(const std::string& name, const std::string& defaultValue)
{
  return optionString(name, defaultValue, Occurrence::First);
}

std::string getFirstOptionString(const std::string& name, const char* defaultValue)
{
  return optionString(name, orEmpty(defaultValue), Occurrence::First);
}

std::string getLastOptionString(commandLineInterface& parser, const std::string& name,
                                const std::string& defaultValue)
{
  return optionString(parser, name, defaultValue, Occurrence::Last);
}

std::string getLastOptionString(commandLineInterface& parser, const std::string& name, const char* defaultValue)
{
  return optionString(parser, name, orEmpty(defaultValue), Occurrence::Last);
}

std::string getLastOptionString(const std::string& name, const std::string& defaultValue)
{
  return optionString(name, defaultValue, Occurrence::Last);
}

std::string getLastOptionString(const std::string& name, const char* defaultValue)
{
  return optionString(name, orEmpty(defaultValue), Occurrence::Last);
}

std::string getIDFromBundleName(commandLineInterface& parser, const std::string& name,
                                const std::string& defaultValue)
{
  registerIfUnknown(parser, name, Kind::Text);
  char* id = extractIDFromPath();
  if (!id) return defaultValue;
  std::string result = id;
  std::free(id);
  return result.empty() ? defaultValue : result;
}

std::string extractIDFromExecutablePath(const std::string& path)
{
  const std::vector<std::string> parts = splitKeepingEmpty(path, '/');
  if (parts.size() < 4) return {};
  const std::vector<std::string> pieces = splitKeepingEmpty(parts[parts.size() - 4], '.');
  std::string id;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
    if (pieces[i].size() == 1 && std::tolower(static_cast<unsigned char>(pieces[i][0])) == 'c') id = pieces[i + 1];
  return id;
}

char* extractIDFromPath()
{
  const std::string id = extractIDFromExecutablePath(platform::moduleSource().executablePath());
  return id.empty() ? nullptr : ::strdup(id.c_str());
}

bool isOneOf(char c, const char* set)
{
  if (c == '\0') return true;
  return set && std::strchr(set, c) != nullptr;
}

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\0'; }

}  // namespace hx
