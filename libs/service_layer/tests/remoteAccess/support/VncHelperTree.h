#pragma once
// An application tree of the test's own: <test folder>/app/Contents/MacOS/
// as the application folder and the stand-in helper (vnc_test_helper) at
// <test folder>/app/Contents/Helpers/nrvvncserver, started through the
// build tree's watchrun. The stand-in's mode and record file are set
// through its environment variables (see vnc_test_helper/TestVncHelper.cpp);
// the real helper may take its place.
#include "TestFolders.h"
#include "io/Path.h"
#include "threading/ManagedProcessBase.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace service::testing {

class VncHelperTree {
public:
  // `withHelper` false leaves the helper out (a missing executable);
  // `executable` is what the helper's path leads to.
  explicit VncHelperTree(bool withHelper = true, const std::string& mode = "listen",
                         const std::string& executable = VNC_TEST_HELPER_EXE)
      : mPreviousAppFolder(hx::io::Path::mApplicationDirectory)
  {
    const std::string root = norvale::testing::testFolder() + "/app";
    ::mkdir(root.c_str(), 0700);
    ::mkdir((root + "/Contents").c_str(), 0700);
    ::mkdir((root + "/Contents/MacOS").c_str(), 0700);
    ::mkdir((root + "/Contents/Helpers").c_str(), 0700);
    helperPath = root + "/Contents/Helpers/nrvvncserver";
    ::unlink(helperPath.c_str());
    if (withHelper && ::symlink(executable.c_str(), helperPath.c_str()) != 0) std::abort();
    hx::io::Path::mApplicationDirectory = root + "/Contents/MacOS/";
    const std::string watchrun = NORVALE_WATCHRUN_PATH;
    hx::threading::ManagedProcessBase::setWatchrunFolder(watchrun.substr(0, watchrun.rfind('/') + 1));
    recordPath = norvale::testing::testFolder() + "/helper-record.txt";
    ::unlink(recordPath.c_str());
    ::setenv("NRV_TEST_VNC_RECORD", recordPath.c_str(), 1);
    setMode(mode);
  }
  ~VncHelperTree()
  {
    hx::io::Path::mApplicationDirectory = mPreviousAppFolder;
    hx::threading::ManagedProcessBase::setWatchrunFolder("");
    ::unsetenv("NRV_TEST_VNC_MODE");
    ::unsetenv("NRV_TEST_VNC_DELAY_MS");
    ::unsetenv("NRV_TEST_VNC_RECORD");
  }
  static void setMode(const std::string& mode, int delayMs = 0)
  {
    ::setenv("NRV_TEST_VNC_MODE", mode.c_str(), 1);
    ::setenv("NRV_TEST_VNC_DELAY_MS", std::to_string(delayMs).c_str(), 1);
  }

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

  std::string helperPath;
  std::string recordPath;

private:
  std::string mPreviousAppFolder;
};

// True when the process runs and is no zombie.
inline bool processRuns(int pid)
{
  if (pid <= 0 || ::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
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
