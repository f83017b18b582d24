#pragma once
// hx::commandLineInterface: the parser through which every part of the
// program reads its start options.
//
// A parser keeps a registry of options (name, help text, option bits and up
// to 16 typed argument templates), takes the program's arguments as an
// argument vector, a vector of words or one command-line text, turns the
// words into commands (expanding options files, see parseLine and
// BuildCommands) and parses the commands against the registry into parsed
// occurrences that callers query by name and occurrence number.
//
// Registration is lazy and may happen at any time, also after parsing: the
// next query parses again. Queries parse without strictness: options nobody
// registered are ignored, missing arguments go unreported, and only a word
// that its value refuses is logged (that occurrence then counts as not
// given).
//
// Grammar of the words: "--name" starts the command `name`; "-xy" starts the
// one-letter commands `x` and `y`; every other word is an argument of the
// command before it (words before the first command form a command with the
// empty name, whose first word is read as an options file when it names a
// readable regular file without execute permission).
//
// Thread rule: every member operation holds the parser's recursive lock for
// its whole run. A pointer or reference a query returns points into the
// parser and stays valid only until the next parse or change of this parser.
#include "command_line/CommandList.h"
#include "command_line/cLArgInteger.h"
#include "command_line/clPtr.h"
#include "threading/Lockable.h"

#include <cstdint>
#include <iosfwd>
#include <list>
#include <mutex>
#include <string>
#include <vector>

namespace hx {

// Option bits given at registration (0 is a plain option; 1 is stored and
// means nothing to the parser).
enum CL_OPTIONS : int {
  CL_KEEP_LAST = 2,          // a new occurrence replaces the earlier one
  CL_REMOTE_EXECUTABLE = 4,  // the help carries the remote-executable note
  CL_HELP_LAST = 8,          // listed in the last help group
  CL_BUILT_IN = 0x10,        // a built-in command, run when parsed
  CL_AFTER_PARSE = 0x20,     // with CL_BUILT_IN: run once, after all commands
};

// One registered option (in the registry) or one parsed occurrence (in the
// parsed list). Copies are deep.
struct CL_CLUSTER {
  int depth = 0;                // include depth of the parser that parsed it
  std::string name;             // without dashes, compared exactly
  std::string help;             // indented by four blanks per line
  CL_OPTIONS options = CL_OPTIONS(0);
  std::vector<clPtr> templates; // one per argument position
  std::vector<clPtr> values;    // of one occurrence, values[i] for templates[i]
};

class commandLineInterface : private threading::Lockable {
public:
  using CommandList = hx::CommandList;

  enum PARSER_STATE : int {
    PS_WORDS_CHANGED = 1,    // the commands must be rebuilt from the words
    PS_OPTIONS_CHANGED = 2,  // the registry changed: parse again
    PS_PARSED = 4,           // the parsed list is current
  };

  // State of the tokenizer, carried from one line of a file to the next.
  enum TRANS_MODE : int {
    TRANS_IDLE = 0,     // between words
    TRANS_WORD = 1,     // inside a word (never left at the end of a call)
    TRANS_COMMENT = 2,  // inside a block comment
    TRANS_QUOTED = 3,   // inside a double-quoted word
  };

  // Marks the template places of addArgument that hold no template; only its
  // address matters.
  static const cLArgInteger gDefaultArg;

  // The words are the entries 1 to argc - 1 (entry 0 is the program).
  commandLineInterface(int argc, const char* const* argv, commandLineInterface* parent = nullptr,
                       bool flag = false);
  // The words are the vector's elements after the first.
  explicit commandLineInterface(const std::vector<std::string>& words, commandLineInterface* parent = nullptr,
                                bool flag = false);
  // The words of the text, tokenized as parseLine does.
  explicit commandLineInterface(const char* text, commandLineInterface* parent = nullptr, bool flag = false);
  explicit commandLineInterface(const std::string& text, commandLineInterface* parent = nullptr,
                                bool flag = false);
  // Copies registry, parsed list, depth, flag, words, commands and state, so
  // that a copy answers queries as the parser it was made from.
  commandLineInterface(const commandLineInterface& other);
  commandLineInterface& operator=(const commandLineInterface& other);
  virtual ~commandLineInterface();

  // With a parent: one level deeper, the parent's registrations and flag;
  // a depth above 32 is logged and ends the process with status 1. Without:
  // depth 0 and the built-in commands "I", "H", "V" and "echo".
  void Init(commandLineInterface* parent, bool flag);

  // Replace the words (each sets PS_WORDS_CHANGED).
  void init(const char* text);
  void init(const std::string& text);
  void init(int argc, const char* const* argv);
  // The words become the elements after the first; an empty vector keeps
  // the words as they are.
  void init(const std::vector<std::string>& words);
  void push_back(const std::string& word);
  void clear();
  // A state without PS_PARSED adds its bits to the current ones and clears
  // PS_PARSED; a state with PS_PARSED replaces the current one.
  void SetState(int state);

