#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"

#include "Reflection.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "domainmodel/user/Supporter.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"
#include "presentation/PlainJsonCursor.h"

#include <exception>

namespace application::dm {

namespace {
using LastingPtr = SmartPtr<LastingUserDescription>;
}

OwnerOfInquiryDescription::OwnerOfInquiryDescription() = default;

OwnerOfInquiryDescription::~OwnerOfInquiryDescription() = default;

OwnerOfInquiryDescription::Ptr OwnerOfInquiryDescription::createBySupporter(const SmartPtr<Supporter>& supporter)
{
  Ptr owner(new OwnerOfInquiryDescription());
  owner->mLasting = LastingUserDescription::createByUser(SmartPtr<User>(supporter.get()));
  return owner;
}

OwnerOfInquiryDescription::Ptr OwnerOfInquiryDescription::createByRegisteredSupporter(
    const std::string& displayName, const std::string& accountName, const CompanyAccountIdentity& companyAccount)
{
  Ptr owner(new OwnerOfInquiryDescription());
  owner->mLasting = LastingUserDescription::createByRegisteredSupporter(displayName, accountName, companyAccount);
  return owner;
}

bool OwnerOfInquiryDescription::isSameUser(const Ptr& other) const
{
  return other && mLasting && mLasting->isSameUser(other->mLasting);
}

bool OwnerOfInquiryDescription::isSameUser(const SmartPtr<User>& user) const
{
  return mLasting && mLasting->isSameUser(user);
}

bool OwnerOfInquiryDescription::isSameUser(const UserIdentity& identity) const
{
  return mLasting && mLasting->isSameUser(identity);
}

bool OwnerOfInquiryDescription::isSameUser(const std::string& accountName) const
{
  return mLasting && mLasting->accountName() == accountName;
}

std::string OwnerOfInquiryDescription::accountName() const { return mLasting ? mLasting->accountName() : ""; }
std::string OwnerOfInquiryDescription::displayName() const { return mLasting ? mLasting->displayName() : ""; }
std::string OwnerOfInquiryDescription::logonName() const { return mLasting ? mLasting->logonPath() : ""; }
ComputerIdentity OwnerOfInquiryDescription::computerIdentity() const
{
  return mLasting ? mLasting->computerIdentity() : ComputerIdentity();
}
UUID OwnerOfInquiryDescription::uuid() const { return mLasting ? mLasting->uuid() : UUID(std::string()); }
UserIdentity OwnerOfInquiryDescription::userIdentity() const
{
  return mLasting ? mLasting->userIdentity() : UserIdentity();
}
void OwnerOfInquiryDescription::userIdentity(const UserIdentity& identity)
{
  if (mLasting) mLasting->userIdentity(identity);
}
CompanyAccountIdentity OwnerOfInquiryDescription::companyAccountIdentity() const
{
  return mLasting ? mLasting->companyAccountIdentity() : CompanyAccountIdentity();
}
bool OwnerOfInquiryDescription::isSupporter() const { return mLasting && mLasting->isSupporter(); }

void OwnerOfInquiryDescription::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, "OwnerOfInquiryDescription");
  message.WriteString(getVersion());
  sl::detail::writeWith(sl::RpcProperty<LastingPtr>::getStaticTypeInfo(), message, &mLasting);
  mInitialJoinTime.serialize(message);
  message.WriteUnsignedInt(mReserved);
  message.WriteBool(mReservedFlag);
}

sl::ISerializable* OwnerOfInquiryDescription::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  std::string version;
  message.ReadString(version);
  LastingPtr lasting;
  try {
    sl::detail::readWith(sl::RpcProperty<LastingPtr>::getStaticTypeInfo(), &lasting, message);
  } catch (const std::exception&) {
    // The JSON form leaves a null reference out, so the join time stands in
    // its place; a read that fails before it took anything moves nothing,
    // and anything else breaks the reads below.
    lasting.reset();
  }
  mLasting = lasting;
  mInitialJoinTime.deserialize(message);
  message.ReadUnsignedInt(mReserved);
  message.ReadBool(mReservedFlag);
  return this;
}

OwnerOfInquiryDescription::Ptr OwnerOfInquiryDescription::readWrittenForm(std::string_view text)
{
  // Room for the texts that are converted, kept by the thread.
  static thread_local std::string scratch;
  sl::PlainJsonCursor cursor(text);
  if (!cursor.openArray() || !cursor.openArray() || !cursor.readString(scratch)) return Ptr();
  // The written form always holds the lasting description: a null one is
  // left out, which deserialize sorts out.
  LastingPtr lasting = LastingUserDescription::readWrittenForm(cursor);
  std::int64_t reserved = 0;
  bool flag = false;
  if (!lasting || !cursor.readString(scratch) || !cursor.readInteger(reserved) || !cursor.readBool(flag) ||
      !cursor.closeArray() || !cursor.closeArray())
    return Ptr();
  Ptr owner(new OwnerOfInquiryDescription());
  owner->mLasting = std::move(lasting);
  owner->mInitialJoinTime = DateTime::fromReadText(scratch);
  // Integers give their low bits, as the message reads them.
  owner->mReserved = static_cast<std::uint32_t>(reserved);
  owner->mReservedFlag = flag;
  return owner;
}

}  // namespace application::dm
