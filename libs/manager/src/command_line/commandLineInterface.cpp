#include "command_line/commandLineInterface.h"

#include "StringUtils.h"
#include "command_line/cLArgFile.h"
#include "log/FullLog.h"

#include <atomic>
#include <cstdlib>
#include <sstream>

namespace hx {
namespace {

// Numbers parsed argument values across all parsers; never reset.
std::atomic<std::int64_t> positionOfArgs{0};

constexpr int kMaxDepth = 32;

// A log entry of its own without the statement head (source position,
// process and thread): the continuation of a headed report.
void logWithoutHead(const std::string& text)
{
  if (!FullLog::isLevelEnabled(LogError)) return;
  FullLog line(LogError);
  line.stream() << text;
}

std::string quotedName(const std::string& name) { return '"' + name + '"'; }

}  // namespace

const cLArgInteger commandLineInterface::gDefaultArg;

commandLineInterface::commandLineInterface(int argc, const char* const* argv, commandLineInterface* parent,
                                           bool flag)
{
  Init(parent, flag);
  init(argc, argv);
}

commandLineInterface::commandLineInterface(const std::vector<std::string>& wordList, commandLineInterface* parent,
                                           bool flag)
{
  Init(parent, flag);
  init(wordList);
}

commandLineInterface::commandLineInterface(const char* text, commandLineInterface* parent, bool flag)
{
  Init(parent, flag);
  init(text);
}

commandLineInterface::commandLineInterface(const std::string& text, commandLineInterface* parent, bool flag)
{
  Init(parent, flag);
  init(text);
}

commandLineInterface::commandLineInterface(const commandLineInterface& other)
{
  Guard guard(other);
  copyFrom(other);
}

commandLineInterface& commandLineInterface::operator=(const commandLineInterface& other)
{
  if (this == &other) return *this;
  std::scoped_lock guard(static_cast<const threading::Lockable&>(*this),
                        static_cast<const threading::Lockable&>(other));
  copyFrom(other);
  return *this;
}

void commandLineInterface::copyFrom(const commandLineInterface& other)
{
  registry = other.registry;
  parsed = other.parsed;
  depth = other.depth;
  keepFlag = other.keepFlag;
  words = other.words;
  commands = other.commands;
  state = other.state;
}

commandLineInterface::~commandLineInterface() = default;

void commandLineInterface::Init(commandLineInterface* parent, bool flag)
{
  Guard guard(*this);
  if (parent) {
    depth = parent->depth + 1;
    registry.insert(registry.end(), parent->registry.begin(), parent->registry.end());
    keepFlag = parent->keepFlag;
    SetState(parent->state);
    if (depth > kMaxDepth) {
      HX_LOG(LogError) << "cmd parser error: there is a nested include structure, higher than 32, exit";
      std::exit(1);
    }
  } else {
    depth = 0;
    keepFlag = flag;
    state = (state | PS_WORDS_CHANGED) & ~PS_PARSED;
  }
  if (depth == 0) {
    // Help text of "I": never shown in this program, kept for the listing.
    static const char* const kIncludeHelp =
        "includes a file that holds further options and files.              \n"
        "Unlike the command line, an options file may hold comments: block  \n"
        "comments between /* and */, and line comments after //.            \n"
        "The characters = ; | + and , may separate words for easier reading.\t\n"
        "A double-quoted word may span several lines of the file.           \n"
        "An options file may include further files with the command I,      \n"
        "nested up to a depth of 32.                                        \n"
        "Each file is read once per command line.                           ";
    addArgument("I", kIncludeHelp, CL_BUILT_IN, cLArgFile(0));
    addArgument("H", "display this text then exit.", CL_BUILT_IN);
    addArgument("V", "shows the version of this interface and razad.", CL_BUILT_IN);
    addArgument("echo",
                "This shows the parsed arguments in the order of their.                     \n"
                "occuration. The content of included files appears indented.",
                CL_BUILT_IN | CL_AFTER_PARSE);
  }
}

void commandLineInterface::resetWords(std::vector<std::string> newWords)
{
  Guard guard(*this);
  words = std::move(newWords);
  SetState(PS_WORDS_CHANGED);
}

void commandLineInterface::init(const char* text)
{
  Guard guard(*this);
  std::vector<std::string> found;
  std::string copy = text ? text : "";
  parseLine(found, copy.data(), TRANS_IDLE);
  resetWords(std::move(found));
}

void commandLineInterface::init(const std::string& text) { init(text.c_str()); }

void commandLineInterface::init(int argc, const char* const* argv)
{
  std::vector<std::string> found;
  for (int i = 1; argv && i < argc; ++i) found.emplace_back(argv[i] ? argv[i] : "");
  resetWords(std::move(found));
}

void commandLineInterface::init(const std::vector<std::string>& wordList)
{
  Guard guard(*this);
  if (wordList.empty()) {
    SetState(PS_WORDS_CHANGED);
    return;
  }
  resetWords(std::vector<std::string>(wordList.begin() + 1, wordList.end()));
}

void commandLineInterface::push_back(const std::string& word)
{
  Guard guard(*this);
  words.push_back(word);
  SetState(PS_WORDS_CHANGED);
}

void commandLineInterface::clear()
{
  Guard guard(*this);
  words.clear();
  SetState(PS_WORDS_CHANGED);
}

void commandLineInterface::SetState(int newState)
{
  Guard guard(*this);
  if (newState & PS_PARSED)
    state = newState;
  else
    state = newState | (state & ~PS_PARSED);
}

bool commandLineInterface::addArgument(const std::string& name, const char* help, int options,
                                       const commandLineArgument& a1, const commandLineArgument& a2,
                                       const commandLineArgument& a3, const commandLineArgument& a4,
                                       const commandLineArgument& a5, const commandLineArgument& a6,
                                       const commandLineArgument& a7, const commandLineArgument& a8,
                                       const commandLineArgument& a9, const commandLineArgument& a10,
                                       const commandLineArgument& a11, const commandLineArgument& a12,
                                       const commandLineArgument& a13, const commandLineArgument& a14,
                                       const commandLineArgument& a15, const commandLineArgument& a16)
{
  return addArgumentFrom(name, help, options,
                         {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12, &a13, &a14, &a15, &a16});
}

bool commandLineInterface::addArgumentFrom(const std::string& name, const char* help, int options,
                                           const std::vector<const commandLineArgument*>& places)
{
  Guard guard(*this);
  state = (state | PS_OPTIONS_CHANGED) & ~PS_PARSED;

  CL_CLUSTER option;
  option.name = name;
  option.help = "    ";
  for (const char* c = help; c && *c; ++c) {
    option.help.push_back(*c);
    if (*c == '\n') option.help += "    ";
  }
  option.options = CL_OPTIONS(options);
  for (const commandLineArgument* place : places)
    if (place && place != &gDefaultArg) option.templates.emplace_back(place->getCopy(nullptr));

  if (hasArgument(name)) return false;
  registry.push_back(std::move(option));
  return true;
}

bool commandLineInterface::hasArgument(const std::string& name) const
{
  Guard guard(*this);
  for (const CL_CLUSTER& option : registry)
    if (option.name == name) return true;
  return false;
}

void commandLineInterface::ExtractToCommands(CommandList& out) const
{
  Guard guard(*this);
  // Building the commands is part of reading them; the parser's own state
  // is what changes, never what a caller sees of it.
  if (state & PS_WORDS_CHANGED) const_cast<commandLineInterface*>(this)->parseArguments(false);
  out = commands;
}

void commandLineInterface::ExtractToCommands(CommandList& out, const std::vector<std::string>& wordList)
{
  out.clear();
  for (const std::string& word : wordList) {
    if (word.size() >= 2 && word[0] == '-') {
      if (word[1] == '-') {
        out.add(word.substr(2), {});
      } else {
        for (std::size_t i = 1; i < word.size(); ++i) out.add(std::string(1, word[i]), {});
      }
      continue;
    }
    if (out.empty()) out.add("", {});
    out.commands().back().second.push_back(std::removeQuotationMarks(word));
  }
}

bool commandLineInterface::parseArguments(bool strict)
{
  Guard guard(*this);
  if (state & PS_WORDS_CHANGED) BuildCommands(commands, words);
  parsed.clear();
  state = PS_PARSED;

  bool result = true;
  std::list<std::string> rest;
  for (auto& command : commands.commands()) {
    if (command.first.empty()) continue;
    result = parseArg(command.first, command.second, strict, &rest);
    if (strict && !result) break;
  }
  if (!rest.empty()) commands.add("", std::vector<std::string>(rest.begin(), rest.end()));

  for (auto it = parsed.rbegin(); it != parsed.rend(); ++it) {
    if ((it->options & CL_BUILT_IN) && (it->options & CL_AFTER_PARSE)) {
      CL_CLUSTER occurrence = *it;
      result = executeBuiltInArguments(occurrence, strict);
      break;
    }
  }
  return result;
}

bool commandLineInterface::parseArg(const std::string& name, std::vector<std::string>& argWords, bool strict,
                                    std::list<std::string>* rest)
{
  Guard guard(*this);
  CL_CLUSTER* option = nullptr;
  for (auto it = registry.rbegin(); it != registry.rend() && !option; ++it) {
    it->values = it->templates;
    if (it->name == name) option = &*it;
  }
  if (!option) {
    if (!strict) return true;
    HX_LOG(LogError) << "cmd parser error: a command named " << quotedName(name) << " is unknown!";
    return false;
  }

  while (argWords.size() > option->templates.size()) {
    if (rest) rest->push_front(argWords.back());
    argWords.pop_back();
  }
  for (std::size_t k = argWords.size(); k < option->templates.size(); ++k) {
    if (!option->templates[k]->hasValue) {
      if (strict) reportTooFew(*option);
      return false;
    }
  }
  for (std::size_t k = argWords.size(); k-- > 0;) {
    commandLineArgument& value = *option->values[k];
    if (!value.parseArgument(argWords[k].c_str(), static_cast<int>(positionOfArgs++))) {
      reportRefusal(*option, value);
      return false;
    }
  }

  if (option->options & CL_KEEP_LAST) {
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
      if (it->name == name) {
        parsed.erase(it);
        break;
      }
    }
  }
  option->depth = depth;
  parsed.push_back(*option);
  if ((option->options & CL_BUILT_IN) && !(option->options & CL_AFTER_PARSE))
    return executeBuiltInArguments(*option, strict);
  return true;
}

