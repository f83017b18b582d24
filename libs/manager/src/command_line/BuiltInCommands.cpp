// The built-in commands of hx::commandLineInterface and its help output.
#include "command_line/commandLineInterface.h"

#include "log/FullLog.h"

#include <cstdlib>
#include <ostream>

namespace hx {
namespace {

// Accepts text and discards it: the listings of "H" and "echo" are shown to
// nobody in this program. (Stand-in for the log's empty target.)
class DiscardingStream : public std::ostream {
public:
  DiscardingStream() : std::ostream(nullptr) {}
};

}  // namespace

bool commandLineInterface::executeBuiltInArguments(CL_CLUSTER& record, bool strict)
{
  Guard guard(*this);
  const std::string& name = record.name;
  if (name == "H") {
    if (!strict) return false;
    DiscardingStream sink;
    executeHelp(sink);
    std::exit(0);
  }
  if (name == "I" && !record.values.empty()) return true;
  if (name == "echo") {
    if (strict) {
      DiscardingStream sink;
      for (const CL_CLUSTER& occurrence : parsed)
        for (const clPtr& value : occurrence.values) sink << value->getHelpText() << value->toStr();
    }
    return true;
  }
  if (name == "V") return true;
  if (strict) {
    HX_LOG(LogError) << "cmd parser error: a built-in command named \"" << name << "\" is unknown!";
  }
  return false;
}

std::ostream& commandLineInterface::printHelp(std::ostream& os, const std::string& name) const
{
  Guard guard(*this);
  os << '\n';
  const CL_CLUSTER* option = nullptr;
  for (auto it = registry.rbegin(); it != registry.rend() && !option; ++it)
    if (it->name == name) option = &*it;
  if (!option) return os;

  os << (name.size() == 1 ? "-" : "--") << name << ' ';
  for (const clPtr& argument : option->templates) {
    if (argument->hasValue) os << '[';
    os << '<' << argument->getHelpText() << '>';
    if (argument->hasValue) os << " = \"" << argument->toStr() << "\"]";
  }
  os << '\n';
  if (option->options & CL_REMOTE_EXECUTABLE) os << "    Note: This command is remote executable.\n";
  os << option->help << '\n';
  return os;
}

std::ostream& commandLineInterface::executeHelp(std::ostream& os) const
{
  Guard guard(*this);
  const auto group = [&](auto belongs) {
    for (auto it = registry.rbegin(); it != registry.rend(); ++it)
      if (belongs(it->options)) printHelp(os, it->name);
  };
  group([](int options) { return (options & CL_BUILT_IN) != 0; });
  group([](int options) { return (options & (CL_BUILT_IN | CL_HELP_LAST)) == 0; });
  group([](int options) { return (options & CL_HELP_LAST) != 0; });
  return os;
}

}  // namespace hx
