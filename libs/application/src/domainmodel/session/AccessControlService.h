#pragma once
// application::dm::AccessControlService ("AccessControlService", "1.0"): a
// support session's record of which participants agreed to have their
// screen shown. A local object the session makes under
// "AccessControlService~<session ID>" and hands, in this order, its
// supporter, its inquiry and its configuration.
//
// requestAccessGranting grants without a question the session's own
// supporter, a participant whose grant still holds, one granted before it
// joined (to everybody, or by identity) and one that need not be asked;
// everybody else is asked through the remote function
// "askForAllowRemoteSupport" of its user object (a console user is granted
// unasked). The result callback gets `asked`; every failure (the look-up,
// the call, the person's refusal or time-out, the end of the question's
// subscription) reaches the error callback unchanged, and a user object of
// no kind that can be asked is answered sl_WrongType.
//
// A revoked participant (its emergency stop) is asked again even when the
// session grants everybody, until it agrees again or is granted by
// identity. A grant lapses once its participant has been unavailable for
// more than grantValidityMs, counted from the inquiry change at which it
// turned unavailable.
//
// Thread rule: the thread that creates it (the main thread); answers and
// inquiry changes arrive there. No locks.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/user/UserIdentity.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/UUID.h"

#include <boost/function.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace application::dm {

class Inquiry;
class LastingUserDescription;
class RemoteAccessConfigurationValue;
class Supporter;
class User;

class AccessControlService : public DomainObjectTraits<LocalObject>,
                             public hx::delegate::CallBack,
                             public DO_Shortcuts {
public:
  static constexpr const char* cTypeName = "AccessControlService";
  static constexpr const char* cVersion = "1.0";
  // How long a grant holds after its participant became unavailable.
  static constexpr std::uint32_t cGrantValidityMs = 3600000;

  using Granted = boost::function<void(bool asked)>;
  using Failure = boost::function<void(hx::ErrorID)>;
  using DescriptionPtr = SmartPtr<LastingUserDescription>;

  struct UserAccess {
    DescriptionPtr m_user;
    bool m_accessGranted = false;
    bool m_needAskUserForSupportPermission = false;
    bool m_userUnavailable = false;
    DateTime m_unavailableSince;
  };

  AccessControlService();
  ~AccessControlService() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  void onCreationDone() override;
  void onShutdownBegin() override;

  void set(const SmartPtr<Supporter>& supporter);
  void set(const SmartPtr<Inquiry>& inquiry);
  void set(const SmartPtr<RemoteAccessConfigurationValue>& configuration);

  void requestAccessGranting(const DescriptionPtr& user, const Granted& result, const Failure& error);
  void grantAccess(const UserIdentity& identity);
  void revokeAccessOf(const UserIdentity& identity);
  void grantAccessToEverybody() { m_grantedToEverybody = true; }

  bool hasAccessGranted(const UserIdentity& identity) const;
  bool needAskUserForSupportPermission(const UserIdentity& identity) const;
  UserAccess findUserAccessOf(const UserIdentity& identity) const;

  // Tests shorten the window.
  void grantValidityMs(std::uint32_t ms) { m_grantValidityMs = ms; }

private:
  bool isMyself(const DescriptionPtr& user) const;
  bool hasAccessGranted(const DescriptionPtr& user) const;
  bool needAskUserForSupportPermission(const DescriptionPtr& user) const;
  bool wasUserGrantedBeforeJoinSession(const DescriptionPtr& user) const;
  void grantAccess(const DescriptionPtr& user);
  void askUserForPermission(const SmartPtr<User>& user, const Granted& result, const Failure& error);
  void onLoggedOnUserAccessAnswer(const UserIdentity& identity, const Granted& result);
  // The participant within the inquiry with that identity; null when none.
  DescriptionPtr findDescriptionOf(const UserIdentity& identity) const;
  const UserAccess* entryOf(const DescriptionPtr& user) const;
  // A participant's own grant ends what its revocation started.
  void recordGrant(const UserIdentity& identity);
  void onInquiryChanged();
  void syncLocalUserModel();
  void updateAccessRights();
  static void signalizeAccessConfirmedWoRequesting(const Granted& result);
  static void signalizeAccessConfirmedW_Requesting(const Granted& result);

  SmartPtr<Inquiry> m_inquiry;
  std::map<std::string, UserAccess> m_userAccess;
  std::set<std::string> m_grantedUsers;
  bool m_grantedToEverybody = false;
  SmartPtr<Supporter> m_supporter;
  SmartPtr<RemoteAccessConfigurationValue> m_configuration;
  std::uint32_t m_grantValidityMs = cGrantValidityMs;
  // Identities revoked since their last grant: a grant to everybody does
  // not cover them.
  std::set<std::string> m_revokedUsers;
  bool m_creationDone = false;
  bool m_shutdownBegun = false;
};

}  // namespace application::dm
