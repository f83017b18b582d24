#pragma once
// What a test prints when a process it waits for makes no progress: for the
// process and for every child of the test process (a start that has not
// answered may hang in its child before the program runs), each thread's
// name, state, kernel wait channel and the system call it sits in, as
// /proc shows them. A wait that gives up then says where the time went
// instead of only that it went. Any thread; reads /proc only.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace service::testing {

namespace stuck_detail {

inline std::string firstLine(const std::string& path)
{
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

inline std::vector<long> numberedEntries(const std::string& folder)
{
  std::vector<long> found;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      char* end = nullptr;
      const long number = std::strtol(entry->d_name, &end, 10);
      if (end != entry->d_name && *end == '\0') found.push_back(number);
    }
    ::closedir(dir);
  }
  return found;
}

// The fields after the command name in /proc/.../stat, which may hold
// blanks and parentheses itself.
inline std::string statFields(const std::string& statPath)
{
  const std::string stat = firstLine(statPath);
  const std::string::size_type close = stat.rfind(')');
  return close == std::string::npos || close + 2 > stat.size() ? std::string() : stat.substr(close + 2);
}

inline long parentOf(long pid)
{
  std::istringstream fields(statFields("/proc/" + std::to_string(pid) + "/stat"));
  std::string state;
  long parent = -1;
  fields >> state >> parent;
  return parent;
}

}  // namespace stuck_detail

// One line per thread of `pid`, under a line naming the process.
inline std::string describeThreads(long pid)
{
  using namespace stuck_detail;
  const std::string base = "/proc/" + std::to_string(pid);
  char exe[4096] = {};
  const ssize_t length = ::readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
  std::ostringstream out;
  out << "process " << pid << " (" << (length > 0 ? std::string(exe, length) : firstLine(base + "/comm")) << ")\n";
  for (const long tid : numberedEntries(base + "/task")) {
    const std::string task = base + "/task/" + std::to_string(tid);
    const std::string fields = statFields(task + "/stat");
    out << "  thread " << tid << " " << firstLine(task + "/comm") << " state " << fields.substr(0, 1) << " wchan "
        << firstLine(task + "/wchan") << " syscall " << firstLine(task + "/syscall").substr(0, 24) << "\n";
  }
  return out.str();
}

// The process `pid` (when above 0) and every child of this test process.
inline std::string stuckProcessReport(long pid)
{
  std::string report = pid > 0 ? describeThreads(pid) : std::string();
  const long self = static_cast<long>(::getpid());
  for (const long other : stuck_detail::numberedEntries("/proc"))
    if (other != pid && stuck_detail::parentOf(other) == self) report += describeThreads(other);
  return report.empty() ? std::string("no such process and no children\n") : report;
}

}  // namespace service::testing
