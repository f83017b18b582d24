#include "ftp/private/unix/HelperLogin.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace service::ftp {
namespace {

std::vector<char> passwordBuffer()
{
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  return std::vector<char>(size > 0 ? static_cast<std::size_t>(size) : 16384);
}

}  // namespace

std::string helperLoginName()
{
  const uid_t user = ::geteuid();
  char name[256] = {};
  if (::getlogin_r(name, sizeof name) == 0 && name[0] != '\0') {
    std::vector<char> buffer = passwordBuffer();
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_uid == user)
      return name;
  }
  std::vector<char> buffer = passwordBuffer();
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name) return {};
  return found->pw_name;
}

}  // namespace service::ftp
