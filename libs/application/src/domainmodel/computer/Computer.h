#pragma once
// application::dm::Computer, "Computer" version "1.0": the server-held
// record of one computer under "Computer~<name>", read alike by every
// process on that computer and by every peer that looks at it.
//
// Entries:
// - "TemporaryUserDescription~<UUID>" (expiring): one signed-on user
//   object of a running process, the JSON text of its description; the
//   store drops it when the writing client's connection ends;
// - "pswd": the pair (hash, salt) of the access password, MD5 of password
//   and salt through the SecurityService, which peers read and check;
// - "RemoteAccessPolicy": the policy as decimal text;
// - "UpdateBehaviour": what to do when a newer version is available, the
//   JSON text of one number ("[1]");
// - "CurrentVersion", "CurrentAvailableVersion": version texts as they are.
//
// Every user query reads the entries anew and walks them in key order
// ("first" is the smallest key); an entry whose value is not a description
// is skipped. A missing entry reads as the default: no automatic update,
// remote access allowed, an empty pair, an empty version.
//
// The signed-on slots (one logged-on user and one console user) belong to
// this process only; another process holding the same record has its own.
//
// The computer-changed signal follows every change notification, queued on
// the notifying thread, and only while someone is connected to it.
//
// Thread rule: the thread that made it (the main thread); no lock.
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/ComputerIdentity.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/user/ConsoleUserIdentity.h"
#include "domainmodel/user/LoggedOnUserIdentity.h"
#include "domainmodel/user/TemporaryUserDescription.h"
#include "domainmodel/user/UserIdentity.h"
#include "domainmodel/values/ModelEnumerations.h"
#include "domainmodel/values/UUID.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>

namespace application::dm {

class ConsoleUser;
class LoggedOnUser;
class User;

// The key names of the access password and of the remote-access policy.
extern const char* const cAccessPassword;
extern const char* const cRemoteAccessPolicyKey;

class Computer : public ServerDO {
public:
  static constexpr const char* cTypeName = "Computer";
  static constexpr const char* cVersion = "1.0";

  enum ActionOnVersionIsAvailable : std::int32_t {
    UpdateAutomatically = 0,
    NoAutomaticUpdate = 1,
  };
  enum RemoteAccessPolicy : std::uint32_t {
    RemoteAccessAllowed = 0,
    RemoteAccessForbidden = 1,
  };

  using Descriptions = std::map<std::string, TemporaryUserDescription::Ptr>;
  using HashAndSalt = std::pair<std::string, std::string>;
  using ChangedSignal = hx::delegate::signal<void(const SmartPtr<Computer>&)>;

  Computer() = default;
  ~Computer() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  void onCreationDone() override;
  // Disconnects every signal connection of the record, then the base hook.
  void onShutdownBegin() override;
  // The base's notification, then (only while a receiver is connected) a
  // queued emission of the computer-changed signal.
  void notifyChange() override;

  // Signs the user on in its kind's slot. The same object again rewrites
  // its entry; another object starts a new entry under a new UUID and
  // leaves the previous one to expire. Nothing without a service registry.
  void signOn(const SmartPtr<LoggedOnUser>& user);
  void signOn(const SmartPtr<ConsoleUser>& user);
  // Erases the entry of the user this process signed on in that slot;
  // another user object changes nothing.
  void signOff(const SmartPtr<LoggedOnUser>& user);
  void signOff(const SmartPtr<ConsoleUser>& user);
  // Erases the entry of that key, whoever wrote it.
  void signOff(const std::string& key);

  Descriptions allUserDescriptions() const;
  // Null when the key's first part is not "TemporaryUserDescription" or its
  // value is no description.
  TemporaryUserDescription::Ptr tryRetrieveUserDescription(const std::string& key) const;
  std::deque<Identity> usersIdentitiesOfType(const std::string& type) const;
  std::deque<Identity> loggedOnUsersIdentities() const;
  std::deque<Identity> consoleUserIdentities() const;
  // The logged-on users' identities, then the console users'.
  std::deque<Identity> allUsersIdentities() const;
  UserIdentity findByType(const std::string& type, UAC_Level_State level) const;
  UserIdentity findByType(const std::string& type) const;
  // The first console user with system rights, else with administrator
  // rights, else the first console user.
  ConsoleUserIdentity consoleUserIdentity() const;
  UserIdentity findIndentityByLogon(const std::string& logon) const;
  UserIdentity find(const std::string& logon) const { return findIndentityByLogon(logon); }
  // A logged-on user of that log-on session without system rights.
  LoggedOnUserIdentity loggedOnUserOfWindowsSession(std::int32_t session) const;
  UserIdentity userWithSystemRightsOfWindowsSession(std::int32_t session) const;
  UserIdentity userWithSystemRightsOfComputer() const;
  // Some entry was written by a remote host.
  bool isRemoteHost() const;
  bool isRemoteHostOnline() const;

  // Stores the hash of the password with a new salt.
  void accessPassword(const std::string& password);
  // The stored pair; two empty texts without an entry.
  HashAndSalt accessPassword() const;
  bool isCorrectPassword(const std::string& password) const;
  // Both texts equal the stored ones; never true without a stored hash.
  bool isCorrectPassword(const HashAndSalt& stored) const;

  void setRemoteAccessPolicy(RemoteAccessPolicy policy);
  // Allowed unless a remote host has signed users on and a policy is
  // stored; then the stored number.
  RemoteAccessPolicy getRemoteAccessPolicy() const;
  bool isForbidden() const { return getRemoteAccessPolicy() == RemoteAccessForbidden; }

  std::string currentVersion() const;
  void currentVersion(const std::string& version);
  std::string currentAvailableVersion() const;
  void currentAvailableVersion(const std::string& version);
  ActionOnVersionIsAvailable updateBehaviour() const;
  void updateBehaviour(ActionOnVersionIsAvailable action);
  // The creation value through which the repository configures a new record.
  void set(ActionOnVersionIsAvailable action) { updateBehaviour(action); }

  ComputerIdentity computerIdentity() const { return ComputerIdentity(getIdentity()); }
  // "Inquiries~<computer name>".
  Identity computerInquriesIdentity() const;
  const ChangedSignal& computerChangedEvent() const { return mComputerChanged; }

private:
  // One kind of user: whom this process signed on and under which UUID.
  struct Slot {
    SmartPtr<User> user;
    boost::shared_ptr<UUID> entryId;
  };
  void signOnIn(Slot& slot, const SmartPtr<User>& user);
  void signOffIn(Slot& slot, const SmartPtr<User>& user);
  // The first description in key order for which `accepts` holds; null
  // when none does.
  template <class P>
  TemporaryUserDescription::Ptr first(const P& accepts) const;
  void emitChanged();

  // Slots in the order logged-on user, console user.
  Slot mLoggedOnUser;
  Slot mConsoleUser;
  ChangedSignal mComputerChanged;
};

}  // namespace application::dm
