#include "domainmodel/inquiry/ClientInInquiryDescription.h"

#include "EnumFromText.h"
#include "TextConversion.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"
#include "presentation/PlainJsonCursor.h"

namespace application::dm {

ClientInInquiryDescription::ClientInInquiryDescription() : mLasting(new LastingUserDescription()) {}

ClientInInquiryDescription::~ClientInInquiryDescription() = default;

ClientInInquiryDescription::Ptr ClientInInquiryDescription::toBeRead()
{
  return Ptr(new ClientInInquiryDescription(ToBeRead()));
}

ClientInInquiryDescription::Ptr ClientInInquiryDescription::createByUser(const SmartPtr<User>& user)
{
  Ptr description(new ClientInInquiryDescription());
  description->mLasting = LastingUserDescription::createByUser(user);
  return description;
}

bool ClientInInquiryDescription::isWithinInquiry() const
{
  return !(mLeaveReason >= LeavedByUser && mLeaveReason <= SomebodyLoggedInLocally);
}

void ClientInInquiryDescription::userIdentity(const UserIdentity& identity) { mLasting->userIdentity(identity); }
UserIdentity ClientInInquiryDescription::userIdentity() const { return mLasting->userIdentity(); }
const UUID& ClientInInquiryDescription::uuid() const { return mLasting->uuid(); }
const ComputerIdentity& ClientInInquiryDescription::computerIdentity() const { return mLasting->computerIdentity(); }
UserFittingStrategy ClientInInquiryDescription::strategy() const { return mLasting->strategy(); }
bool ClientInInquiryDescription::isSupporter() const { return mLasting->isSupporter(); }
const std::string& ClientInInquiryDescription::logonName() const { return mLasting->logonPath(); }
const std::string& ClientInInquiryDescription::displayName() const { return mLasting->displayName(); }
bool ClientInInquiryDescription::isSameUser(const SmartPtr<User>& user) const { return mLasting->isSameUser(user); }
bool ClientInInquiryDescription::isSameUser(const UserIdentity& identity) const
{
  return mLasting->isSameUser(identity);
}
bool ClientInInquiryDescription::isSameUser(const Ptr& other) const
{
  return other && mLasting->isSameUser(other->mLasting);
}

void ClientInInquiryDescription::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, "ClientInInquiryDescription");
  message.WriteString(getVersion());
  mLasting->serialize(message);
  mInitialJoinTime.serialize(message);
  message.WriteString(hx::toString(mJoinReason));
  message.WriteString(hx::toString(mLeaveReason));
}

sl::ISerializable* ClientInInquiryDescription::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  std::string text;
  // Every version so far carries the same five elements.
  message.ReadString(text);
  mLasting = LastingUserDescription::readFrom(message);
  mInitialJoinTime.deserialize(message);
  message.ReadString(text);
  mJoinReason = hx::fromString<JoinInquiryReason>(text, UnknownJoinReason, UnknownJoinReason);
  message.ReadString(text);
  mLeaveReason = hx::fromString<LeaveInquiryReason>(text, UnknownLeaveReason, UnknownLeaveReason);
  mAvailable = false;
  return this;
}

bool ClientInInquiryDescription::readWrittenForm(std::string_view text)
{
  // Room for the texts that are converted, kept by the thread.
  static thread_local std::string time, join, leave;
  sl::PlainJsonCursor cursor(text);
  // Every version so far carries the same five elements.
  if (!cursor.openArray() || !cursor.openArray() || !cursor.readString(time)) return false;
  SmartPtr<LastingUserDescription> lasting = LastingUserDescription::readWrittenForm(cursor);
  if (!lasting || !cursor.readString(time) || !cursor.readString(join) || !cursor.readString(leave) ||
      !cursor.closeArray() || !cursor.closeArray())
    return false;
  mLasting = std::move(lasting);
  mInitialJoinTime = DateTime::fromReadText(time);
  mJoinReason = hx::enumFromText(join, JoinInquiryReason2String, UnknownJoinReason, UnknownJoinReason);
  mLeaveReason = hx::enumFromText(leave, LeaveInquiryReason2String, UnknownLeaveReason, UnknownLeaveReason);
  mAvailable = false;
  return true;
}

}  // namespace application::dm
