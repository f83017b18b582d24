#pragma once
// application::dm::UserFittingStrategy: the rule by which a remembered
// participant is recognised again later (LastingUserDescription). Stored by
// name; printing writes the name or "unknown UserFittingStrategy id (<n>)",
// parsing accepts exactly a name (case-sensitive) and otherwise sets
// failbit and leaves the value. The table is filled before main runs; any
// thread.
#include "EnumNameTable.h"

#include <cstdint>
#include <iosfwd>

namespace application::dm {

enum UserFittingStrategy : std::int32_t {
  // The same computer.
  Follow_Console = 0,
  // The same computer, logon path and log-on session.
  Follow_User = 1,
  // The same company account and account name.
  Follow_Supporter = 2,
};

extern const hx::EnumNameTable UserFittingStrategy2String;

std::ostream& operator<<(std::ostream& os, UserFittingStrategy value);
std::istream& operator>>(std::istream& is, UserFittingStrategy& value);

}  // namespace application::dm
