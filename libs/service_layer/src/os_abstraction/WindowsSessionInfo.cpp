#include "os_abstraction/WindowsSessionInfo.h"

#include "presentation/Message.h"
#include "presentation/MessageScopes.h"
#include "threading/WindowsSessionInfo.h"

namespace service {

WindowsSessionInfo::WindowsSessionInfo(const hx::threading::WindowsSessionInfo& record) { set(record); }

void WindowsSessionInfo::set(const hx::threading::WindowsSessionInfo& record)
{
  sessionId = static_cast<std::uint32_t>(record.mSessionId);
  userName = record.mUserName;
  domain = record.mDomain;
  winStationName = record.mWinStationName;
}

void WindowsSessionInfo::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, "WindowsSessionInfo");
  message.WriteUnsignedInt(sessionId);
  message.WriteString(userName);
  message.WriteString(domain);
  message.WriteString(winStationName);
}

sl::ISerializable* WindowsSessionInfo::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  unsigned int id = 0;
  message.ReadUnsignedInt(id);
  sessionId = id;
  message.ReadString(userName);
  message.ReadString(domain);
  message.ReadString(winStationName);
  return this;
}

bool WindowsSessionInfo::operator==(const WindowsSessionInfo& other) const
{
  return sessionId == other.sessionId && userName == other.userName && domain == other.domain &&
         winStationName == other.winStationName;
}

}  // namespace service
