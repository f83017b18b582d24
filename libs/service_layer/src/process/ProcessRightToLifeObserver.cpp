#include "process/ProcessRightToLifeObserver.h"

#include "delegate/FunctorBox.h"
#include "delegate/bind_w_args.h"
#include "log/FullLog.h"
#include "manager/MakeMSVCLikeFuncAndLine.h"
#include "process/unix/LockFolders.h"
#include "process/unix/LockHolders.h"
#include "threading/Post.h"
#include "threading/SessionQueries.h"
#include "time/PeriodicTimer.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace service {

namespace {

constexpr std::size_t cLongestPlainBase = 31;

// The combination Boost's string hash applies, byte by byte, each byte
// taken as a signed char.
std::uint64_t hashOfText(const std::string& text)
{
  std::uint64_t h = 0;
  for (const char c : text) {
    const std::uint64_t byte = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<signed char>(c)));
    h ^= (h << 6) + (h >> 2) + byte + 0x9e3779b9ULL;
  }
  return h;
}

// Lock files of the own account are readable by others only where others
// must see them: root's, which the user's instances probe.
mode_t lockFileMode() { return ::geteuid() == 0 ? 0644 : 0600; }

bool ownedByTheAccountOrRoot(const struct stat& info) { return info.st_uid == ::geteuid() || info.st_uid == 0; }

// A warning logged once per key: the watching probes meet the same file
// every period.
void warnOnce(const std::string& key, const std::string& text)
{
  static std::mutex guard;
  static std::set<std::string> logged;
  {
    const std::lock_guard<std::mutex> lock(guard);
    if (!logged.insert(key).second) return;
  }
  HX_LOG(hx::LogWarning) << text;
}

// A lock file of another account (neither this one nor root) is no
// instance of ours.
void logForeignLockFile(const std::string& path, uid_t owner)
{
  warnOnce(path + "\n" + std::to_string(owner), "the lock file " + path + " belongs to the account " +
                                                   std::to_string(owner) +
                                                   ", neither this one nor root; it is not taken as a running instance");
}

// Nor is a lock of ours that only other accounts hold.
void logForeignHolder(const std::string& path)
{
  warnOnce(path, "the lock file " + path +
                     " is locked by other accounts only, neither this one nor root; it is not taken as a running "
                     "instance");
}

// An existing lock file opened for its lock (a lock needs no write access):
// a regular file, neither a link nor a pipe; or -1.
int openExisting(const std::string& path, struct stat& info)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The lock file of the own triple, opened, or -1. A file made here gets its
// mode whatever the creation mask; a file that was there keeps its own. One
// of another account has no business in the own folder and is replaced.
int openOwnLockFile(const std::string& path)
{
  for (int round = 0; round < 2; ++round) {
    const int made = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, lockFileMode());
    if (made >= 0) {
      ::fchmod(made, lockFileMode());
      return made;
    }
    if (errno != EEXIST) return -1;
    struct stat info {};
    const int fd = openExisting(path, info);
    if (fd < 0) return -1;
    if (ownedByTheAccountOrRoot(info)) return fd;
    ::close(fd);
    logForeignLockFile(path, info.st_uid);
    if (::unlink(path.c_str()) != 0) return -1;
  }
  return -1;
}

// Whether the path still names the file open at `fd`.
bool stillAtPath(int fd, const std::string& path)
{
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// The lock of the own triple's file, or -1. A file that only other accounts
// hold locked (root's files are readable, so any account can lock them) is
// no instance of ours: it is replaced, and the next attempt takes the new
// one. A lock taken on a file that was replaced meanwhile is let go.
int openAndLock(const std::string& path)
{
  errno = 0;
  const int fd = openOwnLockFile(path);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    if (stillAtPath(fd, path)) return fd;
  } else if (!unix_layer::LockHolders::heldByAccountOrRoot(fd, ::geteuid())) {
    logForeignHolder(path);
    ::unlink(path.c_str());
  }
  ::close(fd);
  return -1;
}

// The lock files the guards of this process hold, by device and inode. A
// probe that finds one of them taken knows a holder without the system's
// lock list: this process, which is of the account. The start-up's first
// probe meets the own lock, and the first read of that list in a process
// can take tens of milliseconds. Never destroyed: guards may outlive the
// statics.
struct HeldFiles {
  std::mutex guard;
  std::set<std::pair<dev_t, ino_t>> files;
};

