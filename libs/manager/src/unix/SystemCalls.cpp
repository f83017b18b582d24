#include "unix/SystemCalls.h"

#include "unix/Replaceable.h"

#include <cerrno>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace hx::platform {
namespace {

Replaceable<SystemCalls> gCalls;

}  // namespace

SystemCalls::~SystemCalls() = default;

std::string SystemCalls::hostName()
{
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0)
    return std::string();
  return name;
}

std::string SystemCalls::realUserName()
{
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0)
    size = 1024;
  std::vector<char> buffer(static_cast<std::size_t>(size));
  passwd entry{};
  passwd* found = nullptr;
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  return found && found->pw_name ? std::string(found->pw_name) : std::string();
}

bool SystemCalls::kernelVersion(std::string& system, std::string& release)
{
  utsname names{};
  if (uname(&names) != 0)
    return false;
  system = names.sysname;
  release = names.release;
  return true;
}

int SystemCalls::getAddressInfo(const char* name, const addrinfo* hints, addrinfo** result)
{
  return ::getaddrinfo(name, nullptr, hints, result);
}

void SystemCalls::freeAddressInfo(addrinfo* list) { ::freeaddrinfo(list); }

int SystemCalls::getNameInfo(const sockaddr* address, socklen_t addressLength, char* host, socklen_t hostLength,
                             int flags)
{
  return ::getnameinfo(address, addressLength, host, hostLength, nullptr, 0, flags);
}

int SystemCalls::getFileLimit(rlimit& limit) { return ::getrlimit(RLIMIT_NOFILE, &limit); }

int SystemCalls::setFileLimit(const rlimit& limit) { return ::setrlimit(RLIMIT_NOFILE, &limit); }

SystemCalls& systemCalls() { return gCalls.get(); }

SystemCalls* setSystemCalls(SystemCalls* calls) { return gCalls.replace(calls); }

}  // namespace hx::platform
