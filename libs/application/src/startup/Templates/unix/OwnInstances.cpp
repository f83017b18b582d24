#include "startup/Templates/unix/OwnInstances.h"

#include <fstream>
#include <sstream>

#include <limits.h>
#include <unistd.h>

namespace application::controller::unix_layer {
namespace {

std::string linkTarget(const std::string& link)
{
  char buffer[PATH_MAX];
  const ssize_t got = ::readlink(link.c_str(), buffer, sizeof buffer);
  return got > 0 && static_cast<std::size_t>(got) < sizeof buffer ? std::string(buffer, static_cast<std::size_t>(got))
                                                                   : std::string();
}

// The real user id of the "Uid:" line; -1 when unreadable.
long realUserOf(long pid)
{
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Uid:", 0) != 0) continue;
    std::istringstream fields(line.substr(4));
    long uid = -1;
    return fields >> uid ? uid : -1;
  }
  return -1;
}

}  // namespace

std::string ownExecutable()
{
  return linkTarget("/proc/self/exe");
}

bool isOwnInstance(long pid, const std::string& executable)
{
  if (pid <= 0 || executable.empty()) return false;
  if (realUserOf(pid) != static_cast<long>(::getuid())) return false;
  return linkTarget("/proc/" + std::to_string(pid) + "/exe") == executable;
}

}  // namespace application::controller::unix_layer
