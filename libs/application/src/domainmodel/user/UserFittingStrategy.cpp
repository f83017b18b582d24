#include "domainmodel/user/UserFittingStrategy.h"

#include <istream>
#include <ostream>

namespace application::dm {

const hx::EnumNameTable UserFittingStrategy2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(Follow_Console),
    HX_ENUM_NAME(Follow_User),
    HX_ENUM_NAME(Follow_Supporter),
});

namespace {
hx::EnumReverseTable gStrategyNames;
}

std::ostream& operator<<(std::ostream& os, UserFittingStrategy value)
{
  return hx::printEnumValue(os, UserFittingStrategy2String, "UserFittingStrategy", value);
}

std::istream& operator>>(std::istream& is, UserFittingStrategy& value)
{
  return hx::parseEnumValueOf(is, UserFittingStrategy2String, gStrategyNames, value);
}

}  // namespace application::dm
