#pragma once
// service::WindowsSessionInfo: one log-on session (id, user, domain, window
// station) as it travels in remote calls; made from, or re-set from, the
// foundation's session record, whose connect state it does not carry.
//
// Written as the complex value "WindowsSessionInfo": the session id as an
// unsigned 32-bit integer, then userName, domain and winStationName; read
// back in that order.
//
// A value; no lock. Reading a message that does not fit throws the
// message's errors and leaves the fields read so far.
#include "presentation/ISerializable.h"

#include <cstdint>
#include <string>

namespace hx::threading {
struct WindowsSessionInfo;
}

namespace service {

class WindowsSessionInfo : public sl::ISerializable {
public:
  WindowsSessionInfo() = default;
  explicit WindowsSessionInfo(const hx::threading::WindowsSessionInfo& record);
  void set(const hx::threading::WindowsSessionInfo& record);

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;

  bool operator==(const WindowsSessionInfo& other) const;

  std::uint32_t sessionId = 0xFFFFFFFFu;
  std::string userName;
  std::string domain;
  std::string winStationName;
};

}  // namespace service
