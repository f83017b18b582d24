#pragma once
// An X server of the screen tests' own: Xvfb on a free display number with
// one 1280 x 1024 screen of 24 bits at 96 dpi, and the openbox window
// manager on it, so that windows get frames, stacking and focus as on a
// desktop. Both are children of the test process and die with it.
//
// One object per process, used from the main thread. start() reports what
// went wrong in `error` and leaves nothing running; stop() ends both
// children (also called by the destructor).
#include <string>
#include <sys/types.h>
#include <vector>

namespace norvale::testing {

// Forks and runs `args` with standard input, output and error on /dev/null;
// the child gets SIGTERM when the test process dies. `keepFd` stays open in
// the child. Returns the child's pid or -1.
pid_t spawnQuietly(const std::vector<std::string>& args, int keepFd = -1);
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
