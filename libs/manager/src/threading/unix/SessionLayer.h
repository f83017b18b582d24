#pragma once
// hx::threading::posix::SessionLayer: the questions about log-on sessions and
// users that the session queries put to the operating system. The installed
// instance is the Linux layer (LinuxSessionLayer) unless a test replaced it.
// The Linux layer may be called from any thread.
#include <cstdint>
#include <memory>
#include <string>

namespace hx::threading::posix {

class SessionLayer {
public:
  struct SecuritySession {
    std::uint32_t id = 0;
    // False for a process outside any log-in session.
    bool userLoggedIn = false;
  };

  virtual ~SessionLayer();

  // The log-in session of the calling process; false when it cannot be told.
  virtual bool securitySession(SecuritySession& out) = 0;
  // The user at the console; empty when there is none.
  virtual std::string consoleUser() = 0;
  // Whether a window server runs on this machine.
  virtual bool windowServerRunning() = 0;
  // The log-in name of the calling process; false, with errno telling why
  // where the system says so, when there is none.
  virtual bool loginName(std::string& out) = 0;

  // The installed instance.
  static SessionLayer& current();
  // Installs `layer` (null: the Linux layer again) and returns the one it replaces.
  static std::unique_ptr<SessionLayer> replace(std::unique_ptr<SessionLayer> layer);
};

}  // namespace hx::threading::posix
