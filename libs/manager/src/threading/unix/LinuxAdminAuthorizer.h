#pragma once
// hx::threading::posix::LinuxAdminAuthorizer: administrator rights on Linux.
// A process that runs as root has them and starts its jobs directly; any
// other gets them through pkexec, which asks the user (with its own dialog,
// so the request's prompt and icon are not shown) when the job starts.
// Without pkexec there are none. Safe from any thread.
#include "threading/unix/AdminAuthorizer.h"

namespace hx::threading::posix {

class LinuxAdminAuthorizer : public AdminAuthorizer {
public:
  // As the running process is: root or not, pkexec searched in $PATH.
  LinuxAdminAuthorizer();
  // `searchPath`: the folders, separated by ":", in which pkexec is looked for.
  LinuxAdminAuthorizer(bool runsAsRoot, std::string searchPath);

  std::unique_ptr<AdminAuthorization> authorize(const AuthorizationRequest& request) override;

private:
  bool mRunsAsRoot;
  std::string mSearchPath;
};

}  // namespace hx::threading::posix
