#include "log/SessionLog.h"

#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "log/LogManipulators.h"
#include "threading/LogonSession.h"
#include "threading/SessionQueries.h"
#include "threading/Thread.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace hx {
namespace {

constexpr char cSessionFileName[] = "sessions.txt";
constexpr int cOpenTries = 10;
constexpr unsigned cMaxPauseMs = 50;

// The folder is open to every user: anything there that is not a regular
// file of this user (a link, a FIFO, another user's file) gets no line.
// Said once for a file, not for every line it does not get.
void refused(const std::string& path, const char* reason)
{
  static std::mutex lock;
  static std::string lastRefused;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (lastRefused == path) return;
    lastRefused = path;
  }
  HX_LOG(LogWarning) << "session log '" << path << "' not written: " << reason;
}

int takeOwnRegularFile(int fd, const std::string& path)
{
  struct stat st {};
  const char* reason = nullptr;
  if (::fstat(fd, &st) != 0)
    reason = "it cannot be examined";
  else if (!S_ISREG(st.st_mode))
    reason = "it is no regular file";
  else if (st.st_uid != ::geteuid())
    reason = "it belongs to another user";
  else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    reason = "it cannot be made blocking";
  if (reason == nullptr) return fd;
  ::close(fd);
  refused(path, reason);
  return -1;
}

void report(const char* prefix)
{
  const int fd = SessionLog::prepareAndOpenSessionLog();
  if (fd < 0) return;
  std::ostringstream line;
  line << prefix;
  SessionLog::createSessionDescription(line) << '\n';
  const std::string text = line.str();
  // One call: O_APPEND places the whole line at the end at once. A short
  // write (full disk) leaves a cut line, never a mixed one.
  ssize_t written;
  do {
    written = ::write(fd, text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  ::close(fd);
}

}  // namespace

void SessionLog::reportStartSession() { report("start session: "); }

void SessionLog::reportStopSession() { report("stop session: "); }

int SessionLog::prepareAndOpenSessionLog()
{
  std::string folder = FullLog::gLogDirectory;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string path = folder + cSessionFileName;
  std::minstd_rand random(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          static_cast<unsigned>(::getpid()));
  for (int attempt = 0; attempt < cOpenTries; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(random() % cMaxPauseMs));
    int fd;
    // O_NONBLOCK: a FIFO planted under the name must not block the open.
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return takeOwnRegularFile(fd, path);
    // Neither a missing folder nor a planted link or FIFO (ENXIO: no reader)
    // goes away by waiting.
    const int error = errno;
    if (error == ELOOP) refused(path, "it is a symbolic link");
    if (error == ENXIO) refused(path, "it is no regular file");
    if (error == ENOENT || error == ELOOP || error == ENOTDIR || error == ENXIO) return -1;
  }
  return -1;
}

std::ostream& SessionLog::createSessionDescription(std::ostream& os)
{
  const long pid = static_cast<long>(threading::GetCurrentProcessID());
  const threading::LOGON_SESSION_ID session = threading::getSession(pid);
  std::string user;
  std::string domain;
  threading::getUserAndDomainFromProcess(pid, user, domain);
  os << sessionStartTime << "; session: " << session << "; user: '" << domain << '/' << user
     << "', process: " << std::dec << pid;
  if (threading::isRunningAsService()) os << " service";
  if (threading::isElevated()) os << " elevated";
  if (threading::isRunningAsAdmin()) os << " admin";
  if (threading::isRunningAsGuest()) os << " guest";
  if (threading::isRunningAsRemoteSession(static_cast<int>(session))) os << " remote";
  os << "; build: " << io::getModuleVersion(io::Path::mProcessPathWithName) << ", (release)";
  os << "; log file: '" << FullLog::gLogFile << "'";
  return os;
}

}  // namespace hx