void commandLineInterface::reportTooFew(const CL_CLUSTER& option) const
{
  HX_LOG(LogError) << "cmd parser error: you overhanded to few parameters for option ";
  HX_LOG(LogError) << (option.name.size() == 1 ? "\"-" : "\"--");
  logWithoutHead(option.name + "\"!\n");
  HX_LOG(LogError) << "        review the syntax of the command:";
  logWithoutHead(helpOf(option.name));
}

void commandLineInterface::reportRefusal(const CL_CLUSTER& option, const commandLineArgument& value) const
{
  HX_LOG(LogError) << "cmd parser error: in the parameters of " << quotedName(option.name) << "!";
  HX_LOG(LogError) << "        " << value.errorText;
  HX_LOG(LogError) << "        review the syntax of the command:";
  logWithoutHead(helpOf(option.name));
}

std::string commandLineInterface::helpOf(const std::string& name) const
{
  std::ostringstream text;
  printHelp(text, name);
  return text.str();
}

CL_CLUSTER* commandLineInterface::getArgumentList(const std::string& name, int n, int* index)
{
  Guard guard(*this);
  if (state & (PS_WORDS_CHANGED | PS_OPTIONS_CHANGED)) parseArguments(false);
  if (n < 0) return nullptr;
  int seen = 0;
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    if (parsed[i].name != name) continue;
    if (seen++ == n) {
      if (index) *index = static_cast<int>(i);
      return &parsed[i];
    }
  }
  return nullptr;
}

CL_CLUSTER* commandLineInterface::pushBackDefaultArgumentList(const std::string& name)
{
  Guard guard(*this);
  for (const CL_CLUSTER& option : registry) {
    if (option.name != name) continue;
    CL_CLUSTER entry = option;
    entry.values = entry.templates;
    entry.depth = 0;
    parsed.push_back(std::move(entry));
    return &parsed.back();
  }
  return nullptr;
}

int commandLineInterface::getDepth() const
{
  Guard guard(*this);
  return depth;
}

int commandLineInterface::getState() const
{
  Guard guard(*this);
  return state;
}

bool commandLineInterface::getKeepFlag() const
{
  Guard guard(*this);
  return keepFlag;
}

std::vector<std::string> commandLineInterface::getWords() const
{
  Guard guard(*this);
  return words;
}

std::vector<std::string> commandLineInterface::getRegisteredNames() const
{
  Guard guard(*this);
  std::vector<std::string> names;
  for (const CL_CLUSTER& option : registry) names.push_back(option.name);
  return names;
}

std::size_t commandLineInterface::getParsedCount() const
{
  Guard guard(*this);
  return parsed.size();
}

}  // namespace hx
