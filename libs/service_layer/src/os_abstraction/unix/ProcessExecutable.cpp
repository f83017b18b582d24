#include "os_abstraction/unix/ProcessExecutable.h"

#include <climits>
#include <unistd.h>

namespace service::platform {

namespace {

std::string readLink(const std::string& link)
{
  char path[PATH_MAX + 1];
  const ssize_t length = ::readlink(link.c_str(), path, PATH_MAX);
  if (length <= 0) return std::string();
  return std::string(path, static_cast<std::size_t>(length));
}

}  // namespace

std::string ownExecutable() { return readLink("/proc/self/exe"); }

std::string executableOf(long pid)
{
  if (pid <= 0) return std::string();
  return readLink("/proc/" + std::to_string(pid) + "/exe");
}

}  // namespace service::platform
