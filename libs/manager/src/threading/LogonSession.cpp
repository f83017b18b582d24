#include "threading/LogonSession.h"

namespace hx::threading {

const hx::EnumNameTable LOGON_SESSION_ID2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(ActiveConsoleSessionId),
    HX_ENUM_NAME(CurrentSessionId),
    HX_ENUM_NAME(InvalidSessionId),
    HX_ENUM_NAME(SessionId0),
    HX_ENUM_NAME(SessionId1),
    HX_ENUM_NAME(SessionId2),
    HX_ENUM_NAME(SessionId3),
    HX_ENUM_NAME(SessionId4),
});

const char* const cLOGON_USER = "LOGON_USER";
const char* const cCONSOLE_LOGON_USER = "CONSOLE_LOGON_USER";
const char* const cSYSTEM = "SYSTEM";
const char* const cDefaultDesktop = "Default";

namespace {
constinit hx::EnumReverseTable gLogonSessionIdByName;
}  // namespace

std::ostream& operator<<(std::ostream& os, LOGON_SESSION_ID id)
{
  return hx::printEnumValue(os, LOGON_SESSION_ID2String, "LOGON_SESSION_ID", id);
}

std::istream& operator>>(std::istream& is, LOGON_SESSION_ID& id)
{
  int value = id;
  hx::parseEnumValue(is, LOGON_SESSION_ID2String, gLogonSessionIdByName, value);
  id = static_cast<LOGON_SESSION_ID>(value);
  return is;
}

}  // namespace hx::threading
