#pragma once
// application::dm::LocalComputerImpl, "LocalComputer": this machine's
// computer inside one process of the program.
//
// - Once connected to the server it finds or creates the machine's record
//   (ComputerFactory) and erases the record's user entries whose process
//   has ended (the platform's liveness rule, not the process list, which
//   hides other users' processes where /proc is mounted with hidepid). A
//   failed attempt is logged; the next change of the connection tries again.
//   A change of the connection resets the count of file transfers.
// - It keeps this process's logged-on and console user signed on in the
//   record while the operating system shows them, checking once a second
//   (onTimer) and on every change of this object; an entry removed on the
//   server comes back under the same UUID.
// - It keeps the record's access-password hash (rewritten only when the
//   configured password no longer matches) and remote-access policy in line
//   with the configuration.
// - It follows the inquiry of the LocalComputerInquiry it creates: while
//   the local user presents the inquiry's session it applies the showing
//   user's device policy and takes his session-end policy; when the session
//   leaves the inquiry (or the computer the inquiry) it restores the devices
//   and applies the end policy (lock, log-off) and forgets it, so a later
//   session he does not present ends without one. A session whose copy
//   stays out of sync for cEndPolicyDelayMs applies the end policy once;
//   the countdown runs on the process clock, so setting the wall clock does
//   not move it. Leaving the inquiry ends the processes started for peers
//   in this log-on session.
// - It counts the local SFTP server's transfers and logs their start and
//   end through the LogEventService.
//
// Nothing is signed off and nothing restored at shutdown.
//
// Thread rule: the thread that creates it (the main thread); every signal
// and the timer deliver there. No locks.
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/computer/PostSessionBehaviorPolicy.h"
#include "domainmodel/user/UserIdentity.h"
#include "ErrorID.h"
#include "time/PeriodicTimer.h"

#include <cstdint>
#include <string>

namespace service {
class OS_AbstractionService;
}

namespace application::dm {

class Configuration;
class InquiryRdModelProjection;
class LogEventService;
class Session;

class LocalComputerImpl : public LocalComputer, public hx::delegate::CallBack {
public:
  static constexpr const char* cTypeName = LocalComputer::cTypeName;
  static constexpr const char* cVersion = LocalComputer::cVersion;
  // The user check.
  static constexpr unsigned cTickMs = 1000;
  // How long a session's copy may stay out of sync before the end policy.
  static constexpr std::int64_t cEndPolicyDelayMs = 180000;

  LocalComputerImpl();
  ~LocalComputerImpl() override;

  void onCreationDone() override;
  void onShutdownBegin() override;

  SmartPtr<Computer> computer() const override { return mComputer; }
  std::string displayName() const override;
  SmartPtr<LoggedOnUser> loggedOnUserPtr() const override { return mLoggedOnUser; }
  SmartPtr<ConsoleUser> consoleUserPtr() const override { return mConsoleUser; }
  SmartPtr<LocalComputerInquiry> localComputerInquiry() const override { return mLocalComputerInquiry; }
  bool hasActiveFileTransfers() const override { return mActiveFileTransfers != 0; }
  int activeFileTransfers() const { return mActiveFileTransfers; }

  // The once-a-second check (the timer's call): the users, then the
  // out-of-sync countdown.
  void onTimer();

private:
  SmartPtr<Configuration> configuration() const;
  SmartPtr<::service::OS_AbstractionService> osApi() const;
  bool hasLoggedOnUser() const;
  bool withinConsoleSession() const;
  bool userIsSignedOn(const UserIdentity& user) const;
  void updateUser();
  void updateLoggedOnUser();
  void updateConsoleOnUser();
  template <class U>
  void updateSignedOn(SmartPtr<U>& current, SmartPtr<U>& own, bool present);
  std::string validDisplayName() const;

  void onNetworkConnectionChanged();
  void onComputerFound(const SmartPtr<DomainObject>& found);
  void onOpenComputerFailed(hx::ErrorID error);
  void cleanupUsersOfComputer(const SmartPtr<Computer>& computer);
  void onAccessPswdShouldBeSynced();
  void onConfigurationChanged();

  void onInquiriesChanged();
  void onSessionChanged(const SmartPtr<Session>& session);
  void onInquiryChanged(const SmartPtr<InquiryRdModelProjection>& model);
  void tryApplySessionPolicies(const SmartPtr<Session>& session);
  void verifySessionState(const SmartPtr<Session>& session);
  void tryToApplySecurityPolicy();
  void applySecurityPoliciy();
  void restoreIO_DevicePolicy();
  void applyPostSessionPolicies();
  void killPsInstancesFromInquiry();
  void applyPostInquiryPolicies();

  void configureLogging();
  void onDownloadStart(const std::string& path);
  void onUploadStart(const std::string& path);
  void onTransferFinished(const std::string& path, hx::ErrorID error);
  void countTransfers(int change);

  SmartPtr<Computer> mComputer;
  SmartPtr<LoggedOnUser> mLoggedOnUser;
  SmartPtr<LoggedOnUser> mOwnLoggedOnUser;
  SmartPtr<ConsoleUser> mConsoleUser;
  SmartPtr<ConsoleUser> mOwnConsoleUser;
  SmartPtr<LogEventService> mLogEventService;
  SmartPtr<Configuration> mConfiguration;
  SmartPtr<LocalComputerInquiry> mLocalComputerInquiry;
  SmartPtr<InquiryRdModelProjection> mCurrentInquiry;
  SmartPtr<Session> mPolicySession;
  // time_ms() when the countdown started.
  std::uint64_t mEndPolicyTimerStartMs = 0;
  std::int64_t mEndPolicyDelayMs = cEndPolicyDelayMs;
  bool mEndPolicyApplied = true;
  bool mEndPolicyPending = false;
  PostSessionBehaviorPolicy mSessionEndPolicy = NothingAfterSession;
  hx::time::PeriodicTimer mTimer;
  int mActiveFileTransfers = 0;
};

}  // namespace application::dm
