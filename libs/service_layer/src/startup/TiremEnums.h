#pragma once
// The enumerations with which the update and tool descriptions and the
// product repository describe a product and its components: operating
// system, build flavour, update demand, component kind and component role.
// Each prints and parses by name through its table; a value without a name
// prints as "unknown <enumeration> id (<number>)", and parsing takes one
// word that must be exactly a name (letter case counts), else it sets the
// stream's fail state and leaves the value.
//
// The tables are filled before main runs and read-only afterwards; the
// reverse tables are made once on the first parse. Safe from any thread.
#include "EnumNameTable.h"

#include <cstdint>
#include <iosfwd>

namespace tirem {

enum _OS : std::int32_t {
  osWin32 = 0,
  osMacOSx = 1,
  osLinux = 2,
  osUnknown = 3,
  osDontCare = 4,
};

enum FLAVOUR : std::int32_t {
  debug = 0,
  release = 1,
  dontCare = 2,
};

enum DEMAND : std::int32_t {
  undefined = 0,
  immediately = 1,
  future = 2,
  demandDontCare = 3,
};

// Bit values; combinations have no name.
enum COMPONENT : std::int32_t {
  unknown = 0,
  tirem_app = 1,
  flashplayer = 2,
  artifacts = 4,
  setup = 8,
  logging = 16,
  begin_custom_components = 32,
};

enum COMPONENT_ROLE : std::int32_t {
  guest = 0,
  remoteHost = 1,
  host = 2,
  guestSetup = 3,
  remoteHostSetup = 4,
  hostSetup = 5,
  flashRuntime = 6,
  unittest = 7,
  roleUndefined = 8,
  roleDontCare = 9,
};

extern const hx::EnumNameTable OS2String;
extern const hx::EnumNameTable FLAVOUR2String;
extern const hx::EnumNameTable DEMAND2String;
extern const hx::EnumNameTable COMPONENT2String;
extern const hx::EnumNameTable COMPONENT_ROLE2String;

std::ostream& operator<<(std::ostream& os, _OS value);
std::ostream& operator<<(std::ostream& os, FLAVOUR value);
std::ostream& operator<<(std::ostream& os, DEMAND value);
std::ostream& operator<<(std::ostream& os, COMPONENT value);
std::ostream& operator<<(std::ostream& os, COMPONENT_ROLE value);
std::istream& operator>>(std::istream& is, _OS& value);
std::istream& operator>>(std::istream& is, FLAVOUR& value);
std::istream& operator>>(std::istream& is, DEMAND& value);
std::istream& operator>>(std::istream& is, COMPONENT& value);
std::istream& operator>>(std::istream& is, COMPONENT_ROLE& value);

// The system for which update and tool packages are chosen: osLinux.
_OS currentOS();
// The flavour of this build as the product describes it: release.
FLAVOUR currentFlavour();

// The role of the setup of a product role: guest, remoteHost and host give
// their setup roles; every other role comes back unchanged.
COMPONENT_ROLE setupRoleFromProductRole(COMPONENT_ROLE role);

}  // namespace tirem
