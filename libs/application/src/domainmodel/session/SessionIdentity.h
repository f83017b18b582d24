#pragma once
// application::dm::SessionIdentity: the identity text of a support session.
// Compared as a text.
#include "domainmodel/values/SerializableIdentity.h"

namespace application::dm {

class SessionIdentity : public SerializableIdentity {
public:
  static constexpr const char* cTypeName = "Session";

  SessionIdentity() = default;
  explicit SessionIdentity(const std::string& text) : SerializableIdentity(cTypeName, text) {}
};

}  // namespace application::dm
