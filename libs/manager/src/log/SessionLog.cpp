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
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace hx {
namespace {

constexpr char cSessionFileName[] = "sessions.txt";
constexpr int cOpenTries = 10;
constexpr unsigned cMaxPauseMs = 50;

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
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return fd;
    // Neither a missing folder nor a planted link goes away by waiting.
    if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return -1;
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
