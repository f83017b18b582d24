#pragma once
// service::ProcessRightToLifeObserver: decides whether this instance of the
// program may keep running. An instance is one (log-on session, product
// name, privilege) triple; per triple there is one lock file, and the
// instance holding an exclusive flock on it has the right to live. The lock
// files lie in a folder that only their account (and root) can write
// (unix_layer::LockFolders: root's own folder, or the user's runtime or
// private temporary folder); a user's instance probes its own folder and
// root's, so that it makes way for the instances the remote-host service
// runs as root. Privileges rank: a user-started instance (4, 5) makes
// way for one the remote-host service started (2, 3), and both make way
// for SHUTDOWN_ALL_INSTANCES (1), in the same session and product. An
// instance that took its right watches the other lock files every
// cWatchPeriodMs and runs its callback once when an instance that outranks
// it starts.
//
// The lock files are never written or truncated; one left behind counts as
// not running and is taken over. Links and anything but a regular file at a
// lock path are not followed or used. A file this guard makes gets mode
// 0644 under root (the users' instances read it to probe it) and 0600
// otherwise; the mode of a file that was there is never changed. A lock
// file owned by an account that is neither this one nor root is no instance
// of ours: a probe counts it as not running, taking the lock replaces it,
// and either logs it once. So is a lock that only such accounts hold
// (unix_layer::LockHolders): root's files are readable, and any account can
// lock them.
//
// Taking a lock tries again for a short while (cLockAttempts, spaced
// cLockRetryMs apart), because every watching instance takes each lock for
// an instant to probe it, and a starter meeting that instant must not be
// refused.
//
// Thread rule: the guard belongs to the thread that creates it, which
// needs a queue; the watching checks and the callback run there. The class
// functions touch nothing but the files and are safe from any thread.
#include "ErrorID.h"
#include "ProductEnums.h"
#include "delegate/CallBack.h"
#include "policies/SingleThreadPolicy.h"
#include "threading/LogonSession.h"

#include <boost/function.hpp>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace hx::time {
class PeriodicTimer;
}

namespace service {

using RunningInstances = std::set<norvale::PrivilegeOfProcess>;

// The base text of a lock name: "<name>_<privilege's name>", replaced by the
// decimal text of its 64-bit string hash when it has 32 bytes or more.
std::string currentSessionMutexName(const std::string& name, norvale::PrivilegeOfProcess privilege);
// "Session\<session as unsigned>\<base text>": one file name, the
// backslashes being ordinary characters.
std::string specificSessionMutexName(std::uint32_t session, const std::string& name,
                                     norvale::PrivilegeOfProcess privilege);
// The lock file's path in the calling account's lock folder (made when
// missing); empty when the account has no folder fit for locks.
std::string sessionMutexPath(std::uint32_t session, const std::string& name, norvale::PrivilegeOfProcess privilege);
// True when somebody holds the lock of the triple in one of the folders the
// calling account probes. A negative session, a file that cannot be opened,
// one of a foreign account or a lock that is free give false.
bool isUsedMutex(std::uint32_t session, const std::string& name, norvale::PrivilegeOfProcess privilege);

class ProcessRightToLifeObserver : public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
  using OnRightLost = boost::function<void()>;

  static constexpr unsigned cWatchPeriodMs = 350;
  static constexpr int cLockAttempts = 6;
  static constexpr unsigned cLockRetryMs = 10;

  // Idle: no lock, not watching; the session is translated to its number
  // at once (hx::threading::translateSession).
  ProcessRightToLifeObserver(hx::threading::LOGON_SESSION_ID session, const std::string& name,
                             norvale::PrivilegeOfProcess privilege);
  // Empty name, UNDEFINED_PRIVILEGE_MODE, the current session.
  ProcessRightToLifeObserver();
  // Stops watching and closes the lock file, which releases the lock.
  ~ProcessRightToLifeObserver() override;

  // Takes the right for the stored name and privilege: NoError and watching;
  // hx_ApplicationAlreadyRunning when the lock is held by another (or by
  // this guard already: nothing changes then); hx_AccountRestriction when
  // an outranking instance runs (the lock stays held, no watching).
  hx::ErrorID tryEnforceMyRightToLife(const OnRightLost& onRightLost);
  // The same for another name and privilege; the stored ones stay.
  hx::ErrorID tryEnforceMyRightToLife(const std::string& name, norvale::PrivilegeOfProcess privilege,
                                      const OnRightLost& onRightLost);
  // hx_ApplicationAlreadyRunning without a lock; else hx_AccountRestriction
  // while an outranking instance runs, NoError otherwise.
  hx::ErrorID hasRightToLife() const;
  // The instances of the stored name in that (translated) session.
  RunningInstances runningInstances(hx::threading::LOGON_SESSION_ID session) const;
  norvale::PrivilegeOfProcess privilege() const { return mPrivilege; }
  // Stops watching without calling the callback; a held lock stays.
  void stopMonitoring();
  bool isMonitoring() const;
  std::uint32_t sessionNumber() const { return mSession; }

  // The privileges 0 to 6 whose lock is held in that session for the name.
  static RunningInstances runningInstances(std::uint32_t session, const std::string& name);
  // Whether `own` must make way for one of the running instances.
  static bool evualateMustQuit(const RunningInstances& running, norvale::PrivilegeOfProcess own);
  static bool evualateMustQuit(std::uint32_t session, const std::string& name, norvale::PrivilegeOfProcess own);
  static bool isProcessRunning(hx::threading::LOGON_SESSION_ID session, const std::string& name,
                               norvale::PrivilegeOfProcess privilege);

private:
  hx::ErrorID tryCreateMutex(std::uint32_t session, const std::string& name, norvale::PrivilegeOfProcess privilege);
  void monitorOtherTiremProcesses(const std::string& name, norvale::PrivilegeOfProcess privilege,
                                  const OnRightLost& onRightLost);
  void verifyRightToLife(std::string name, norvale::PrivilegeOfProcess privilege, OnRightLost onRightLost);

  int mLockFile = -1;
  std::string mName;
  norvale::PrivilegeOfProcess mPrivilege = norvale::UNDEFINED_PRIVILEGE_MODE;
  std::unique_ptr<hx::time::PeriodicTimer> mTimer;
  std::uint32_t mSession = 0;
};

}  // namespace service
