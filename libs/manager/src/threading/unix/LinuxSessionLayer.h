#pragma once
// hx::threading::posix::LinuxSessionLayer: log-on session and user answers on
// Linux.
// - The log-in session is the kernel's audit session id
//   ("/proc/self/sessionid"); the value 4294967295 marks a process that no
//   log-in started.
// - The console user is the user logged in at the active X display: the
//   newest live USER_PROCESS entry of the utmpx file whose line or host names
//   that display (":<n>", taken from $DISPLAY, ":0" when it is not set);
//   without such an entry, the current user.
// - A window server runs when the X socket folder ("/tmp/.X11-unix") holds a
//   socket "X<n>".
// - The log-in name comes from getlogin_r, else from the password database.
// The files can be named otherwise, for tests. Safe from any thread.
#include "threading/unix/SessionLayer.h"

#include <optional>

namespace hx::threading::posix {

class LinuxSessionLayer : public SessionLayer {
public:
  struct Paths {
    std::string sessionIdFile;
    std::string x11SocketFolder;
    std::string utmpxFile;
  };

  // The system's files; the display from $DISPLAY at each question.
  LinuxSessionLayer();
  LinuxSessionLayer(Paths paths, std::optional<std::string> display);

  bool securitySession(SecuritySession& out) override;
  std::string consoleUser() override;
  bool windowServerRunning() override;
  bool loginName(std::string& out) override;

  // ":<n>" for a display of this machine (":0", ":0.1", "unix:0"), the text
  // unchanged for any other.
  static std::string localDisplayName(const std::string& display);

private:
  Paths mPaths;
  std::optional<std::string> mDisplay;
};

}  // namespace hx::threading::posix
