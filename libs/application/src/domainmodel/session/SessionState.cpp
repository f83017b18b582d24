#include "domainmodel/session/SessionState.h"

#include <istream>
#include <ostream>

namespace application::dm {

const hx::EnumNameTable SessionState2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(SESSION_CLOSED),
    HX_ENUM_NAME(SESSION_STOPPING_RECORD),
    HX_ENUM_NAME(SESSION_START_COLLECTING_COMMENTS),
    HX_ENUM_NAME(SESSION_COLLECTING_INQUIRY_COMMENTS),
    HX_ENUM_NAME(SESSION_COLLECTING_COMMENTS),
    HX_ENUM_NAME(SESSION_GENERATE_REPORT),
    HX_ENUM_NAME(SESSION_GENERATING_REPORT),
    HX_ENUM_NAME(SESSION_OPEN),
});

std::ostream& operator<<(std::ostream& os, SessionState value)
{
  return hx::printEnumValue(os, SessionState2String, "SessionState", value);
}

std::istream& operator>>(std::istream& is, SessionState& value)
{
  static hx::EnumReverseTable reverse;
  return hx::parseEnumValueOf(is, SessionState2String, reverse, value);
}

}  // namespace application::dm
