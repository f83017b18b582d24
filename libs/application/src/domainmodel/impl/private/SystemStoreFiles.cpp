#include "domainmodel/impl/private/SystemStoreFiles.h"

#include "io/SettingsPersister.h"
#include "io/unix/Folders.h"
#include "io/unix/PosixFiles.h"
#include "log/FullLog.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace application::dm {
namespace {

constexpr char kSystemFolder[] = "/Users/Shared";
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

// Not a link, of the kind wanted, and not open to writes by anybody but its
// owner. A missing entry counts when `missingIsFine`.
bool safeToRead(const std::string& path, bool folder, bool missingIsFine)
{
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT && missingIsFine) return true;
    HX_LOG(hx::LogWarning) << "'" << path << "' cannot be read";
    return false;
  }
  if (S_ISLNK(st.st_mode) || (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) {
    HX_LOG(hx::LogWarning) << "'" << path << "' not read: it is a link or of another kind";
    return false;
  }
  if ((st.st_mode & kWritableByOthers) != 0) {
    HX_LOG(hx::LogWarning) << "'" << path << "' not read: others may write it";
    return false;
  }
  return true;
}

}  // namespace

std::string SystemStoreFiles::folder(const std::string& organisation)
{
  return hx::platform::resolveFolder(kSystemFolder) + "/" + organisation;
}

std::string SystemStoreFiles::file(const std::string& organisation, const std::string& application)
{
  return folder(organisation) + "/" + application + ".ini";
}

std::string SystemStoreFiles::companionName(const std::string& application) { return application + "-secrets"; }

hx::ErrorID SystemStoreFiles::claim(const std::string& organisation, const std::string& application, mode_t fileMode)
{
  const std::string dir = folder(organisation);
  hx::ErrorID rc = hx::io::posix::createFolders(dir, cFolderMode);
  if (rc == hx::NoError) rc = hx::io::posix::claimOwnEntry(dir, true, cFolderMode);
  if (rc == hx::NoError) rc = claimFile(organisation, application, fileMode);
  return rc;
}

hx::ErrorID SystemStoreFiles::claimFile(const std::string& organisation, const std::string& application,
                                        mode_t fileMode)
{
  return hx::io::posix::claimOwnEntry(file(organisation, application), false, fileMode);
}

bool SystemStoreFiles::mayReadForeign(const std::string& organisation, const std::string& application)
{
  const std::string path = file(organisation, application);
  if (!safeToRead(folder(organisation), true, false) || !safeToRead(path, false, true)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    HX_LOG(hx::LogWarning) << "'" << path << "' cannot be opened for reading";
    return false;
  }
  ::close(fd);
  return true;
}

boost::shared_ptr<SettingsPersister> SystemStoreFiles::open(const std::string& organisation,
                                                            const std::string& application)
{
  // Opened on the file alone: a store of these names would also open the
  // organisation-wide file, which it never reads with fallbacks off, yet
  // checks at every sync, and whose failure to read (anything planted under
  // that name in the shared folder) marks the store failed.
  return SettingsPersister::createOnFile(file(organisation, application));
}

}  // namespace application::dm
