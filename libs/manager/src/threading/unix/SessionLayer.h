#pragma once
// hx::threading::posix::SessionLayer: the questions about log-on sessions and
// users that the session queries put to the operating system, answered on
// Linux:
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
// The files can be named otherwise, and a test can stand in for the machine:
// derive, override and install the object with setSessionLayer. Safe from
// any thread; install and restore only while no other thread asks.
#include <cstdint>
#include <optional>
#include <string>

namespace hx::threading::posix {

class SessionLayer {
public:
  struct SecuritySession {
    std::uint32_t id = 0;
    // False for a process outside any log-in session.
    bool userLoggedIn = false;
  };
  struct Paths {
    std::string sessionIdFile;
    std::string x11SocketFolder;
    std::string utmpxFile;
  };

  // The system's files; the display from $DISPLAY at each question.
  SessionLayer();
  SessionLayer(Paths paths, std::optional<std::string> display);
  SessionLayer(const SessionLayer&) = delete;
  SessionLayer& operator=(const SessionLayer&) = delete;
  virtual ~SessionLayer();

  // The log-in session of the calling process; false when it cannot be told.
  virtual bool securitySession(SecuritySession& out);
  // The user at the console; empty when there is none.
  virtual std::string consoleUser();
  // Whether a window server runs on this machine.
  virtual bool windowServerRunning();
  // The log-in name of the calling process; false, with errno telling why
  // where the system says so, when there is none.
  virtual bool loginName(std::string& out);

  // ":<n>" for a display of this machine (":0", ":0.1", "unix:0"), the text
  // unchanged for any other.
  static std::string localDisplayName(const std::string& display);

private:
  Paths mPaths;
  std::optional<std::string> mDisplay;
};

// The installed layer (the real one unless a test installed another).
SessionLayer& sessionLayer();
// Installs `layer` and returns the previous one; nullptr restores the real
// layer. The caller keeps ownership and keeps the object alive while installed.
SessionLayer* setSessionLayer(SessionLayer* layer);

}  // namespace hx::threading::posix
