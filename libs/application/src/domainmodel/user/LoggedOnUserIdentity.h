#pragma once
// application::dm::LoggedOnUserIdentity: the address text of a user object
// of the kind "LoggedOnUser", as the computer record's queries hand it out.
// Compared as a text; empty when no such user was found.
#include "domainmodel/user/UserIdentity.h"

namespace application::dm {

class LoggedOnUserIdentity : public UserIdentity {
public:
  LoggedOnUserIdentity() = default;
  explicit LoggedOnUserIdentity(const std::string& address) : UserIdentity(address) {}
};

}  // namespace application::dm
