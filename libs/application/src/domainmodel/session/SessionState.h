#pragma once
// application::dm::SessionState: where a support session stands, printed
// and parsed by name. A session object stands at -1 until its creation
// completes; that value has no name and prints as "unknown SessionState id
// (-1)". Parsing reads one word; any other word sets failbit and leaves
// the variable unchanged. The table is filled before main runs; any thread.
#include "EnumNameTable.h"

#include <cstdint>
#include <iosfwd>

namespace application::dm {

enum SessionState : std::int32_t {
  SESSION_NOT_CREATED = -1,
  SESSION_CLOSED = 0,
  SESSION_STOPPING_RECORD = 1,
  SESSION_START_COLLECTING_COMMENTS = 2,
  SESSION_COLLECTING_INQUIRY_COMMENTS = 3,
  SESSION_COLLECTING_COMMENTS = 4,
  SESSION_GENERATE_REPORT = 5,
  SESSION_GENERATING_REPORT = 6,
  SESSION_OPEN = 7,
};

extern const hx::EnumNameTable SessionState2String;

std::ostream& operator<<(std::ostream& os, SessionState value);
std::istream& operator>>(std::istream& is, SessionState& value);

}  // namespace application::dm
