#include "domainmodel/impl/MainServiceHosts.h"

#include "io/unix/Folders.h"
#include "log/FullLog.h"

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace application::dm {
namespace {

bool hostName(const std::string& name)
{
  if (name.empty() || name.front() == '-') return false;
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::string trimmed(const std::string& line)
{
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::string MainServiceHosts::defaultPath()
{
  const std::string file = cDefaultFile;
  const size_t slash = file.rfind('/');
  return hx::platform::resolveFolder(file.substr(0, slash + 1)) + file.substr(slash + 1);
}

std::vector<std::string> MainServiceHosts::read(const std::string& path)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // No file: the built-in names, as on an installation without one.
    if (errno != ENOENT) HX_LOG(hx::LogError) << "Cannot open the main service's host list " << path;
    return {};
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 022) == 0 &&
            info.st_size <= cMaxBytes;
  std::string text;
  char piece[1024];
  while (ok) {
    const ssize_t got = ::read(fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    text.append(piece, static_cast<size_t>(got));
    if (static_cast<long>(text.size()) > cMaxBytes) ok = false;
  }
  ::close(fd);
  std::vector<std::string> names;
  std::istringstream lines(text);
  for (std::string line; ok && std::getline(lines, line);) {
    const std::string name = trimmed(line);
    if (name.empty() || name.front() == '#') continue;
    if (!hostName(name)) ok = false;
    names.push_back(name);
  }
  if (!ok) {
    HX_LOG(hx::LogError) << "Refusing the main service's host list " << path
                         << ": it must be a regular file that only its owner may write, naming hosts";
    return {};
  }
  return names;
}

}  // namespace application::dm
