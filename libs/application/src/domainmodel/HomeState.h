#pragma once
// application::dm::HomeState: whether the process that owns a distributed
// object is still connected to the server. The owner writes it by name
// into the object's entry in the key/value store ("HOME_ONLINE" while it
// publishes, "HOME_OFFLINE" once its session with the server ended), and
// the foreign copies read it back.
//
// Printing writes the name, or "unknown HomeState id (<number>)". Parsing
// reads one whitespace-delimited word, compared case-sensitively with the
// names; any other word (or none) sets failbit and leaves the variable
// unchanged. The table is filled before main runs; any thread.
#include "EnumNameTable.h"

#include <cstdint>
#include <iosfwd>

namespace application::dm {

enum HomeState : std::int32_t {
  HOME_ONLINE = 0,
  HOME_OFFLINE = 1,
};

extern const hx::EnumNameTable HomeState2String;

std::ostream& operator<<(std::ostream& os, HomeState value);
std::istream& operator>>(std::istream& is, HomeState& value);

}  // namespace application::dm
