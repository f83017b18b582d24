#pragma once
// hx::threading::CommandLineConstructor: the words of a command line, program
// first, handed out as a null-terminated argument vector. It does no quoting
// of its own: each item is one argument. Not locked; one thread at a time.
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace hx::threading {

class CommandLineConstructor {
public:
  CommandLineConstructor();
  // `executable` is the first item.
  explicit CommandLineConstructor(const std::string& executable);
  ~CommandLineConstructor();
  CommandLineConstructor(const CommandLineConstructor&) = delete;
  CommandLineConstructor& operator=(const CommandLineConstructor&) = delete;

  // Appends the five texts in this order, empty ones included.
  void add(const std::string& a1, const std::string& a2, const std::string& a3, const std::string& a4,
           const std::string& a5);

  // A new vector with one pointer per item and a closing null pointer; the
  // previous one is released. Valid until the next call, until the items
  // change, or until this object goes; the caller does not release it.
  char** commandLine();

  // The items separated by one blank each, exactly as they are (no quoting),
  // without a line end. For diagnostics: an item with blanks makes the line
  // ambiguous.
  void dump(std::ostream& os) const;

  // The words in order; callers may append to it directly.
  std::vector<std::string> mItems;

private:
  std::unique_ptr<char*[]> mArgv;
};

std::ostream& operator<<(std::ostream& os, const CommandLineConstructor& line);

}  // namespace hx::threading
