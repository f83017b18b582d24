#include "threading/unix/AdminAuthorizer.h"

#include "unix/Replaceable.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace hx::threading::posix {
namespace {
hx::platform::Replaceable<AdminAuthorizer> gAuthorizer;

std::string pathFromEnvironment()
{
  const char* path = std::getenv("PATH");
  return path ? path : "/usr/bin:/bin";
}

std::string findExecutable(const std::string& name, const std::string& searchPath)
{
  std::size_t start = 0;
  while (start <= searchPath.size()) {
    std::size_t end = searchPath.find(':', start);
    if (end == std::string::npos) end = searchPath.size();
    const std::string folder = searchPath.substr(start, end - start);
    // An empty entry would mean the working folder: never searched here.
    if (!folder.empty() && folder.front() == '/') {
      const std::string candidate = folder + "/" + name;
      struct stat info{};
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = end + 1;
  }
  return std::string();
}
}  // namespace

AdminAuthorizer::AdminAuthorizer() : AdminAuthorizer(::geteuid() == 0, pathFromEnvironment()) {}

AdminAuthorizer::AdminAuthorizer(bool runsAsRoot, std::string searchPath)
    : mRunsAsRoot(runsAsRoot), mSearchPath(std::move(searchPath))
{
}

AdminAuthorizer::~AdminAuthorizer() = default;

AdminAuthorization::AdminAuthorization(std::string elevator) : mElevator(std::move(elevator)) {}
AdminAuthorization::~AdminAuthorization() = default;

std::unique_ptr<AdminAuthorization> AdminAuthorizer::authorize(const AuthorizationRequest&)
{
  if (mRunsAsRoot) return std::make_unique<AdminAuthorization>();
  std::string pkexec = findExecutable("pkexec", mSearchPath);
  if (pkexec.empty()) return nullptr;
  return std::make_unique<AdminAuthorization>(std::move(pkexec));
}

AdminAuthorizer& adminAuthorizer() { return gAuthorizer.get(); }

AdminAuthorizer* setAdminAuthorizer(AdminAuthorizer* authorizer) { return gAuthorizer.replace(authorizer); }

}  // namespace hx::threading::posix
