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

namespace norvale::testing {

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
