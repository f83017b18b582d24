#pragma once
// service::PsFinishMode: when a remote-process instance ends. Carried on the
// instance's command line and in its record by name; a value without a name
// prints as "unknown PsFinishMode id (<n>)", and parsing takes one exact,
// case-sensitive name, else sets the stream's fail state and leaves the
// value. The table is read-only after static initialisation; any thread.
#include "EnumNameTable.h"

#include <cstdint>
#include <iosfwd>

namespace service {

enum PsFinishMode : std::int32_t {
  // After a finish request has come and the command has ended; also the
  // meaning when no mode is given.
  ByRequest = 0,
  IfParentFinishes = 1,
  IfCmdFinishes = 2,
  IfParentAndCmdFinishes = 3,
};

extern const hx::EnumNameTable PsFinishMode2String;

std::ostream& operator<<(std::ostream& os, PsFinishMode value);
std::istream& operator>>(std::istream& is, PsFinishMode& value);

}  // namespace service
