#include "startup/TiremEnums.h"

#include <istream>
#include <ostream>

namespace tirem {

const hx::EnumNameTable OS2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(osWin32),
    HX_ENUM_NAME(osMacOSx),
    HX_ENUM_NAME(osLinux),
    HX_ENUM_NAME(osUnknown),
    HX_ENUM_NAME(osDontCare),
});

const hx::EnumNameTable FLAVOUR2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(debug),
    HX_ENUM_NAME(release),
    HX_ENUM_NAME(dontCare),
});

const hx::EnumNameTable DEMAND2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(undefined),
    HX_ENUM_NAME(immediately),
    HX_ENUM_NAME(future),
    HX_ENUM_NAME(demandDontCare),
});

const hx::EnumNameTable COMPONENT2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(unknown),
    HX_ENUM_NAME(tirem_app),
    HX_ENUM_NAME(flashplayer),
    HX_ENUM_NAME(artifacts),
    HX_ENUM_NAME(setup),
    HX_ENUM_NAME(logging),
    HX_ENUM_NAME(begin_custom_components),
});

const hx::EnumNameTable COMPONENT_ROLE2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(guest),
    HX_ENUM_NAME(remoteHost),
    HX_ENUM_NAME(host),
    HX_ENUM_NAME(guestSetup),
    HX_ENUM_NAME(remoteHostSetup),
    HX_ENUM_NAME(hostSetup),
    HX_ENUM_NAME(flashRuntime),
    HX_ENUM_NAME(unittest),
    HX_ENUM_NAME(roleUndefined),
    HX_ENUM_NAME(roleDontCare),
});

namespace {

constinit hx::EnumReverseTable gOSNames;
constinit hx::EnumReverseTable gFlavourNames;
constinit hx::EnumReverseTable gDemandNames;
constinit hx::EnumReverseTable gComponentNames;
constinit hx::EnumReverseTable gRoleNames;

}  // namespace

std::ostream& operator<<(std::ostream& os, _OS value)
{
  return hx::printEnumValue(os, OS2String, "_OS", value);
}

std::ostream& operator<<(std::ostream& os, FLAVOUR value)
{
  return hx::printEnumValue(os, FLAVOUR2String, "FLAVOUR", value);
}

std::ostream& operator<<(std::ostream& os, DEMAND value)
{
  return hx::printEnumValue(os, DEMAND2String, "DEMAND", value);
}

std::ostream& operator<<(std::ostream& os, COMPONENT value)
{
  return hx::printEnumValue(os, COMPONENT2String, "COMPONENT", value);
}

std::ostream& operator<<(std::ostream& os, COMPONENT_ROLE value)
{
  return hx::printEnumValue(os, COMPONENT_ROLE2String, "COMPONENT_ROLE", value);
}

std::istream& operator>>(std::istream& is, _OS& value)
{
  return hx::parseEnumValueOf(is, OS2String, gOSNames, value);
}

std::istream& operator>>(std::istream& is, FLAVOUR& value)
{
  return hx::parseEnumValueOf(is, FLAVOUR2String, gFlavourNames, value);
}

std::istream& operator>>(std::istream& is, DEMAND& value)
{
  return hx::parseEnumValueOf(is, DEMAND2String, gDemandNames, value);
}

std::istream& operator>>(std::istream& is, COMPONENT& value)
{
  return hx::parseEnumValueOf(is, COMPONENT2String, gComponentNames, value);
}

std::istream& operator>>(std::istream& is, COMPONENT_ROLE& value)
{
  return hx::parseEnumValueOf(is, COMPONENT_ROLE2String, gRoleNames, value);
}

_OS currentOS()
{
  return osLinux;
}

FLAVOUR currentFlavour()
{
  return release;
}

COMPONENT_ROLE setupRoleFromProductRole(COMPONENT_ROLE role)
{
  switch (role) {
    case guest:
      return guestSetup;
    case remoteHost:
      return remoteHostSetup;
    case host:
      return hostSetup;
    default:
      return role;
  }
}

}  // namespace tirem
