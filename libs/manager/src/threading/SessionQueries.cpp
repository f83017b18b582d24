#include "threading/SessionQueries.h"

#include "threading/ProcessOptions.h"
#include "OsErrorMap.h"
#include "threading/unix/SessionLayer.h"

#include <cerrno>
#include <strings.h>

namespace hx::threading {
namespace {
bool isLoginWindowUser(const std::string& user) { return user.empty() || strcasecmp(user.c_str(), "loginwindow") == 0; }

ErrorID currentUser(std::string& user)
{
  std::string name;
  errno = 0;
  if (!posix::sessionLayer().loginName(name)) return hx::getLastError(hx_UnknownOsError);
  user = name;
  return NoError;
}
}  // namespace

bool isWindowServerRunning() { return posix::sessionLayer().windowServerRunning(); }

bool isOnLoginWindow()
{
  auto& layer = posix::sessionLayer();
  if (!layer.windowServerRunning()) return false;
  return isLoginWindowUser(layer.consoleUser());
}

int getCurrentSessionId()
{
  auto& layer = posix::sessionLayer();
  posix::SessionLayer::SecuritySession session;
  if (!layer.securitySession(session)) return -1;
  const bool windowServer = layer.windowServerRunning();
  if (!session.userLoggedIn) return windowServer ? 0 : -1;
  if (windowServer && isLoginWindowUser(layer.consoleUser())) return 0;
  return static_cast<int>(session.id);
}

int translateSession(int sessionId) { return sessionId == CurrentSessionId ? getCurrentSessionId() : 0; }

LOGON_SESSION_ID getSession(long processId) { return ProcessOptions(processId).mConsoleSession; }

ErrorID getUserAndDomainFromSession(LOGON_SESSION_ID, std::string& user, std::string&) { return currentUser(user); }

ErrorID getUserAndDomainFromProcess(long, std::string& user, std::string&) { return currentUser(user); }

bool isElevated() { return true; }
bool isRunningAsService() { return false; }
bool isRunningAsAdmin() { return false; }
bool isRunningAsRemoteSession(int) { return false; }
bool isRunningAsGuest() { return false; }
int getStartSession() { return 0; }
int getCurrentInputSession() { return 0; }
int getConsoleSession() { return 0; }
bool isSessionActive(int) { return true; }
bool IsCurrentSessionStartSession() { return true; }
bool accountExists(const std::string&, const std::string&, bool) { return true; }
int getCurrentWindowsSessionList(std::vector<WindowsSessionInfo>&) { return 0; }
int LoadClipboardWithString(const std::string&) { return 0; }

}  // namespace hx::threading
