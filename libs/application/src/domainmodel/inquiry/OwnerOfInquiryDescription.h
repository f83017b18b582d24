#pragma once
// application::dm::OwnerOfInquiryDescription: a value naming a supporter
// who owns, reserves or was assigned an inquiry, or owns a session: the
// supporter's lasting user description with an initial join time (zero
// from both factories) and two reserved fields (0, false).
//
// Written as the complex value "OwnerOfInquiryDescription": the version
// "1.0", the lasting user description (a missing one as the null
// reference, which the JSON form leaves out), the join time's text, the
// reserved number and the reserved flag. Reading accepts any version; a
// reference in place of the lasting description, or none, reads as none. An owner without a lasting description (read
// so from a peer's key) answers empty texts and identities and false to
// every question; it is never the same user as anyone. A text that does
// not fit throws the message's errors.
//
// A value shared through SmartPtr; used by one thread at a time, no lock.
#include "delegate/SmartPtr.h"
#include "domainmodel/ComputerIdentity.h"
#include "domainmodel/company/CompanyAccountIdentity.h"
#include "domainmodel/user/UserIdentity.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/UUID.h"
#include "presentation/ISerializable.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace application::dm {

class LastingUserDescription;
class Supporter;
class User;

class OwnerOfInquiryDescription : public sl::ISerializable {
public:
  using Ptr = SmartPtr<OwnerOfInquiryDescription>;

  // No lasting description: what a read of a bad or absent value leaves.
  OwnerOfInquiryDescription();
  ~OwnerOfInquiryDescription() override;

  virtual std::string getType() const { return "OwnerOfInquiryDescription"; }
  virtual std::string getVersion() const { return "1.0"; }

  // LastingUserDescription::createByUser of the supporter (which must be
  // set); zero join time.
  static Ptr createBySupporter(const SmartPtr<Supporter>& supporter);
  // A supporter known only by name (a fresh UUID); zero join time.
  static Ptr createByRegisteredSupporter(const std::string& displayName, const std::string& accountName,
                                         const CompanyAccountIdentity& companyAccount);

  // False for a null owner; otherwise the lasting descriptions' rule.
  bool isSameUser(const Ptr& other) const;
  bool isSameUser(const SmartPtr<User>& user) const;
  bool isSameUser(const UserIdentity& identity) const;
  // The account name equals the text byte for byte.
  bool isSameUser(const std::string& accountName) const;

  std::string accountName() const;
  virtual std::string displayName() const;
  std::string logonName() const;
  ComputerIdentity computerIdentity() const;
  UUID uuid() const;
  UserIdentity userIdentity() const;
  // No effect without a lasting description.
  void userIdentity(const UserIdentity& identity);
  CompanyAccountIdentity companyAccountIdentity() const;
  virtual bool isSupporter() const;
  // The held description itself; null for an owner read without one.
  const SmartPtr<LastingUserDescription>& lastingUserDescription() const { return mLasting; }
  const DateTime& initialJoinDateTime() const { return mInitialJoinTime; }
  void initialJoinDateTime(const DateTime& time) { mInitialJoinTime = time; }

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;
  // A new owner read straight from a text in the compact form serialize
  // writes, holding what deserialize reads from it, without the message's
  // value tree; null for any other text, which is then for deserialize to
  // tell what it is.
  static Ptr readWrittenForm(std::string_view text);

private:
  SmartPtr<LastingUserDescription> mLasting;
  DateTime mInitialJoinTime;
  std::uint32_t mReserved = 0;
  bool mReservedFlag = false;
};

}  // namespace application::dm
