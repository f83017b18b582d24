#include "threading/unix/SessionLayer.h"

#include "threading/unix/ProcFs.h"
#include "unix/Replaceable.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utmpx.h>
#include <utility>
#include <vector>

namespace hx::threading::posix {
namespace {
constexpr std::uint32_t kNoAuditSession = 4294967295u;

hx::platform::Replaceable<SessionLayer> gLayer;

std::string fixedText(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

bool namesDisplay(const std::string& field, const std::string& display)
{
  // The host field may carry a screen: ":0.0" names ":0".
  return field == display || field.rfind(display + ".", 0) == 0;
}
}  // namespace

SessionLayer::SessionLayer()
    : SessionLayer(Paths{"/proc/self/sessionid", "/tmp/.X11-unix", _PATH_UTMPX}, std::nullopt)
{
}

SessionLayer::SessionLayer(Paths paths, std::optional<std::string> display)
    : mPaths(std::move(paths)), mDisplay(std::move(display))
{
}

SessionLayer::~SessionLayer() = default;

bool SessionLayer::securitySession(SecuritySession& out)
{
  FILE* file = std::fopen(mPaths.sessionIdFile.c_str(), "re");
  if (!file) return false;
  char buffer[32] = {};
  const bool read = std::fgets(buffer, sizeof buffer, file) != nullptr;
  std::fclose(file);
  if (!read || buffer[0] < '0' || buffer[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(buffer, &end, 10);
  if (errno != 0 || value > kNoAuditSession || (*end != '\0' && *end != '\n')) return false;
  out.id = static_cast<std::uint32_t>(value);
  out.userLoggedIn = out.id != kNoAuditSession;
  return true;
}

std::string SessionLayer::localDisplayName(const std::string& display)
{
  const auto colon = display.rfind(':');
  if (colon == std::string::npos) return display;
  const std::string host = display.substr(0, colon);
  if (!host.empty() && host != "unix") return display;
  std::string number = display.substr(colon + 1);
  const auto dot = number.find('.');
  if (dot != std::string::npos) number.resize(dot);
  return ":" + number;
}

std::string SessionLayer::consoleUser()
{
  std::string display;
  if (mDisplay) {
    display = *mDisplay;
  } else {
    const char* env = std::getenv("DISPLAY");
    display = (env && *env) ? env : ":0";
  }
  display = localDisplayName(display);

  std::string user;
  const int fd = ::open(mPaths.utmpxFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct utmpx entry{};
    while (::read(fd, &entry, sizeof entry) == static_cast<ssize_t>(sizeof entry)) {
      if (entry.ut_type != USER_PROCESS || entry.ut_user[0] == '\0') continue;
      const std::string line = fixedText(entry.ut_line, sizeof entry.ut_line);
      const std::string host = fixedText(entry.ut_host, sizeof entry.ut_host);
      if (!namesDisplay(line, display) && !namesDisplay(host, display)) continue;
      // A session that crashed leaves its entry behind.
      if (!isProcessAlive(entry.ut_pid)) continue;
      user = fixedText(entry.ut_user, sizeof entry.ut_user);
    }
    ::close(fd);
  }
  if (user.empty()) loginName(user);
  return user;
}

bool SessionLayer::windowServerRunning()
{
  DIR* dir = ::opendir(mPaths.x11SocketFolder.c_str());
  if (!dir) return false;
  bool found = false;
  while (!found) {
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    const char* name = entry->d_name;
    if (name[0] != 'X' || name[1] == '\0' || std::strspn(name + 1, "0123456789") != std::strlen(name + 1)) continue;
    struct stat info{};
    const std::string path = mPaths.x11SocketFolder + "/" + name;
    found = ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
  }
  ::closedir(dir);
  return found;
}

bool SessionLayer::loginName(std::string& out)
{
  char name[256] = {};
  if (::getlogin_r(name, sizeof name) == 0 && name[0] != '\0') {
    out = name;
    return true;
  }
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry{};
  struct passwd* found = nullptr;
  const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
  if (error != 0 || !found || !found->pw_name || !*found->pw_name) {
    errno = error != 0 ? error : ENOENT;
    return false;
  }
  out = found->pw_name;
  return true;
}

SessionLayer& sessionLayer() { return gLayer.get(); }

SessionLayer* setSessionLayer(SessionLayer* layer) { return gLayer.replace(layer); }

}  // namespace hx::threading::posix
