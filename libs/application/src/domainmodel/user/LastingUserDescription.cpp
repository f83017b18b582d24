#include "domainmodel/user/LastingUserDescription.h"

#include "EnumFromText.h"
#include "RandomPattern.h"
#include "TextConversion.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"
#include "presentation/PlainJsonCursor.h"
#include "domainmodel/user/StoredVersion.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"

namespace application::dm {
LastingUserDescription::~LastingUserDescription() = default;

namespace {
std::string newDescriptionUuid() { return std::createUID(std::string(15, '~')); }
}  // namespace

LastingUserDescription::Ptr LastingUserDescription::createByUser(const hx::smart_ptr::SmartPtr<User>& user)
{
  Ptr description(new LastingUserDescription());
  LastingUserDescription& d = *description;
  d.mAccountName = user->logonName();
  if (user->isSupporter()) {
    d.mStrategy = Follow_Supporter;
    // The kind test goes by type name, which a foreign copy reports too;
    // only a supporter object can say its account.
    if (const auto* supporter = dynamic_cast<const Supporter*>(user.get())) {
      d.mCompanyAccountIdentity = supporter->companyAccountIdentity();
      d.mAccountName = supporter->accountName();
    }
  } else if (user->isInConsoleWindowsSession() || user->isConsole()) {
    d.mStrategy = Follow_Console;
  } else {
    d.mStrategy = Follow_User;
  }
  d.mUserType = user->getType();
  d.mUserIdentity = UserIdentity(user->getAddr());
  d.mComputerIdentity = user->computerIdentity();
  d.mUserRights = user->levelableState();
  d.mLogonPath = user->logonPath();
  d.mDisplayName = user->displayName();
  d.mWindowsSessionId = user->windowsSessionId();
  d.mUuid = UUID(newDescriptionUuid());
  d.mOs = user->os();
  return description;
}

LastingUserDescription::Ptr LastingUserDescription::createByRegisteredSupporter(
    const std::string& displayName, const std::string& accountName, const CompanyAccountIdentity& companyAccount)
{
  Ptr description(new LastingUserDescription());
  description->mStrategy = Follow_Supporter;
  description->mCompanyAccountIdentity = companyAccount;
  description->mUserType = "Supporter";
  description->mDisplayName = displayName;
  description->mAccountName = accountName;
  description->mUuid = UUID(newDescriptionUuid());
  description->mOs = tirem::osDontCare;
  return description;
}

bool LastingUserDescription::isSameUser(const Ptr& other) const
{
  if (!other) return false;
  if (!mUserIdentity.empty() && mUserIdentity == other->mUserIdentity) return true;
  if (mStrategy != other->mStrategy) return false;
  switch (mStrategy) {
  case Follow_Console:
    return mComputerIdentity == other->mComputerIdentity;
  case Follow_User:
    return mComputerIdentity == other->mComputerIdentity && mLogonPath == other->mLogonPath &&
           mWindowsSessionId == other->mWindowsSessionId;
  case Follow_Supporter:
    return mCompanyAccountIdentity == other->mCompanyAccountIdentity && mAccountName == other->mAccountName;
  }
  // A rule this program does not know cannot tell two people apart.
  return true;
}

bool LastingUserDescription::isSameUser(const UserIdentity& userIdentity) const
{
  return !mUserIdentity.empty() && mUserIdentity == userIdentity;
}

bool LastingUserDescription::isSameUser(const hx::smart_ptr::SmartPtr<User>& user) const
{
  return user && isSameUser(createByUser(user));
}

bool LastingUserDescription::haveEqualUserIdentities(const Ptr& a, const Ptr& b)
{
  return a && b && a->mUserIdentity == b->mUserIdentity;
}

bool LastingUserDescription::haveEqualUUIDs(const Ptr& a, const Ptr& b) { return a && b && a->mUuid == b->mUuid; }

std::string LastingUserDescription::hostName() const { return mLogonPath.substr(0, mLogonPath.find_first_of("/#")); }

void LastingUserDescription::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, "LastingUserDescription");
  message.WriteString(getVersion());
  message.WriteString(mUserIdentity);
  message.WriteString(mComputerIdentity);
  message.WriteString(mCompanyAccountIdentity);
  message.WriteString(mUserType);
  message.WriteString(mLogonPath);
  message.WriteString(mDisplayName);
  message.WriteString(hx::toString(mUserRights));
  message.WriteSignedInt(mWindowsSessionId);
  message.WriteString(hx::toString(mStrategy));
  message.WriteString(mUuid);
  message.WriteString(mAccountName);
  message.WriteUnsignedInt(static_cast<unsigned>(mOs));
}

