#pragma once
// Log-on sessions and the special users of process descriptions.
//
// hx::threading::LOGON_SESSION_ID names a log-on session: a session number
// (0 and up) or one of the symbolic values below. It prints and parses by the
// names of LOGON_SESSION_ID2String; a value without a name prints as
// "unknown LOGON_SESSION_ID id (<n>)", and parsing takes one word that must
// be one of the names exactly (case-sensitive), else the stream fails and the
// value stays. Read-only tables; safe from any thread.
#include "EnumNameTable.h"

#include <iosfwd>

namespace hx::threading {

enum LOGON_SESSION_ID : int {
  ActiveConsoleSessionId = -3,
  CurrentSessionId = -2,
  InvalidSessionId = -1,
  SessionId0 = 0,
  SessionId1 = 1,
  SessionId2 = 2,
  SessionId3 = 3,
  SessionId4 = 4,
};

extern const hx::EnumNameTable LOGON_SESSION_ID2String;

std::ostream& operator<<(std::ostream& os, LOGON_SESSION_ID id);
std::istream& operator>>(std::istream& is, LOGON_SESSION_ID& id);

// User names with a meaning of their own in process descriptions: the user
// of the current session, the user at the console, the system account.
extern const char* const cLOGON_USER;
extern const char* const cCONSOLE_LOGON_USER;
extern const char* const cSYSTEM;

// The name of the one desktop of this platform.
extern const char* const cDefaultDesktop;

}  // namespace hx::threading
