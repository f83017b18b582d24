#include "io/unix/PosixFiles.h"

#include "OsErrorMap.h"
#include "log/FullLog.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::io::posix {
namespace {

std::string environment(const char* name)
{
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string withoutFinalSeparators(std::string text)
{
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

constexpr mode_t kPermissionBits = 07777;

}  // namespace

std::string fixedFolderRoot()
{
  std::string root = environment("NORVALE_ROOT");
  if (root.empty()) {
    if (geteuid() == 0) {
      root = "/var/lib/norvale";
    } else {
      std::string data = environment("XDG_DATA_HOME");
      if (data.empty()) data = environment("HOME") + "/.local/share";
      root = data + "/norvale";
    }
  }
  return withoutFinalSeparators(root);
}

std::string resolveFixedFolder(const std::string& macText)
{
  const std::string root = fixedFolderRoot();
  if (macText.empty() || macText.front() != '/') return root + "/" + macText;
  return root == "/" ? macText : root + macText;
}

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

ErrorID createEmptyFile(const std::string& fileText, mode_t mode)
{
  const int fd = ::open(fileText.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return errno == EEXIST ? NoError : getLastError(hx_CouldNotCreateFile);
  ::close(fd);
  return NoError;
}

ErrorID setPermissions(const std::string& text, bool folder, mode_t mode)
{
  // O_NONBLOCK: a FIFO planted under the name must not block the open.
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0);
  const int fd = ::open(text.c_str(), flags);
  if (fd < 0) {
    const int error = errno;
    HX_LOG(LogWarning) << "permissions of '" << text << "' not changed: "
                       << (error == ELOOP ? "it is a symbolic link" : "it cannot be opened") << " ("
                       << getTiremErrorId(static_cast<unsigned>(error)) << ")";
    return error == ELOOP ? hx_AccessDenied : getTiremErrorId(static_cast<unsigned>(error));
  }
  ErrorID rc = NoError;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    rc = getLastError(hx_AccessDenied);
  } else if ((st.st_mode & kPermissionBits) == mode && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))) {
    rc = NoError;
  } else if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
    HX_LOG(LogWarning) << "permissions of '" << text << "' not changed: it is no " << (folder ? "folder" : "regular file");
    rc = hx_AccessDenied;
  } else if (st.st_uid != ::geteuid()) {
    HX_LOG(LogWarning) << "permissions of '" << text << "' not changed: it belongs to user " << st.st_uid;
    rc = hx_AccessDenied;
  } else if (::fchmod(fd, mode) != 0) {
    rc = getLastError(hx_AccessDenied);
    HX_LOG(LogWarning) << "permissions of '" << text << "' not changed: " << rc;
  }
  ::close(fd);
  return rc;
}

}  // namespace hx::io::posix
