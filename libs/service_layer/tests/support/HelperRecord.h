#pragma once
// The record file that the tests' stand-in helpers append to, one line
// each ("<prefix> <text>"), and what tests ask of helper processes: whether
// one runs, its end, its argument vector.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <ios>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace service::testing {

class HelperRecord {
public:
  // The record's lines that begin with `prefix` + " ", without it.
  std::vector<std::string> recorded(const std::string& prefix) const
  {
    std::vector<std::string> found;
    std::ifstream in(recordPath);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(prefix + " ", 0) == 0) found.push_back(line.substr(prefix.size() + 1));
    return found;
  }
  // Waits until the record holds `count` lines of `prefix`.
  bool waitForRecord(const std::string& prefix, std::size_t count = 1,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) const
  {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (recorded(prefix).size() < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // The recorded process id of the helper (or of watchrun for "ppid").
  int recordedPid(const std::string& which = "pid") const
  {
    const auto ids = recorded(which);
    return ids.empty() ? -1 : std::atoi(ids.back().c_str());
  }

  std::string recordPath;
};

// True when the process runs and is no zombie.
inline bool processRuns(int pid)
{
  if (pid <= 0 || ::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    // The process ended between the open and the read (ESRCH).
    return false;
  }
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

inline bool waitForProcessEnd(int pid, std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
{
  const auto end = std::chrono::steady_clock::now() + limit;
  while (processRuns(pid)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The NUL-separated argument vector of a process.
inline std::vector<std::string> commandLineOf(int pid)
{
  std::vector<std::string> words;
  if (pid <= 0) return words;
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  for (std::string word; std::getline(in, word, '\0');) words.push_back(word);
  return words;
}

}  // namespace service::testing
