#include "process/unix/LockFolders.h"

#include "io/unix/Folders.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service::unix_layer {

namespace {

constexpr mode_t cRootFolderMode = 0755;
constexpr mode_t cAccountFolderMode = 0700;

std::string withoutFinalSeparators(std::string text)
{
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Makes the missing folders along `folder`; the last one gets `mode`
// whatever the creation mask, set on the folder just made, never on one
// that was there.
void makeFolder(const std::string& folder, mode_t mode)
{
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
    ::mkdir(folder.substr(0, slash).c_str(), 0755);
  if (::mkdir(folder.c_str(), mode) != 0) return;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  ::fchmod(fd, mode);
  ::close(fd);
}

// The folder with a final "/" once it fits, made first for the calling
// account; empty otherwise.
std::string fitting(const std::string& folder, uid_t account, mode_t mode)
{
  const std::string plain = withoutFinalSeparators(folder);
  if (account == ::geteuid()) makeFolder(plain, mode);
  return LockFolders::isPrivateFolder(plain, account) ? plain + "/" : std::string();
}

}  // namespace

bool LockFolders::isPrivateFolder(const std::string& folder, uid_t account)
{
  struct stat info {};
  if (folder.empty() || folder[0] != '/') return false;
  if (::lstat(withoutFinalSeparators(folder).c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == account && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string LockFolders::rootFolder()
{
  const char* root = std::getenv("NORVALE_ROOT");
  const std::string base = root != nullptr && root[0] == '/' ? withoutFinalSeparators(root) : std::string();
  return (base == "/" ? std::string() : base) + "/run/norvale/";
}

std::string LockFolders::ownFolder(uid_t account)
{
  if (account == 0) return fitting(rootFolder(), account, cRootFolderMode);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && isPrivateFolder(runtime, account)) return withoutFinalSeparators(runtime) + "/";
  const std::string temporary = hx::platform::temporaryFolder();
  if (isPrivateFolder(temporary, account)) return withoutFinalSeparators(temporary) + "/";
  return fitting(temporary + "norvale-" + std::to_string(account), account, cAccountFolderMode);
}

std::vector<std::string> LockFolders::foldersToProbe(uid_t account)
{
  std::vector<std::string> folders;
  const std::string own = ownFolder(account);
  if (!own.empty()) folders.push_back(own);
  if (account != 0) {
    const std::string root = rootFolder();
    if (root != own && isPrivateFolder(root, 0)) folders.push_back(root);
  }
  return folders;
}

}  // namespace service::unix_layer
