#pragma once
// application::dm::SessionNameIdentity: the identity of a session name,
// "SessionName~" and the session ID (eight digits). Its name part is the
// session ID that file names and the session log show.
#include "domainmodel/values/SerializableIdentity.h"

namespace application::dm {

class SessionNameIdentity : public SerializableIdentity {
public:
  static constexpr const char* cTypeName = "SessionName";

  SessionNameIdentity() = default;
  explicit SessionNameIdentity(const std::string& text) : SerializableIdentity(cTypeName, text) {}
};

}  // namespace application::dm
