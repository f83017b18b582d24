// Argument texts from the command line and from options files: tokenizing
// any text, turning its words into commands and parsing them must not crash,
// and the words must keep the grammar's invariants.
#include "StringUtils.h"
#include "command_line/CommandList.h"
#include "command_line/cLArgEnum.h"
#include "command_line/cLArgFloat.h"
#include "command_line/cLArgPath.h"
#include "command_line/cLArgString.h"
#include "command_line/commandLineInterface.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using hx::commandLineInterface;

void check(bool condition)
{
  if (!condition) std::abort();
}

// Words outside double quotes hold no separator.
void checkWords(const std::vector<std::string>& words, std::size_t from)
{
  for (std::size_t i = from; i < words.size(); ++i) {
    const std::string& w = words[i];
    check(!w.empty());
    if (w[0] == '"') continue;
    check(w.find_first_of(std::string(" \t\n,;()\0", 9)) == std::string::npos);
  }
}

bool exists(const std::string& name)
{
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0;
}

// A word that may name an existing file (as written or unquoted) would be
// read as an options file; such words are left out of the parse.
bool mayNameAFile(const std::string& word)
{
  const std::string once = std::removeQuotationMarks(word);
  return word.find('/') != std::string::npos || exists(word) || exists(once) ||
         exists(std::removeQuotationMarks(once));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string input(reinterpret_cast<const char*>(data), size);
  const commandLineInterface tokenizer(std::vector<std::string>{});

  // Line by line, as an options file is read, the mode carried along.
  std::vector<std::string> words;
  auto mode = commandLineInterface::TRANS_IDLE;
  std::size_t begin = 0;
  while (begin <= input.size()) {
    std::size_t end = input.find_first_of("\r\n", begin);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(begin, end - begin);
    const std::size_t before = words.size();
    const auto previous = mode;
    mode = tokenizer.parseLine(words, line.data(), mode);
    check(mode != commandLineInterface::TRANS_WORD);
    check(words.size() >= before);
    if (previous != commandLineInterface::TRANS_QUOTED) checkWords(words, before);
    begin = end + 1;
  }

  // The whole text as one command line.
  std::vector<std::string> lineWords;
  std::string whole = input;
  check(tokenizer.parseLine(lineWords, whole.data(), commandLineInterface::TRANS_IDLE) !=
        commandLineInterface::TRANS_WORD);
  checkWords(lineWords, 0);

  // Words to commands, parsed against options of every kind, and back.
  std::vector<std::string> all{"program"};
  for (const std::string& w : lineWords)
    if (!mayNameAFile(w)) all.push_back(w);
  commandLineInterface parser(all);
  parser.addArgument("i", "i", 0, hx::cLArgInteger(0, 10, -10));
  parser.addArgument("f", "f", hx::CL_KEEP_LAST, hx::cLArgFloat(0.5f, 1.0f, 0.0f));
  parser.addArgument("e", "e", 0, hx::cLArgEnum("A", 1, "B", 2), hx::cLArgString("s"));
  parser.addArgument("p", "p", 0, hx::cLArgPath());
  parser.addArgument("long", "long", 0, hx::cLArgString(), hx::cLArgInteger(3));
  for (const char* name : {"i", "f", "e", "p", "long", "I"}) {
    for (int n = 0; n < 3; ++n) {
      const hx::CL_CLUSTER* occurrence = parser.getArgumentList(name, n);
      if (!occurrence) break;
      for (const hx::clPtr& value : occurrence->values) (void)value->toStr();
    }
  }
  hx::CommandList commands;
  parser.ExtractToCommands(commands);
  const std::string rendered = commands.getAsCmdLine();
  check(!rendered.empty() && rendered[0] == ' ');
  const commandLineInterface again(rendered);
  (void)again.getWords();
  return 0;
}
