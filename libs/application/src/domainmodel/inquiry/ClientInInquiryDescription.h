#pragma once
// application::dm::ClientInInquiryDescription: one participant of an
// inquiry, as the inquiry keeps it under "ClientInInquiryDescription~<uuid>":
// who the participant is (its lasting user description, whose UUID names
// the participant's keys), when it joined, why it joined last and why it
// left. Whether it can be reached now (available) is never stored: a
// description read from its text is not available until the inquiry finds
// the participant's identity key.
//
// Written as the complex value "ClientInInquiryDescription": the version
// "1.0", the lasting user description, the join time (DateTime's text),
// the join reason's name and the leave reason's name. Reading takes any
// version the same way; an empty or unknown reason name reads as
// UnknownJoinReason / UnknownLeaveReason. A text that does not fit throws
// the message's errors (the inquiry skips such a value).
//
// A value shared through SmartPtr; used by one thread at a time, no lock.
#include "delegate/SmartPtr.h"
#include "domainmodel/ComputerIdentity.h"
#include "domainmodel/inquiry/InquiryReasons.h"
#include "domainmodel/user/UserFittingStrategy.h"
#include "domainmodel/user/UserIdentity.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/UUID.h"
#include "presentation/ISerializable.h"

#include <string>
#include <string_view>

namespace application::dm {

class LastingUserDescription;
class User;

class ClientInInquiryDescription : public sl::ISerializable {
public:
  using Ptr = SmartPtr<ClientInInquiryDescription>;

  // An empty lasting user description, zero join time, unknown reasons,
  // available.
  ClientInInquiryDescription();
  ~ClientInInquiryDescription() override;

  virtual std::string getType() const { return "ClientInInquiryDescription"; }
  virtual std::string getVersion() const { return "1.0"; }

  // A description for deserialize to fill, made without the lasting
  // description (and the random UUID drawn for it) that the read replaces:
  // the inquiry reads its participants again on every change. Until a read
  // succeeds it has no lasting description; one whose read failed is to be
  // dropped.
  static Ptr toBeRead();

  // A new description of the user as it is now (a fresh UUID every time),
  // unknown reasons, zero join time, available. The user must be set.
  static Ptr createByUser(const SmartPtr<User>& user);

  void setAvailable() { mAvailable = true; }
  bool isAvailable() const { return mAvailable; }
  void joinReason(JoinInquiryReason reason) { mJoinReason = reason; }
  JoinInquiryReason joinReason() const { return mJoinReason; }
  void leaveReason(LeaveInquiryReason reason) { mLeaveReason = reason; }
  LeaveInquiryReason leaveReason() const { return mLeaveReason; }
  void initialJoinDateTime(const DateTime& time) { mInitialJoinTime = time; }
  const DateTime& initialJoinDateTime() const { return mInitialJoinTime; }
  // Within unless the leave reason is one of LeavedByUser ..
  // SomebodyLoggedInLocally (1 to 5).
  bool isWithinInquiry() const;
  // The shared description itself, never null.
  const SmartPtr<LastingUserDescription>& lastingUserDescription() const { return mLasting; }

  // Read from and written into the lasting user description.
  void userIdentity(const UserIdentity& identity);
  UserIdentity userIdentity() const;
  const UUID& uuid() const;
  const ComputerIdentity& computerIdentity() const;
  UserFittingStrategy strategy() const;
  bool isSupporter() const;
  const std::string& logonName() const;
  const std::string& displayName() const;
  bool isSameUser(const SmartPtr<User>& user) const;
  bool isSameUser(const UserIdentity& identity) const;
  bool isSameUser(const Ptr& other) const;

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;
  // Reads a text in the compact form serialize writes straight from the
  // text, giving what deserialize reads from it, without the message's
  // value tree. False, with nothing changed, for any other text (blanks,
  // other number forms, more or fewer values, no JSON), which is then for
  // deserialize to tell what it is.
  bool readWrittenForm(std::string_view text);

private:
  struct ToBeRead {};
  explicit ClientInInquiryDescription(ToBeRead) {}

  SmartPtr<LastingUserDescription> mLasting;
  DateTime mInitialJoinTime;
  JoinInquiryReason mJoinReason = UnknownJoinReason;
  LeaveInquiryReason mLeaveReason = UnknownLeaveReason;
  bool mAvailable = true;
};

}  // namespace application::dm
