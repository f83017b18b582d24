#pragma once
// hx::commandLineInterface::CommandList: the ordered commands that a parser
// builds from its words, each a name (without dashes; empty for free words)
// and its argument words. Callers take a copy from a parser, edit it and
// render it back to command-line text to pass the process's options on to a
// child process. A plain value type; not shared between threads.
#include <string>
#include <utility>
#include <vector>

namespace hx {

class commandLineInterface;

class CommandList {
public:
  using Command = std::pair<std::string, std::vector<std::string>>;

  // The list becomes a copy of the parser's commands (the parser builds them
  // first when its words changed).
  void init(const commandLineInterface& parser);
  // Appends a command.
  void add(const std::string& name, const std::vector<std::string>& arguments);
  // Whether a command has exactly this name.
  bool has(const std::string& name) const;
  // Removes every command with exactly this name.
  void erase(const std::string& name);
  // Removes the built-in commands "I", "H", "V" and "echo".
  void eraseBuildInCommands();
  // The commands as command-line text: " -x" for a one-letter name, " --name"
  // for a longer one, nothing for the empty name; each argument after a
  // blank, in double quotes when it holds a blank inside. The result is one
  // blank followed by that text trimmed of blanks (" " for an empty list).
  std::string getAsCmdLine() const;

  std::vector<Command>& commands() { return commands_; }
  const std::vector<Command>& commands() const { return commands_; }
  bool empty() const { return commands_.empty(); }
  std::size_t size() const { return commands_.size(); }
  void clear() { commands_.clear(); }
  // Appends copies of the other list's commands.
  void append(const CommandList& other);

private:
  std::vector<Command> commands_;
};

}  // namespace hx