  // Registers an option: the help is stored indented (four blanks at the
  // start and after every line feed; a null help gives four blanks), every
  // template place that does not refer to gDefaultArg contributes a deep
  // copy. A name already registered keeps its first registration and gives
  // false. Either way the next query parses again. `options` holds
  // CL_OPTIONS bits.
  bool addArgument(const std::string& name, const char* help, int options,
                   const commandLineArgument& a1 = gDefaultArg, const commandLineArgument& a2 = gDefaultArg,
                   const commandLineArgument& a3 = gDefaultArg, const commandLineArgument& a4 = gDefaultArg,
                   const commandLineArgument& a5 = gDefaultArg, const commandLineArgument& a6 = gDefaultArg,
                   const commandLineArgument& a7 = gDefaultArg, const commandLineArgument& a8 = gDefaultArg,
                   const commandLineArgument& a9 = gDefaultArg, const commandLineArgument& a10 = gDefaultArg,
                   const commandLineArgument& a11 = gDefaultArg, const commandLineArgument& a12 = gDefaultArg,
                   const commandLineArgument& a13 = gDefaultArg, const commandLineArgument& a14 = gDefaultArg,
                   const commandLineArgument& a15 = gDefaultArg, const commandLineArgument& a16 = gDefaultArg);
  bool hasArgument(const std::string& name) const;

  // Builds the commands when the words changed, then parses every named
  // command in order (in strict mode up to the first failure); surplus words
  // end up in a trailing command with the empty name. Runs the last parsed
  // occurrence that is CL_BUILT_IN and CL_AFTER_PARSE. Gives the last
  // command's result (or that built-in's). Strict mode also reports unknown
  // names and missing arguments.
  bool parseArguments(bool strict);
  // Parses one command against the registry; words beyond the option's
  // templates are moved, in order, to the front of `rest`.
  bool parseArg(const std::string& name, std::vector<std::string>& words, bool strict,
                std::list<std::string>* rest);

  // The n-th parsed occurrence (from 0) of the name, or null; stores its
  // place in the parsed list through `index` when given. Parses first when
  // the words or the registry changed.
  CL_CLUSTER* getArgumentList(const std::string& name, int n, int* index = nullptr);
  // Appends an occurrence made of the registration's defaults (depth 0) and
  // returns it; null for a name nobody registered. The next parse drops it.
  CL_CLUSTER* pushBackDefaultArgumentList(const std::string& name);

  // `out` becomes a copy of the commands (built first when the words changed).
  void ExtractToCommands(CommandList& out) const;
  // Turns words into commands, without options-file expansion.
  static void ExtractToCommands(CommandList& out, const std::vector<std::string>& words);

  // Tokenizes one zero-terminated text (a command line, or one line of an
  // options file) in place and appends its words; gives the mode at its end.
  // Separators "," ";" "(" ")" and tab, and "+" "|" "=" at the start of a
  // word, become blanks; "//" (not after ":" or "/") ends the text; "/*" to
  // "*/" is skipped, also across calls; a double-quoted word keeps its quotes
  // and may span calls (lines).
  TRANS_MODE parseLine(std::vector<std::string>& words, char* text, TRANS_MODE mode) const;
  // `list` becomes the commands of the words followed by those of every
  // options file that an "I" command or the free words name (each file once,
  // breadth first). Always true.
  bool BuildCommands(CommandList& list, const std::vector<std::string>& words);
  // Parses one options file in a child parser and takes over its parsed
  // occurrences. A file that cannot be opened, or that ends inside a comment
  // or a quoted word, fails only in strict mode (the latter is logged).
  bool executeInclude(const std::string& fileName, bool strict);

  // Runs a built-in command. "H" in strict mode ends the process with status
  // 0 after a listing nobody sees; otherwise it gives false. "V" and "echo"
  // give true and show nothing; "I" gives true (its file was read when the
  // commands were built).
  bool executeBuiltInArguments(CL_CLUSTER& record, bool strict);
  // Appends the help of one registered option: a line end, "-x" or "--name",
  // the argument templates ("<int>", "[<string> = "\"a\""]" with a default),
  // the remote-executable note and the stored help.
  std::ostream& printHelp(std::ostream& os, const std::string& name) const;
  // The help of all options: built-ins, then the others, then CL_HELP_LAST
  // ones, each group from the last registration to the first.
  std::ostream& executeHelp(std::ostream& os) const;

  // The process-wide parser (made on first use, without words, flag true).
  // `other` is copied into it; a text or an argument vector (argc > 0)
  // become its words. Null until it has been given content once.
  static commandLineInterface* globalInstancePtr(commandLineInterface* other, const char* text, int argc,
                                                 const char* const* argv);
  static commandLineInterface* globalInstance(const char* text, int argc, const char* const* argv);
  static commandLineInterface* globalInstance(commandLineInterface& other);

  // Read-only views, mainly for diagnostics and tests.
  int getDepth() const;
  int getState() const;
  bool getKeepFlag() const;
  std::vector<std::string> getWords() const;
  std::vector<std::string> getRegisteredNames() const;
  std::size_t getParsedCount() const;

private:
  friend struct OptionQueryAccess;

  // Holds this parser's lock, or another parser's.
  using Guard = std::lock_guard<const threading::Lockable>;

  // Everything but the lock; the caller holds both locks.
  void copyFrom(const commandLineInterface& other);
  bool addArgumentFrom(const std::string& name, const char* help, int options,
                       const std::vector<const commandLineArgument*>& places);
  void resetWords(std::vector<std::string> words);
  void reportRefusal(const CL_CLUSTER& option, const commandLineArgument& value) const;
  void reportTooFew(const CL_CLUSTER& option) const;
  std::string helpOf(const std::string& name) const;

  std::vector<CL_CLUSTER> registry;
  std::vector<CL_CLUSTER> parsed;
  int depth = 0;
  bool keepFlag = false;
  std::vector<std::string> words;
  CommandList commands;
  int state = 0;
};

}  // namespace hx
