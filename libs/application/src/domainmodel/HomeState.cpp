#include "domainmodel/HomeState.h"

#include <istream>
#include <ostream>

namespace application::dm {

const hx::EnumNameTable HomeState2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(HOME_ONLINE),
    HX_ENUM_NAME(HOME_OFFLINE),
});

namespace {
hx::EnumReverseTable gHomeStateNames;
}  // namespace

std::ostream& operator<<(std::ostream& os, HomeState value)
{
  return hx::printEnumValue(os, HomeState2String, "HomeState", value);
}

std::istream& operator>>(std::istream& is, HomeState& value)
{
  return hx::parseEnumValueOf(is, HomeState2String, gHomeStateNames, value);
}

}  // namespace application::dm
