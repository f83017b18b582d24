#pragma once
// application::dm::UserIdentity: the address text of a user object (the
// owner's endpoint and the object's identity). Compared as a text.
#include "domainmodel/values/SerializableIdentity.h"

namespace application::dm {

class UserIdentity : public SerializableIdentity {
public:
  UserIdentity() = default;
  explicit UserIdentity(const std::string& address) : SerializableIdentity(address) {}
};

}  // namespace application::dm
