#include "io/unix/PosixFiles.h"

#include "OsErrorMap.h"
#include "log/FullLog.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::io::posix {
namespace {

std::string withoutFinalSeparators(std::string text)
{
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

constexpr mode_t kPermissionBits = 07777;

const char* kindWord(bool folder) { return folder ? "folder" : "regular file"; }

// Why an entry that could not be opened as wanted is not taken: it is a
// link, or something else than the kind asked for (a FIFO or a socket
// among them), or it cannot be opened at all.
ErrorID refuseUnopened(const std::string& text, bool folder, int error)
{
  struct stat st {};
  const bool seen = ::lstat(text.c_str(), &st) == 0;
  if (seen && S_ISLNK(st.st_mode)) {
    HX_LOG(LogWarning) << "'" << text << "' not used: it is a symbolic link";
    return hx_AccessDenied;
  }
  if (seen && (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) {
    HX_LOG(LogWarning) << "'" << text << "' not used: it is no " << kindWord(folder);
    return hx_AccessDenied;
  }
  const ErrorID rc = getTiremErrorId(static_cast<unsigned>(error));
  HX_LOG(LogWarning) << "'" << text << "' not used: it cannot be opened (" << rc << ")";
  return rc;
}

ErrorID claimOpened(const std::string& text, bool folder, mode_t mode, int fd)
{
  struct stat st {};
  if (::fstat(fd, &st) != 0) return getLastError(hx_AccessDenied);
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
    HX_LOG(LogWarning) << "'" << text << "' not used: it is no " << kindWord(folder);
    return hx_AccessDenied;
  }
  if (st.st_uid != ::geteuid()) {
    HX_LOG(LogWarning) << "'" << text << "' not used: it belongs to user " << st.st_uid;
    return hx_AccessDenied;
  }
  if ((st.st_mode & kPermissionBits) != mode && ::fchmod(fd, mode) != 0) {
    const ErrorID rc = getLastError(hx_AccessDenied);
    HX_LOG(LogWarning) << "permissions of '" << text << "' not changed: " << rc;
    return rc;
  }
  return NoError;
}

}  // namespace

ErrorID createFolders(const std::string& folderText, mode_t mode)
{
  const std::string text = withoutFinalSeparators(folderText);
  if (text.empty()) return hx_IsNoDirectory;
  std::string::size_type at = 0;
  while (true) {
    at = text.find('/', at + 1);
    const std::string prefix = text.substr(0, at);
    if (::mkdir(prefix.c_str(), mode) != 0) {
      const int error = errno;
      struct stat st {};
      if (error != EEXIST || ::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        const ErrorID rc = error == EEXIST ? hx_IsNoDirectory : getTiremErrorId(static_cast<unsigned>(error));
        HX_LOG(LogError) << "could not create path '" << prefix << "' due to: " << rc;
        return rc;
      }
    }
    if (at == std::string::npos) return NoError;
  }
}

ErrorID claimOwnEntry(const std::string& entryText, bool folder, mode_t mode)
{
  // A final separator would make the open follow a link after all.
  const std::string text = withoutFinalSeparators(entryText);
  // O_NONBLOCK: a FIFO planted under the name must not block the open.
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0);
  int fd = -1;
  int error = 0;
  // A second round when another process made the file between the two opens.
  for (int round = 0; round < 2 && fd < 0; ++round) {
    fd = ::open(text.c_str(), flags);
    error = errno;
    if (fd >= 0 || error != ENOENT || folder) break;
    // Owner-only until the descriptor carries the wanted mode.
    fd = ::open(text.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    error = errno;
    if (fd < 0 && error != EEXIST) break;
  }
  if (fd < 0) return refuseUnopened(text, folder, error);
  const ErrorID rc = claimOpened(text, folder, mode, fd);
  ::close(fd);
  return rc;
}

}  // namespace hx::io::posix
