#pragma once
// Another account of the machine in a test: a child that runs, through
// setpriv, under a uid and gid of the test's own (no account is made), opens
// or creates one lock file as that account, takes its flock and holds it
// until it is released. Tests run as root, which setpriv needs.
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace service::testing {

// A uid (and gid) that no account of the test machine is expected to have.
constexpr uid_t cForeignAccount = 47011;

class ForeignAccountLock {
public:
  // Creates: the file is made when missing (and written to, never); Reads:
  // an existing file that the account may only read.
  enum Open { Creates, Reads };

  explicit ForeignAccountLock(const std::string& path, Open open = Creates)
  {
    const std::string id = std::to_string(cForeignAccount);
    const std::string script = std::string(open == Creates ? "exec 9>>\"$1\"" : "exec 9<\"$1\"") +
                               " && flock -n 9 && echo L && exec cat";
    const std::vector<std::string> args = {
        "setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--", "/bin/sh", "-c", script, "sh", path};
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int report[2];
    int release[2];
    if (::pipe(report) != 0 || ::pipe(release) != 0) return;
    mPid = ::fork();
    if (mPid == 0) {
      ::dup2(release[0], 0);
      ::dup2(report[1], 1);
      ::close(report[0]);
      ::close(release[1]);
      ::execv("/usr/bin/setpriv", argv.data());
      ::_exit(127);
    }
    ::close(report[1]);
    ::close(release[0]);
    mRelease = release[1];
    char answer = '?';
    mHolds = mPid > 0 && ::read(report[0], &answer, 1) == 1 && answer == 'L';
    ::close(report[0]);
  }
  ~ForeignAccountLock()
  {
    if (mRelease >= 0) ::close(mRelease);
    if (mPid > 0) ::waitpid(mPid, nullptr, 0);
  }
  ForeignAccountLock(const ForeignAccountLock&) = delete;
  ForeignAccountLock& operator=(const ForeignAccountLock&) = delete;

  bool holds() const { return mHolds; }

private:
  pid_t mPid = -1;
  int mRelease = -1;
  bool mHolds = false;
};

// Lets other accounts pass through the test's own folders above `folder`
// (from `testFolders` down), as they pass through "/" and "/tmp".
inline bool passableAbove(const std::string& folder, const std::string& testFolders)
{
  std::string above = folder;
  for (std::size_t slash = above.find_last_of('/'); slash != std::string::npos && slash >= testFolders.size();
       slash = above.find_last_of('/')) {
    above.resize(slash);
    struct stat info {};
    if (::stat(above.c_str(), &info) != 0 || ::chmod(above.c_str(), (info.st_mode & 07777) | 0111) != 0) return false;
  }
  return true;
}

// Makes `folder` a shared folder like "/tmp" (1777) that other accounts reach.
inline bool shareLikeTmp(const std::string& folder, const std::string& testFolders)
{
  return ::chmod(folder.c_str(), 01777) == 0 && passableAbove(folder, testFolders);
}

}  // namespace service::testing
