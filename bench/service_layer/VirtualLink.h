#pragma once
// Two network namespaces of a benchmark's own joined by a virtual wire of a
// set delay and bandwidth each way, built from Debian's vde2: in each
// namespace a vde_switch with a tap device (the serving side 10.77.0.1, the
// reading side 10.77.0.2, both /24), the two switches joined through
// wirefilter. Each switch process holds its namespace; a thread enters one
// through /proc/<pid>/ns/net, and what it starts or opens afterwards lives
// there. Everything started here ends, and its folder goes, with the object.
// Root only; made while the process has one thread (it forks). Thread rule:
// one thread makes and ends it; enter() may be called from any thread.
#include "../serialization/OwnNetworkNamespace.h"
#include "SshdFixture.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class VirtualLink {
public:
  enum class Side { Serving, Reading };
  static constexpr const char* cServingAddress = "10.77.0.1";
  static constexpr const char* cReadingAddress = "10.77.0.2";

  // `bytesPerSecond` as wirefilter counts it: payload and headers of every
  // frame on the wire.
  VirtualLink(unsigned delayMsEachWay, unsigned bytesPerSecond)
  {
    if (::geteuid() != 0) {
      mError = "needs root for network namespaces of its own";
      return;
    }
    if (::access(cSwitch, X_OK) != 0 || ::access(cFilter, X_OK) != 0) {
      mError = "vde2 is missing (vde_switch, wirefilter): apt-get install vde2";
      return;
    }
    char pattern[] = "/tmp/norvale-bench-link-XXXXXX";
    if (!::mkdtemp(pattern)) {
      mError = "cannot make a folder";
      return;
    }
    mFolder = pattern;
    mServing = start({cSwitch, "-t", "nrvtap0", "-s", mFolder + "/serving"}, true, "serving-switch");
    mReading = start({cSwitch, "-t", "nrvtap1", "-s", mFolder + "/reading"}, true, "reading-switch");
    if (mServing.pid < 0 || mReading.pid < 0) {
      mError = "vde_switch did not start";
      return;
    }
    if (!configure(mServing, "nrvtap0", cServingAddress) || !configure(mReading, "nrvtap1", cReadingAddress)) {
      mError = "the tap devices could not be set up (see " + mFolder + "/ip.log)";
      return;
    }
    if (!waitFor([&] { return isSocket(mFolder + "/serving/ctl") && isSocket(mFolder + "/reading/ctl"); })) {
      mError = "the switches' control sockets did not appear";
      return;
    }
    mWire = start({cFilter, "-v", mFolder + "/serving:" + mFolder + "/reading", "-d", std::to_string(delayMsEachWay),
                   "-b", std::to_string(bytesPerSecond)},
                  false, "wirefilter");
    if (mWire.pid < 0) mError = "wirefilter did not start";
  }

  ~VirtualLink()
  {
    stop(mWire);
    stop(mServing);
    stop(mReading);
    if (!mFolder.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(mFolder, ec);
    }
  }
  VirtualLink(const VirtualLink&) = delete;
  VirtualLink& operator=(const VirtualLink&) = delete;

  bool up() const { return mError.empty(); }
  const std::string& error() const { return mError; }

  // Moves the calling thread into the namespace of `side`.
  bool enter(Side side) const
  {
    const Process& holder = side == Side::Serving ? mServing : mReading;
    const int fd = ::open(("/proc/" + std::to_string(holder.pid) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool entered = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return entered;
  }

private:
  static constexpr const char* cSwitch = "/usr/bin/vde_switch";
  static constexpr const char* cFilter = "/usr/bin/wirefilter";

  // A program of vde2 with its console on a pipe that stays open while the
  // object lives (both end at the end of their input).
  struct Process {
    pid_t pid = -1;
    int input = -1;
  };

  template <class F>
  static bool waitFor(F done)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  static bool isSocket(const std::string& path)
  {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
  }

  Process start(const std::vector<std::string>& argv, bool ownNamespace, const std::string& logName)
  {
    Process made;
    int console[2];
    if (::pipe2(console, O_CLOEXEC) != 0) return made;
    const std::string log = mFolder + "/" + logName + ".log";
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (ownNamespace && !benchnetns::enterOwnNetworkNamespace().empty()) ::_exit(126);
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(console[0], STDIN_FILENO);
      if (out >= 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
      }
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(console[0]);
    if (pid < 0) {
      ::close(console[1]);
      return made;
    }
    made.pid = pid;
    made.input = console[1];
    return made;
  }

  static void stop(Process& process)
  {
    if (process.input >= 0) ::close(process.input);
    process.input = -1;
    if (process.pid > 0) {
      ::kill(process.pid, SIGTERM);
      while (::waitpid(process.pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    process.pid = -1;
  }

  // The tap device appears once the switch runs: brought up with its address.
  bool configure(const Process& holder, const std::string& tap, const std::string& address)
  {
    const std::string ns = "--net=/proc/" + std::to_string(holder.pid) + "/ns/net";
    const std::string log = mFolder + "/ip.log";
    if (!waitFor([&] {
          return norvale::testing::runProgram({"/usr/bin/nsenter", ns, "/usr/sbin/ip", "link", "set", tap, "up"},
                                              log) == 0;
        }))
      return false;
    return norvale::testing::runProgram({"/usr/bin/nsenter", ns, "/usr/sbin/ip", "addr", "add", address + "/24", "dev",
                                         tap},
                                        log) == 0;
  }

  std::string mFolder;
  std::string mError;
  Process mServing;
  Process mReading;
  Process mWire;
};

}  // namespace bench
