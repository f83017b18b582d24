#pragma once
// application::dm::LastingUserDescription: who a participant of a session
// or an inquiry was (identity, computer, company account, kind of user,
// logon path, names, privilege state, log-on session, operating system),
// remembered beyond the life of the user object, with its own UUID and the
// rule by which the same person is recognised again (UserFittingStrategy).
//
// Written as the complex value "LastingUserDescription": the writer's
// version "1.2", user identity, computer identity, company account
// identity, user type, logon path, display name, user rights by name,
// windows session id, strategy by name, uuid, account name (read from
// "1.1"), operating system as a number (read from "1.2"). A user-rights or
// strategy text that names no value (the empty one too) reads as
// Missing_Privileges and Follow_User; fields an older value does not carry
// keep their values. Reading a message that does not fit throws the
// message's errors and leaves the fields read so far.
//
// A value shared through SmartPtr; used by one thread at a time, no lock.
#include "delegate/SmartPtr.h"
#include "domainmodel/ComputerIdentity.h"
#include "domainmodel/company/CompanyAccountIdentity.h"
#include "domainmodel/user/UserFittingStrategy.h"
#include "domainmodel/user/UserIdentity.h"
#include "domainmodel/values/ModelEnumerations.h"
#include "domainmodel/values/UUID.h"
#include "presentation/ISerializable.h"
#include "startup/TiremEnums.h"

#include <cstdint>
#include <string>

namespace sl {
class PlainJsonCursor;
}

namespace application::dm {

class User;

class LastingUserDescription : public sl::ISerializable {
public:
  using Ptr = hx::smart_ptr::SmartPtr<LastingUserDescription>;

  // Empty texts and identities, a new random UUID, Levelable_by_Myself,
  // session 0, Follow_Console, osWin32.
  LastingUserDescription() = default;
  ~LastingUserDescription() override;

  virtual std::string getType() const { return "LastingUserDescription"; }
  virtual std::string getVersion() const { return "1.2"; }

  // The description of a user object as it is now: its names, computer,
  // rights, session and operating system, its published address as the
  // user identity, a new UUID of fifteen random characters, and the
  // strategy of its kind (a supporter: Follow_Supporter with its company
  // account and account name; the console user or a user in the console
  // session: Follow_Console; any other: Follow_User). The user must be set.
  static Ptr createByUser(const hx::smart_ptr::SmartPtr<User>& user);
  // A supporter of the company who takes part without a user object:
  // Follow_Supporter, user type "Supporter", no user identity, a new UUID
  // of fifteen random characters, osDontCare.
  static Ptr createByRegisteredSupporter(const std::string& displayName, const std::string& accountName,
                                         const CompanyAccountIdentity& companyAccount);

  // The matching rule: the same non-empty user identity matches whatever
  // the strategies; otherwise only equal strategies match, by what the
  // strategy compares. An empty `other` never matches.
  bool isSameUser(const Ptr& other) const;
  // False when this description has no user identity; otherwise whether
  // the identity texts are equal.
  bool isSameUser(const UserIdentity& userIdentity) const;
  // False for an empty pointer; otherwise the rule against createByUser of
  // the user.
  bool isSameUser(const hx::smart_ptr::SmartPtr<User>& user) const;
  // Both set and with equal user identity texts (two empty ones are equal).
  static bool haveEqualUserIdentities(const Ptr& a, const Ptr& b);
  // Both set and with equal UUID texts.
  static bool haveEqualUUIDs(const Ptr& a, const Ptr& b);
  // By the UUID texts, byte-wise; a prefix comes first.
  bool operator<(const LastingUserDescription& other) const { return mUuid < other.mUuid; }

  const UserIdentity& userIdentity() const { return mUserIdentity; }
  void userIdentity(const Identity& identity) { mUserIdentity = UserIdentity(identity); }
  bool isSupporter() const { return mUserType == "Supporter"; }
  const std::string& logonPath() const { return mLogonPath; }
  // The logon path before its first "/" or "#", whichever comes first; the
  // whole path when it holds neither.
  std::string hostName() const;
  const std::string& displayName() const { return mDisplayName; }
  const std::string& accountName() const { return mAccountName; }
  const std::string& userType() const { return mUserType; }
  UserFittingStrategy strategy() const { return mStrategy; }
  UAC_Level_State userRights() const { return mUserRights; }
  const ComputerIdentity& computerIdentity() const { return mComputerIdentity; }
  const CompanyAccountIdentity& companyAccountIdentity() const { return mCompanyAccountIdentity; }
  const UUID& uuid() const { return mUuid; }
  std::int32_t windowsSessionId() const { return mWindowsSessionId; }
  tirem::_OS os() const { return mOs; }
  bool isWindowUser() const { return mOs == tirem::osWin32; }

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;
  // A new description read by deserialize; throws as it does. Its UUID is
  // only the text's: none is drawn first from the system's random source
  // (a system call), as the stored participant lists are read again on
  // every change of their inquiry.
  static Ptr readFrom(sl::Message& message);
  // A new description read from the cursor's next element when it is in
  // the compact form serialize writes, holding what readFrom reads from
  // the same text; null for any other form, the cursor then somewhere
  // inside the element (its reader goes to readFrom instead).
  static Ptr readWrittenForm(sl::PlainJsonCursor& cursor);

private:
  struct ToBeRead {};
  explicit LastingUserDescription(ToBeRead) : mUuid(std::string()) {}

  std::string mUserType;
  std::string mLogonPath;
  std::string mAccountName;
  std::string mDisplayName;
  ComputerIdentity mComputerIdentity;
  CompanyAccountIdentity mCompanyAccountIdentity;
  UAC_Level_State mUserRights = Levelable_by_Myself;
  UserIdentity mUserIdentity;
  std::int32_t mWindowsSessionId = 0;
  UserFittingStrategy mStrategy = Follow_Console;
  UUID mUuid;
  tirem::_OS mOs = tirem::osWin32;
};

}  // namespace application::dm
