#include "domainmodel/user/TemporaryUserDescription.h"

#include "EnumFromText.h"
#include "TextConversion.h"
#include "domainmodel/user/StoredVersion.h"
#include "domainmodel/user/User.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"
#include "presentation/PlainJsonCursor.h"
#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"
#include "threading/Thread.h"

namespace application::dm {

TemporaryUserDescription::~TemporaryUserDescription() = default;

TemporaryUserDescription::Ptr TemporaryUserDescription::create(::service::ServiceRepository& services,
                                                               const hx::smart_ptr::SmartPtr<User>& user,
                                                               tirem::COMPONENT_ROLE role)
{
  Ptr description(new TemporaryUserDescription());
  TemporaryUserDescription& d = *description;
  d.mUserIdentity = user->userIdentity();
  d.mWindowsSessionId = user->windowsSessionId();
  d.mProcessId = static_cast<std::uint64_t>(hx::threading::GetCurrentProcessID());
  d.mLevelableState = user->levelableState();
  d.mResourceIdentity = user->resourceIdentity();
  d.mUserType = user->getType();
  d.mLogonName = user->logonName();
  d.mComponentRole = role;
  if (const auto rpc = services.instance<::service::RpcService>()) d.mCreationTime = rpc->currentServerTime();
  return description;
}

void TemporaryUserDescription::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, "AssignedComputer");
  message.WriteString(getVersion());
  message.WriteString(mUserIdentity);
  message.WriteString(mResourceIdentity);
  message.WriteSignedInt(mLevelableState);
  message.WriteSignedInt(mWindowsSessionId);
  message.WriteString(mUserType);
  message.WriteString(mLogonName);
  message.WriteString(hx::toString(mComponentRole));
  message.WriteUnsignedLong(mProcessId);
  message.WriteString(mCreationTime.toISO8601_w_MS());
}

sl::ISerializable* TemporaryUserDescription::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  std::string text;
  message.ReadString(text);
  const StoredVersion stored(text);
  message.ReadString(text);
  mUserIdentity = UserIdentity(text);
  message.ReadString(mResourceIdentity);
  int state = mLevelableState;
  message.ReadSignedInt(state);
  mLevelableState = static_cast<UAC_Level_State>(state);
  message.ReadSignedInt(mWindowsSessionId);
  if (stored.carries("1.1")) message.ReadString(mUserType);
  if (stored.carries("1.2")) message.ReadString(mLogonName);
  // A reader that learns no role must not keep one it had: the role tells
  // peers whether a remote host runs on the computer.
  mComponentRole = tirem::roleUndefined;
  if (stored.carries("1.3")) {
    message.ReadString(text);
    mComponentRole = hx::fromString<tirem::COMPONENT_ROLE>(text, tirem::roleUndefined, tirem::roleUndefined);
  }
  if (stored.carries("1.4")) {
    unsigned long processId = mProcessId;
    message.ReadUnsignedLong(processId);
    mProcessId = processId;
    message.ReadString(text);
    mCreationTime = DateTime::fromISO8601(text);
  } else {
    mProcessId = cNoProcessId;
  }
  return this;
}

bool TemporaryUserDescription::readWrittenForm(std::string_view text)
{
  // Room for the texts that are converted, kept by the thread.
  static thread_local std::string scratch;
  sl::PlainJsonCursor cursor(text);
  std::int64_t number = 0;
  if (!cursor.openArray() || !cursor.openArray() || !cursor.readString(scratch)) return false;
  const StoredVersion stored(scratch);
  if (!cursor.readString(scratch)) return false;
  mUserIdentity = UserIdentity(scratch);
  if (!cursor.readString(mResourceIdentity) || !cursor.readInteger(number)) return false;
  // Integers give their low bits, as the message reads them.
  mLevelableState = static_cast<UAC_Level_State>(static_cast<std::int32_t>(static_cast<std::uint32_t>(number)));
  if (!cursor.readInteger(number)) return false;
  mWindowsSessionId = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
  if (stored.carries("1.1") && !cursor.readString(mUserType)) return false;
  if (stored.carries("1.2") && !cursor.readString(mLogonName)) return false;
  mComponentRole = tirem::roleUndefined;
  if (stored.carries("1.3")) {
    if (!cursor.readString(scratch)) return false;
    mComponentRole = hx::enumFromText(scratch, tirem::COMPONENT_ROLE2String, tirem::roleUndefined, tirem::roleUndefined);
  }
  if (stored.carries("1.4")) {
    if (!cursor.readInteger(number) || !cursor.readString(scratch)) return false;
    mProcessId = static_cast<std::uint64_t>(number);
    mCreationTime = DateTime::fromISO8601(scratch);
  } else {
    mProcessId = cNoProcessId;
  }
  return cursor.closeArray() && cursor.closeArray();
}

}  // namespace application::dm
