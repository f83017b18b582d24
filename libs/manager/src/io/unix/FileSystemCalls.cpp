#include "io/unix/FileSystemCalls.h"

#include "log/FullLog.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::platform {
namespace {

// Closes a descriptor at the end of a scope, keeping errno as it was.
class Descriptor {
public:
  explicit Descriptor(int fd) : mFd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor()
  {
    if (mFd < 0) return;
    const int saved = errno;
    ::close(mFd);
    errno = saved;
  }
  int get() const { return mFd; }
  int release()
  {
    const int fd = mFd;
    mFd = -1;
    return fd;
  }

private:
  int mFd;
};

const char* refusal(const struct stat& status)
{
  if (S_ISLNK(status.st_mode)) return "it is a symbolic link";
  if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) return "it is neither a regular file nor a folder";
  if (status.st_uid != geteuid() && status.st_uid != 0) return "it belongs to another user";
  if (S_ISREG(status.st_mode) && status.st_nlink > 1) return "it has more than one name";
  return nullptr;
}

}  // namespace

ErrorID changeMode(const std::string& path, mode_t clear, mode_t set)
{
  // O_PATH opens the entry without any permission check and without side
  // effects (no device is opened); with O_NOFOLLOW a link is opened as
  // itself and then refused.
  Descriptor fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return hx_CouldNotOpenFile;
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return hx_CouldNotOpenFile;
  if (const char* why = refusal(status)) {
    HX_LOG(LogError) << "refused to change the permissions of '" << path << "': " << why;
    return hx_CouldNotWriteFile;
  }
  const mode_t mode = ((status.st_mode & 07777) & ~clear) | (set & 07777);
  // A descriptor opened with O_PATH takes no fchmod; its entry under
  // /proc/self/fd is the very inode examined above, whatever the name now is.
  const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
  if (::chmod(self.c_str(), mode) != 0) return hx_CouldNotWriteFile;
  return NoError;
}

bool isSymbolicLink(const std::string& path)
{
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

int renameNoReplace(const std::string& from, const std::string& to)
{
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

FILE* openStream(const std::string& name, const std::string& mode, bool mustCreate)
{
  if (mode.empty()) {
    errno = EINVAL;
    return nullptr;
  }
  const bool update = mode.find('+') != std::string::npos;
  int flags = O_CLOEXEC;
  std::string streamMode;
  switch (mode[0]) {
  case 'r':
    flags |= update ? O_RDWR : O_RDONLY;
    streamMode = update ? "r+" : "r";
    break;
  case 'w':
    flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    streamMode = update ? "w+" : "w";
    break;
  case 'a':
    flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    streamMode = update ? "a+" : "a";
    break;
  default:
    errno = EINVAL;
    return nullptr;
  }
  if (mode[0] != 'r' || update) flags |= O_NOFOLLOW;
  if ((mustCreate || mode.find('x') != std::string::npos) && (flags & O_CREAT)) flags |= O_EXCL;
  Descriptor fd(::open(name.c_str(), flags, 0666));
  if (fd.get() < 0) return nullptr;
  FILE* stream = ::fdopen(fd.get(), streamMode.c_str());
  if (stream) fd.release();
  return stream;
}

int setModificationTime(const std::string& path, const std::tm& utc)
{
  std::tm copy = utc;
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_NOW;
  times[1].tv_sec = ::timegm(&copy);
  times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

int copyTimes(const std::string& from, const std::string& to)
{
  struct stat status {};
  if (::stat(from.c_str(), &status) != 0) return -1;
  const timespec times[2] = {status.st_atim, status.st_mtim};
  return ::utimensat(AT_FDCWD, to.c_str(), times, 0);
}

}  // namespace hx::platform
