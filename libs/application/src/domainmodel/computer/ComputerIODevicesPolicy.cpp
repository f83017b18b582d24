#include "domainmodel/computer/ComputerIODevicesPolicy.h"

#include <istream>
#include <ostream>

namespace application::dm {

const hx::EnumNameTable cComputerIODevicesPolicy2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(IODevicesDefault),
    HX_ENUM_NAME(Viewable_noInput),
    HX_ENUM_NAME(Blackscreen_noInput),
    HX_ENUM_NAME(DisableWallpaper),
    HX_ENUM_NAME(DisableEffects),
});

namespace {
hx::EnumReverseTable gPolicyNames;
}  // namespace

std::ostream& operator<<(std::ostream& os, ComputerIODevicesPolicy value)
{
  return hx::printEnumValue(os, cComputerIODevicesPolicy2String, "ComputerIODevicesPolicy", value);
}

std::istream& operator>>(std::istream& is, ComputerIODevicesPolicy& value)
{
  return hx::parseEnumValueOf(is, cComputerIODevicesPolicy2String, gPolicyNames, value);
}

}  // namespace application::dm
