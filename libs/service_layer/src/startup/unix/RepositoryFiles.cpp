#include "startup/unix/RepositoryFiles.h"

#include "io/unix/FileSystemCalls.h"
#include "io/unix/PosixFiles.h"
#include "unix/Replaceable.h"

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tirem::platform {
namespace {

constinit hx::platform::Replaceable<RepositoryFiles> gFiles;

std::string withoutFinalSeparators(std::string text)
{
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

RepositoryFiles::~RepositoryFiles() = default;

bool RepositoryFiles::status(const std::string& path, EntryStatus& out)
{
  struct stat st {};
  if (::lstat(withoutFinalSeparators(path).c_str(), &st) != 0) return false;
  out.isLink = S_ISLNK(st.st_mode);
  out.isFolder = S_ISDIR(st.st_mode);
  out.isFile = S_ISREG(st.st_mode);
  out.owner = st.st_uid;
  out.mode = st.st_mode & 07777;
  return true;
}

uid_t RepositoryFiles::currentUser()
{
  return ::geteuid();
}

RepositoryFiles& repositoryFiles()
{
  return gFiles.get();
}

RepositoryFiles* setRepositoryFiles(RepositoryFiles* files)
{
  return gFiles.replace(files);
}

bool entryExists(const std::string& path)
{
  struct stat st {};
  return ::lstat(withoutFinalSeparators(path).c_str(), &st) == 0;
}

hx::ErrorID createFoldersWithMode(const std::string& folder, mode_t mode)
{
  // The folders still missing, deepest first, so that only those made here
  // get their permissions set.
  const std::string target = withoutFinalSeparators(folder);
  std::vector<std::string> missing;
  for (std::string at = target; !at.empty() && at != "/" && !entryExists(at);) {
    missing.push_back(at);
    const std::size_t slash = at.rfind('/');
    if (slash == std::string::npos) break;
    at = at.substr(0, slash);
  }
  const hx::ErrorID created = hx::io::posix::createFolders(target, mode);
  if (created != hx::NoError) return created;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const hx::ErrorID set = hx::io::posix::setPermissions(*it, true, mode);
    if (set != hx::NoError) return set;
  }
  return hx::NoError;
}

hx::ErrorID removeGroupAndOtherWrite(const std::string& file)
{
  return hx::platform::changeMode(file, S_IWGRP | S_IWOTH, 0);
}

}  // namespace tirem::platform
