#pragma once
// What the peer programs of the tests share: their lines on standard
// output, one write each so that log lines never split them; an end that
// follows their parent's, so that a test that dies leaves no peer behind;
// and the loop that answers the command lines of standard input.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace sl::testing {

inline void sayLine(const std::string& line)
{
  const std::string whole = line + "\n";
  std::fwrite(whole.data(), 1, whole.size(), stdout);
  std::fflush(stdout);
}

// False when the parent has gone already: the program is to end at once.
inline bool endWithParent()
{
  const pid_t parent = ::getppid();
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  return ::getppid() == parent;
}

// The words of a command line.
inline std::vector<std::string> commandWords(const std::string& line)
{
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Answers each non-empty command line with `answer`'s line until standard
// input ends or says "quit".
inline void serveCommands(const std::function<std::string(const std::string&)>& answer)
{
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "quit") return;
    if (line.empty()) continue;
    sayLine(answer(line));
  }
}

}  // namespace sl::testing
