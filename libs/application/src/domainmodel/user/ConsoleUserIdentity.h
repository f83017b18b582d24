#pragma once
// application::dm::ConsoleUserIdentity: the address text of a user object
// of the kind "ConsoleUser", as the computer record's queries hand it out.
// Compared as a text; empty when no such user was found.
#include "domainmodel/user/UserIdentity.h"

namespace application::dm {

class ConsoleUserIdentity : public UserIdentity {
public:
  ConsoleUserIdentity() = default;
  explicit ConsoleUserIdentity(const std::string& address) : UserIdentity(address) {}
};

}  // namespace application::dm
