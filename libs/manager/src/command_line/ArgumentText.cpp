// The argument text grammar of hx::commandLineInterface: tokenizing texts
// and options files, and expanding options files into the command list.
#include "command_line/commandLineInterface.h"

#include "StringUtils.h"
#include "log/FullLog.h"

#include <cstring>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace hx {
namespace {

// Longest piece of an options file tokenized at once; a longer line is
// tokenized in pieces of this size.
constexpr std::size_t kLinePiece = 1023;

void appendToLast(std::vector<std::string>& words, const std::string& text)
{
  if (words.empty())
    words.push_back(text);
  else
    words.back() += text;
}

// An options file must exist, be a regular file and carry no execute
// permission, so that a program named on the command line is never read as
// one. (Stand-in for the path attribute query of the file layer.)
bool isPlainFile(const std::string& name)
{
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) == 0;
}

}  // namespace

commandLineInterface::TRANS_MODE commandLineInterface::parseLine(std::vector<std::string>& out, char* text,
                                                                 TRANS_MODE mode) const
{
  Guard guard(*this);
  if (!text) return mode;
  // A word never stays open between calls.
  if (mode == TRANS_WORD) mode = TRANS_IDLE;
  std::size_t wordStart = 0;
  std::size_t quoteStart = 0;
  bool quoteBeganHere = false;

  for (std::size_t i = 0; text[i] != '\0'; ++i) {
    if (mode == TRANS_QUOTED) {
      // A backslash does not protect the double quote: the word ends there.
      if (text[i] == '\\' && text[i + 1] == '"') ++i;
      if (text[i] == '"') {
        if (quoteBeganHere)
          out.emplace_back(text + quoteStart, i - quoteStart + 1);
        else
          appendToLast(out, std::string(text, i + 1));
        mode = TRANS_IDLE;
      }
      continue;
    }
    if (mode == TRANS_COMMENT) {
      if (text[i] == '*' && text[i + 1] == '/') {
        ++i;
        mode = TRANS_IDLE;
      }
      continue;
    }

    const char previous = i == 0 ? '\0' : text[i - 1];
    char& c = text[i];
    if (std::strchr(",;()\t", c)) c = ' ';
    if ((c == '+' || c == '|' || c == '=') && (previous == ' ' || previous == '\t' || previous == '\0')) c = ' ';
    if (c == '/' && text[i + 1] == '/' && (i == 0 || (previous != ':' && previous != '/'))) {
      // A line comment: the text ends here.
      text[i] = '\0';
      text[i + 1] = '\0';
    } else if (c == '/' && text[i + 1] == '*') {
      ++i;
      mode = TRANS_COMMENT;
      continue;
    }

    if (c == '"') {
      mode = TRANS_QUOTED;
      quoteStart = i;
      quoteBeganHere = true;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (mode == TRANS_WORD) {
        out.emplace_back(text + wordStart, i - wordStart);
        mode = TRANS_IDLE;
      }
    } else if (c != '\0' && mode == TRANS_IDLE) {
      mode = TRANS_WORD;
      wordStart = i;
    }
    if (text[i + 1] == '\0' && mode == TRANS_WORD) {
      out.emplace_back(text + wordStart);  // up to the end, a cut comment included
      mode = TRANS_IDLE;
    }
  }

  if (mode == TRANS_QUOTED) {
    if (quoteBeganHere)
      out.emplace_back(text + quoteStart);
    else
      appendToLast(out, std::string(text) + "\n");
  }
  return mode;
}

namespace {

// Reads an options file line by line into `words` (lines end with a line
// feed, a carriage return, or both); false when it cannot be opened.
// (Stand-in for the file layer's reading.)
bool readOptionsFile(const commandLineInterface& parser, const std::string& name, std::vector<std::string>& words,
                     commandLineInterface::TRANS_MODE& mode)
{
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  mode = commandLineInterface::TRANS_IDLE;
  std::string line;
  for (;;) {
    line.clear();
    bool lineEnded = false;
    while (line.size() < kLinePiece) {
      const int c = in.get();
      if (c == std::char_traits<char>::eof()) break;
      if (c == '\n' || c == '\r') {
        if (c == '\r' && in.peek() == '\n') in.get();
        lineEnded = true;
        break;
      }
      line.push_back(static_cast<char>(c));
    }
    mode = parser.parseLine(words, line.data(), mode);
    if (!lineEnded && in.eof()) break;
  }
  return true;
}

}  // namespace

bool commandLineInterface::BuildCommands(CommandList& list, const std::vector<std::string>& wordList)
{
  Guard guard(*this);
  std::vector<CommandList> sequence(1);
  ExtractToCommands(sequence[0], wordList);
  std::set<std::string> alreadyRead;

  for (std::size_t l = 0; l < sequence.size(); ++l) {
    for (std::size_t c = 0; c < sequence[l].size(); ++c) {
      const CommandList::Command& command = sequence[l].commands()[c];
      const bool isInclude = command.first == "I" || command.first.empty();
      if (!isInclude || command.second.empty()) continue;
      const std::string name = std::removeQuotationMarks(command.second.front());
      if (name.empty() || !alreadyRead.insert(name).second) continue;
      if (!isPlainFile(name)) continue;

      std::vector<std::string> fileWords(1);  // the child skips this first element
      TRANS_MODE mode = TRANS_IDLE;
      if (!readOptionsFile(*this, name, fileWords, mode)) break;
      if (mode != TRANS_IDLE) continue;  // ended inside a comment or a quoted word
      const commandLineInterface child(fileWords, this, keepFlag);
      CommandList fileCommands;
      ExtractToCommands(fileCommands, child.words);
      sequence.push_back(std::move(fileCommands));
    }
  }

  list.clear();
  for (const CommandList& part : sequence) list.append(part);
  return true;
}

bool commandLineInterface::executeInclude(const std::string& fileName, bool strict)
{
  Guard guard(*this);
  std::vector<std::string> fileWords(1);
  TRANS_MODE mode = TRANS_IDLE;
  if (!readOptionsFile(*this, fileName, fileWords, mode)) return !strict;
  if (mode == TRANS_IDLE) {
    commandLineInterface child(fileWords, this, keepFlag);
    const bool result = child.parseArguments(strict);
    if (result || !strict) parsed.insert(parsed.end(), child.parsed.begin(), child.parsed.end());
    return result;
  }
  if (!strict) return true;
  HX_LOG(LogError) << "cmd parser error: unexpected end of file in while including \"" << fileName << "\"!";
  return false;
}

}  // namespace hx
