#include "threading/LogonSession.h"

#include <istream>
#include <ostream>

namespace hx::threading {

const std::map<int, std::string> LOGON_SESSION_ID2String __attribute__((init_priority(1000))) = {
    {ActiveConsoleSessionId, "ActiveConsoleSessionId"},
    {CurrentSessionId, "CurrentSessionId"},
    {InvalidSessionId, "InvalidSessionId"},
    {SessionId0, "SessionId0"},
    {SessionId1, "SessionId1"},
    {SessionId2, "SessionId2"},
    {SessionId3, "SessionId3"},
    {SessionId4, "SessionId4"},
};

const char* const cLOGON_USER = "LOGON_USER";
const char* const cCONSOLE_LOGON_USER = "CONSOLE_LOGON_USER";
const char* const cSYSTEM = "SYSTEM";
const char* const cDefaultDesktop = "Default";

std::ostream& operator<<(std::ostream& os, LOGON_SESSION_ID id)
{
  const auto it = LOGON_SESSION_ID2String.find(static_cast<int>(id));
  if (it != LOGON_SESSION_ID2String.end()) return os << it->second;
  return os << "unknown LOGON_SESSION_ID id (" << static_cast<int>(id) << ")";
}

std::istream& operator>>(std::istream& is, LOGON_SESSION_ID& id)
{
  // Made with the first read; static initialisation keeps it free of races.
  static const std::map<std::string, int> byName = [] {
    std::map<std::string, int> reverse;
    for (const auto& [value, name] : LOGON_SESSION_ID2String) reverse.emplace(name, value);
    return reverse;
  }();
  std::string word;
  if (!(is >> word)) return is;
  const auto it = byName.find(word);
  if (it == byName.end()) {
    is.setstate(std::ios::failbit);
    return is;
  }
  id = static_cast<LOGON_SESSION_ID>(it->second);
  return is;
}

}  // namespace hx::threading
