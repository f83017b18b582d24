#include "domainmodel/user/TemporaryUserDescription.h"

#include "TextConversion.h"
#include "domainmodel/user/StoredVersion.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"

namespace application::dm {

TemporaryUserDescription::~TemporaryUserDescription() = default;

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
  mUserIdentity = Identity(text);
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

}  // namespace application::dm
