#include "command_line/CommandList.h"

#include "StringUtils.h"
#include "command_line/commandLineInterface.h"

#include <algorithm>

namespace hx {

void CommandList::init(const commandLineInterface& parser) { parser.ExtractToCommands(*this); }

void CommandList::add(const std::string& name, const std::vector<std::string>& arguments)
{
  commands_.emplace_back(name, arguments);
}

bool CommandList::has(const std::string& name) const
{
  return std::any_of(commands_.begin(), commands_.end(), [&](const Command& c) { return c.first == name; });
}

void CommandList::erase(const std::string& name)
{
  std::erase_if(commands_, [&](const Command& c) { return c.first == name; });
}

void CommandList::eraseBuildInCommands()
{
  for (const char* name : {"I", "H", "V", "echo"}) erase(name);
}

std::string CommandList::getAsCmdLine() const
{
  std::string line;
  for (const auto& [name, arguments] : commands_) {
    if (name.size() == 1)
      line += " -" + name;
    else if (!name.empty())
      line += " --" + name;
    for (const std::string& argument : arguments) {
      line += ' ';
      if (std::str_trim(argument, ' ').find(' ') != std::string::npos)
        line += std::addQuotationMarks(argument);
      else
        line += argument;
    }
  }
  return ' ' + std::str_trim(line, ' ');
}

void CommandList::append(const CommandList& other)
{
  commands_.insert(commands_.end(), other.commands_.begin(), other.commands_.end());
}

}  // namespace hx
