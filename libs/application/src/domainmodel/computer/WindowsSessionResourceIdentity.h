#pragma once
// application::dm::WindowsSessionResourceIdentity: the address text of a
// log-on session's resource object. Compared as a text.
#include "domainmodel/values/SerializableIdentity.h"

namespace application::dm {

class WindowsSessionResourceIdentity : public SerializableIdentity {
public:
  WindowsSessionResourceIdentity() = default;
  explicit WindowsSessionResourceIdentity(const std::string& address) : SerializableIdentity(address) {}
};

}  // namespace application::dm
