#include "transport/SSHClientKey.h"

#include "io/unix/Folders.h"
#include "log/FullLog.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace sl {
namespace {

// A key file is a few kilobytes; anything much larger is no key.
constexpr off_t cMaxKeyBytes = 64 * 1024;

struct KeyState {
  std::mutex lock;
  std::string path;
  std::string key;
};

KeyState& state()
{
  static KeyState keyState;
  return keyState;
}

std::string resolvedPath(const std::string& configured)
{
  if (!configured.empty()) return configured;
  const std::string file = SSHClientKey::cDefaultFile;
  const size_t slash = file.rfind('/');
  return hx::platform::resolveFolder(file.substr(0, slash + 1)) + file.substr(slash + 1);
}

// The content of an owner-only regular file of the running user.
bool readOwnerOnly(const std::string& path, std::string* content)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    HX_LOG(hx::LogError) << "Cannot open the SSH client key file " << path;
    return false;
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            (info.st_mode & 077) == 0 && info.st_size <= cMaxKeyBytes;
  if (!ok) {
    HX_LOG(hx::LogError) << "Refusing the SSH client key file " << path
                         << ": it must be a regular file of this user that only its owner may read";
  }
  std::string text;
  char piece[4096];
  while (ok) {
    const ssize_t got = ::read(fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    text.append(piece, static_cast<size_t>(got));
  }
  ::close(fd);
  if (ok) *content = text;
  return ok;
}

}  // namespace

void SSHClientKey::setPath(const std::string& path)
{
  std::lock_guard<std::mutex> guard(state().lock);
  state().path = path;
  state().key.clear();
}

std::string SSHClientKey::path()
{
  std::lock_guard<std::mutex> guard(state().lock);
  return resolvedPath(state().path);
}

std::string SSHClientKey::get()
{
  std::lock_guard<std::mutex> guard(state().lock);
  if (state().key.empty()) {
    std::string key;
    if (readOwnerOnly(resolvedPath(state().path), &key)) state().key = key;
  }
  return state().key;
}

}  // namespace sl
