#include "FileTesting.h"

#include "ChildProcess.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace norvale::testing {

std::string readFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string inTestFolder(const std::string& relative)
{
  return testFolder() + "/" + relative;
}

void writeFile(const std::string& path, const std::string& contents, mode_t mode)
{
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
  }
  ::chmod(path.c_str(), mode);
}

void makeFolder(const std::string& path, mode_t mode)
{
  std::filesystem::create_directories(path);
  ::chmod(path.c_str(), mode);
}

int modeOf(const std::string& path)
{
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return -1;
  return static_cast<int>(status.st_mode & 07777);
}

mode_t permissionsOf(const std::string& path)
{
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

bool entryExists(const std::string& path)
{
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

std::string unprivilegedFolder()
{
  return inTestFolder("unprivileged");
}

int runUnprivileged(const std::function<int()>& body)
{
  const std::string folder = unprivilegedFolder();
  makeFolder(folder, 0755);
  uid_t uid = ::geteuid();
  gid_t gid = ::getegid();
  if (uid == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    uid = nobody ? nobody->pw_uid : 65534;
    gid = nobody ? nobody->pw_gid : 65534;
    // The test's folders are private to root; the user needs to pass them.
    const std::filesystem::path test = testFolder();
    for (const std::filesystem::path& p : {test.parent_path(), test}) {
      struct stat status {};
      if (::stat(p.c_str(), &status) == 0) ::chmod(p.c_str(), (status.st_mode & 07777) | 0111);
    }
    if (::chown(folder.c_str(), uid, gid) != 0) return -1;
  }
  const ChildOutcome outcome = runInChild([&] {
    if (::getuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(120);
    const int code = body();
    std::fflush(nullptr);
    ::_exit(code);
  });
  if (outcome.status < 0) return -1;
  if (WIFEXITED(outcome.status)) return WEXITSTATUS(outcome.status);
  return WIFSIGNALED(outcome.status) ? 128 + WTERMSIG(outcome.status) : -1;
}

bool writeFileAsAnotherUser(const std::string& path, const std::string& contents, mode_t mode)
{
  if (::geteuid() != 0) return false;
  const int code = runUnprivileged([&] {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return 10;
    const bool written = ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
    const bool moded = ::fchmod(fd, mode) == 0;
    ::close(fd);
    return written && moded ? 0 : 11;
  });
  struct stat status {};
  return code == 0 && ::lstat(path.c_str(), &status) == 0 && status.st_uid != ::geteuid();
}

}  // namespace norvale::testing