HeldFiles& heldFiles()
{
  static HeldFiles* const held = new HeldFiles;
  return *held;
}

void noteHeld(int fd)
{
  struct stat info {};
  if (::fstat(fd, &info) != 0) return;
  HeldFiles& held = heldFiles();
  const std::lock_guard<std::mutex> lock(held.guard);
  held.files.emplace(info.st_dev, info.st_ino);
}

// Before the file is closed: once closed, a lock found on it is somebody
// else's.
void forgetHeld(int fd)
{
  struct stat info {};
  if (::fstat(fd, &info) != 0) return;
  HeldFiles& held = heldFiles();
  const std::lock_guard<std::mutex> lock(held.guard);
  held.files.erase({info.st_dev, info.st_ino});
}

bool heldHere(const struct stat& info)
{
  HeldFiles& held = heldFiles();
  const std::lock_guard<std::mutex> lock(held.guard);
  return held.files.count({info.st_dev, info.st_ino}) != 0;
}

// Whether somebody holds the lock of one file.
bool isLocked(const std::string& path)
{
  struct stat info {};
  const int fd = openExisting(path, info);
  if (fd < 0) return false;
  bool used = false;
  if (!ownedByTheAccountOrRoot(info)) {
    logForeignLockFile(path, info.st_uid);
  } else if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN | LOCK_NB);
  } else if (heldHere(info) || unix_layer::LockHolders::heldByAccountOrRoot(fd, ::geteuid())) {
    used = true;
  } else {
    logForeignHolder(path);
  }
  ::close(fd);
  return used;
}

}  // namespace

std::string currentSessionMutexName(const std::string& name, norvale::PrivilegeOfProcess privilege)
{
  std::ostringstream base;
  base << name << "_" << privilege;
  const std::string text = base.str();
  if (text.size() <= cLongestPlainBase) return text;
  return std::to_string(hashOfText(text));
}

std::string specificSessionMutexName(std::uint32_t session, const std::string& name,
                                     norvale::PrivilegeOfProcess privilege)
{
  return "Session\\" + std::to_string(session) + "\\" + currentSessionMutexName(name, privilege);
}

std::string sessionMutexPath(std::uint32_t session, const std::string& name, norvale::PrivilegeOfProcess privilege)
{
  const std::string folder = unix_layer::LockFolders::ownFolder(::geteuid());
  return folder.empty() ? std::string() : folder + specificSessionMutexName(session, name, privilege);
}

bool isUsedMutex(std::uint32_t session, const std::string& name, norvale::PrivilegeOfProcess privilege)
{
  if (static_cast<std::int32_t>(session) < 0) return false;
  const std::string lockName = specificSessionMutexName(session, name, privilege);
  for (const std::string& folder : unix_layer::LockFolders::foldersToProbe(::geteuid()))
    if (isLocked(folder + lockName)) return true;
  return false;
}

ProcessRightToLifeObserver::ProcessRightToLifeObserver(hx::threading::LOGON_SESSION_ID session,
                                                       const std::string& name,
                                                       norvale::PrivilegeOfProcess privilege)
    : mName(name),
      mPrivilege(privilege),
      mTimer(new hx::time::PeriodicTimer),
      mSession(static_cast<std::uint32_t>(hx::threading::translateSession(session)))
{
}

ProcessRightToLifeObserver::ProcessRightToLifeObserver()
    : ProcessRightToLifeObserver(hx::threading::CurrentSessionId, std::string(), norvale::UNDEFINED_PRIVILEGE_MODE)
{
}

ProcessRightToLifeObserver::~ProcessRightToLifeObserver()
{
  disconnect_all();
  mTimer->stopTimer();
  if (mLockFile >= 0) {
    forgetHeld(mLockFile);
    ::close(mLockFile);
  }
}

hx::ErrorID ProcessRightToLifeObserver::tryEnforceMyRightToLife(const OnRightLost& onRightLost)
{
  return tryEnforceMyRightToLife(mName, mPrivilege, onRightLost);
}

hx::ErrorID ProcessRightToLifeObserver::tryEnforceMyRightToLife(const std::string& name,
                                                                norvale::PrivilegeOfProcess privilege,
                                                                const OnRightLost& onRightLost)
{
  if (tryCreateMutex(mSession, name, privilege) != hx::NoError) return hx::hx_ApplicationAlreadyRunning;
  if (evualateMustQuit(mSession, name, privilege)) return hx::hx_AccountRestriction;
  monitorOtherTiremProcesses(name, privilege, onRightLost);
  return hx::NoError;
}

