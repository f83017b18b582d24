#pragma once
// An X server of the screen tests' own: Xvfb on a free display number with
// one 1280 x 1024 screen of 24 bits at 96 dpi, and the openbox window
// manager on it, so that windows get frames, stacking and focus as on a
// desktop. Both are children of the test process and die with it.
//
// Used from the main thread; the process's DISPLAY stays as it is (the
// screen-test main points it at its display). start() returns once the
// window manager answers requests, so that a window mapped right after is
// managed; it reports what went wrong in `error` and leaves nothing running.
// stop() ends both children (also called by the destructor).
#include <string>
#include <sys/types.h>
#include <vector>

namespace norvale::testing {

// Forks and runs `args` with standard input, output and error on /dev/null;
// the child gets SIGTERM when the test process dies. `keepFd` stays open in
// the child; `environment` ("NAME=value") is the child's on top of the
// process's. Returns the child's pid or -1.
pid_t spawnQuietly(const std::vector<std::string>& args, int keepFd = -1,
                   const std::vector<std::string>& environment = {});
// Ends the child: SIGTERM, SIGKILL after 5 s, collected; `pid` becomes -1.
// Nothing for a pid of 0 or below.
void endChild(pid_t& pid);

class VirtualDisplay {
public:
  // How long the server may take to announce its display and the window
  // manager to take over the screen.
  static constexpr int cStartSeconds = 20;

  VirtualDisplay() = default;
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool start(std::string& error);
  void stop();

  // ":N" once started, empty before.
  const std::string& name() const { return mName; }

private:
  bool startServer(std::string& error);
  bool startWindowManager(std::string& error);

  pid_t mServer = -1;
  pid_t mWindowManager = -1;
  std::string mName;
};

}  // namespace norvale::testing
