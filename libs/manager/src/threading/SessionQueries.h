#pragma once
// Log-on session, window-server and user queries.
//
// The interface comes from a platform on which sessions, desktops, user
// tokens and elevation are real. Here the log-on session, the console user,
// the window server and the log-in name are answered by the Linux layer
// (posix::SessionLayer: the audit session, the user of the active X display,
// the X sockets, getlogin_r and the password database); the rest are fixed
// answers that callers decide on. No locks; callable from any thread.
#include "ErrorID.h"
#include "threading/LogonSession.h"

#include <string>
#include <vector>

namespace hx::threading {

struct WindowsSessionInfo;

// True when a window server (an X server) runs on this machine.
bool isWindowServerRunning();
// False without a window server; otherwise true when there is no console
// user or the console user is "loginwindow" (in any case).
bool isOnLoginWindow();

// The log-in session of the calling process: -1 when it cannot be told, 0
// outside any log-in session while a window server runs (-1 without one), 0
// while the console shows the log-in window, else the session's id.
int getCurrentSessionId();
// CurrentSessionId gives getCurrentSessionId(); every other value gives 0.
int translateSession(int sessionId);
// The session of a process: that of the process's description, which this
// platform cannot tell: always 0, with the error line of that description.
LOGON_SESSION_ID getSession(long processId);

// The log-in name of the calling process as the user, whatever session or
// process is asked about; the domain stays as it is. NoError, or an error
// when there is no log-in name (user and domain then stay unchanged).
ErrorID getUserAndDomainFromSession(LOGON_SESSION_ID session, std::string& user, std::string& domain);
ErrorID getUserAndDomainFromProcess(long processId, std::string& user, std::string& domain);

// Fixed answers: the program runs elevated, not as a service, an
// administrator, a remote session or a guest; every session is session 0,
// active, and the start session; every account exists.
bool isElevated();
bool isRunningAsService();
bool isRunningAsAdmin();
bool isRunningAsRemoteSession(int sessionId);
bool isRunningAsGuest();
int getStartSession();
int getCurrentInputSession();
int getConsoleSession();
bool isSessionActive(int sessionId);
bool IsCurrentSessionStartSession();
bool accountExists(const std::string& user, const std::string& domain, bool flag);
// No session list and no clipboard here: 0, nothing changed.
int getCurrentWindowsSessionList(std::vector<WindowsSessionInfo>& list);
int LoadClipboardWithString(const std::string& text);

}  // namespace hx::threading