LastingUserDescription::Ptr LastingUserDescription::readFrom(sl::Message& message)
{
  Ptr description(new LastingUserDescription(ToBeRead()));
  description->deserialize(message);
  return description;
}

sl::ISerializable* LastingUserDescription::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  std::string text;
  message.ReadString(text);
  const StoredVersion stored(text);
  message.ReadString(text);
  mUserIdentity = UserIdentity(text);
  message.ReadString(text);
  mComputerIdentity = ComputerIdentity();
  static_cast<std::string&>(mComputerIdentity) = text;
  message.ReadString(text);
  mCompanyAccountIdentity = CompanyAccountIdentity();
  static_cast<std::string&>(mCompanyAccountIdentity) = text;
  message.ReadString(mUserType);
  message.ReadString(mLogonPath);
  message.ReadString(mDisplayName);
  message.ReadString(text);
  mUserRights = hx::fromString<UAC_Level_State>(text, Missing_Privileges, Missing_Privileges);
  message.ReadSignedInt(mWindowsSessionId);
  message.ReadString(text);
  mStrategy = hx::fromString<UserFittingStrategy>(text, Follow_User, Follow_User);
  message.ReadString(text);
  mUuid = UUID(text);
  if (stored.carries("1.1")) message.ReadString(mAccountName);
  if (stored.carries("1.2")) {
    unsigned os = static_cast<unsigned>(mOs);
    message.ReadUnsignedInt(os);
    mOs = static_cast<tirem::_OS>(os);
  }
  return this;
}

LastingUserDescription::Ptr LastingUserDescription::readWrittenForm(sl::PlainJsonCursor& cursor)
{
  // Room for the texts that are converted, kept by the thread.
  static thread_local std::string scratch;
  Ptr description(new LastingUserDescription(ToBeRead()));
  LastingUserDescription& d = *description;
  std::int64_t number = 0;
  if (!cursor.openArray() || !cursor.readString(scratch)) return Ptr();
  const StoredVersion stored(scratch);
  if (!cursor.readString(scratch)) return Ptr();
  d.mUserIdentity = UserIdentity(scratch);
  if (!cursor.readString(static_cast<std::string&>(d.mComputerIdentity))) return Ptr();
  if (!cursor.readString(static_cast<std::string&>(d.mCompanyAccountIdentity))) return Ptr();
  if (!cursor.readString(d.mUserType) || !cursor.readString(d.mLogonPath) || !cursor.readString(d.mDisplayName) ||
      !cursor.readString(scratch))
    return Ptr();
  d.mUserRights = hx::enumFromText(scratch, UAC_Level_State2String, Missing_Privileges, Missing_Privileges);
  if (!cursor.readInteger(number)) return Ptr();
  // Integers give their low bits, as the message reads them.
  d.mWindowsSessionId = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
  if (!cursor.readString(scratch)) return Ptr();
  d.mStrategy = hx::enumFromText(scratch, UserFittingStrategy2String, Follow_User, Follow_User);
  if (!cursor.readString(scratch)) return Ptr();
  d.mUuid = UUID(scratch);
  if (stored.carries("1.1") && !cursor.readString(d.mAccountName)) return Ptr();
  if (stored.carries("1.2")) {
    if (!cursor.readInteger(number)) return Ptr();
    d.mOs = static_cast<tirem::_OS>(static_cast<unsigned>(number));
  }
  if (!cursor.closeArray()) return Ptr();
  return description;
}

}  // namespace application::dm