hx::ErrorID ProcessRightToLifeObserver::hasRightToLife() const
{
  if (mLockFile < 0) return hx::hx_ApplicationAlreadyRunning;
  return evualateMustQuit(mSession, mName, mPrivilege) ? hx::hx_AccountRestriction : hx::NoError;
}

RunningInstances ProcessRightToLifeObserver::runningInstances(hx::threading::LOGON_SESSION_ID session) const
{
  return runningInstances(static_cast<std::uint32_t>(hx::threading::translateSession(session)), mName);
}

void ProcessRightToLifeObserver::stopMonitoring() { mTimer->stopTimer(); }

bool ProcessRightToLifeObserver::isMonitoring() const { return mTimer->isRunning(); }

RunningInstances ProcessRightToLifeObserver::runningInstances(std::uint32_t session, const std::string& name)
{
  RunningInstances running;
  for (int value = norvale::STARTED_AS_SERVICE; value <= norvale::UNDEFINED_PRIVILEGE_MODE; ++value) {
    const auto privilege = static_cast<norvale::PrivilegeOfProcess>(value);
    if (isUsedMutex(session, name, privilege)) running.insert(privilege);
  }
  return running;
}

bool ProcessRightToLifeObserver::evualateMustQuit(const RunningInstances& running, norvale::PrivilegeOfProcess own)
{
  const auto runs = [&running](norvale::PrivilegeOfProcess p) { return running.count(p) != 0; };
  switch (own) {
    case norvale::STARTED_BY_SERVICE_AS_INTERACTIVE:
    case norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE:
      return runs(norvale::SHUTDOWN_ALL_INSTANCES);
    case norvale::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE:
    case norvale::STARTED_BY_USER_AS_INTERACTIVE:
      return runs(norvale::SHUTDOWN_ALL_INSTANCES) || runs(norvale::STARTED_BY_SERVICE_AS_INTERACTIVE) ||
             runs(norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE);
    default:
      return false;
  }
}

bool ProcessRightToLifeObserver::evualateMustQuit(std::uint32_t session, const std::string& name,
                                                  norvale::PrivilegeOfProcess own)
{
  return evualateMustQuit(runningInstances(session, name), own);
}

bool ProcessRightToLifeObserver::isProcessRunning(hx::threading::LOGON_SESSION_ID session, const std::string& name,
                                                  norvale::PrivilegeOfProcess privilege)
{
  return isUsedMutex(static_cast<std::uint32_t>(hx::threading::translateSession(session)), name, privilege);
}

hx::ErrorID ProcessRightToLifeObserver::tryCreateMutex(std::uint32_t session, const std::string& name,
                                                       norvale::PrivilegeOfProcess privilege)
{
  const std::string path = sessionMutexPath(session, name, privilege);
  for (int attempt = 0; attempt < cLockAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(cLockRetryMs));
    const int fd = openAndLock(path);
    if (fd >= 0) {
      // A second enforce on this guard is refused by its own lock above;
      // a guard keeps the first lock it took.
      if (mLockFile >= 0) {
        ::close(fd);
        return hx::hx_CouldNotCreateFile;
      }
      mLockFile = fd;
      noteHeld(fd);
      return hx::NoError;
    }
  }
  return hx::hx_CouldNotCreateFile;
}

void ProcessRightToLifeObserver::monitorOtherTiremProcesses(const std::string& name,
                                                            norvale::PrivilegeOfProcess privilege,
                                                            const OnRightLost& onRightLost)
{
  mTimer->start(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                    this, &ProcessRightToLifeObserver::verifyRightToLife, name, privilege, onRightLost,
                    getThreadInfo(), nullptr)),
                cWatchPeriodMs,
                MakeMSVCLikeFuncAndLine("void service::ProcessRightToLifeObserver::monitorOtherTiremProcesses("
                                        "const std::string&, norvale::PrivilegeOfProcess, const OnRightLost&)",
                                        __LINE__),
                hx::time::LayerTimer::QUEUE_NORMAL);
}

void ProcessRightToLifeObserver::verifyRightToLife(std::string name, norvale::PrivilegeOfProcess privilege,
                                                   OnRightLost onRightLost)
{
  if (!mTimer->isRunning()) return;
  if (!evualateMustQuit(mSession, name, privilege)) return;
  mTimer->stopTimer();
  if (onRightLost)
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap(onRightLost)));
}

}  // namespace service
