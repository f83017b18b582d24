#include "io/unix/LockFile.h"

#include "log/FullLog.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::platform {
namespace {

// A name that keeps changing under us (other processes taking and releasing
// the lock in a tight loop) is given up after this many attempts.
constexpr int kAttempts = 8;

void closeKeepingErrno(int fd)
{
  const int saved = errno;
  ::close(fd);
  errno = saved;
}

}  // namespace

LockFile::~LockFile()
{
  release();
}

bool LockFile::acquire(const std::string& lockName)
{
  release();
  for (int i = 0; i < kAttempts; ++i) {
    const int outcome = attempt(lockName);
    if (outcome >= 0) return outcome == 1;
  }
  errno = EBUSY;
  return false;
}

int LockFile::attempt(const std::string& lockName)
{
  // O_EXCL with O_CREAT never follows a symbolic link at the name.
  int fd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  const bool created = fd >= 0;
  if (!created) {
    if (errno != EEXIST) return 0;
    fd = ::open(lockName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? -1 : 0;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(fd);
      errno = EBUSY;
      return 0;
    }
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  lock.l_pid = 0;
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    const bool busy = errno == EACCES || errno == EAGAIN;
    // A file that we created but could not lock for another reason is ours
    // to remove; one that somebody else locked is theirs.
    if (created && !busy) ::unlink(lockName.c_str());
    closeKeepingErrno(fd);
    if (busy) errno = EBUSY;
    return 0;
  }
  // The holder we waited for may have removed the file between our open and
  // our lock: then the lock is on a file without a name, and another process
  // may already have made a new one.
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0 || ::lstat(lockName.c_str(), &named) != 0 || opened.st_dev != named.st_dev ||
      opened.st_ino != named.st_ino) {
    ::close(fd);
    return -1;
  }
  if (!created) {
    HX_LOG(LogWarning) << "took over the lock file '" << lockName << "' left behind by an ended holder";
  }
  mStart = lock.l_start;
  mLength = lock.l_len;
  mProcessId = ::getpid();
  mType = lock.l_type;
  mOrigin = lock.l_whence;
  mName = lockName;
  mDescriptor = fd;
  return 1;
}

void LockFile::release()
{
  if (mDescriptor < 0) return;
  const int saved = errno;
  // Removed while still locked, so that nobody can lock the name in between
  // and then lose it to our removal.
  ::unlink(mName.c_str());
  struct flock unlock {};
  unlock.l_type = F_UNLCK;
  unlock.l_whence = SEEK_SET;
  ::fcntl(mDescriptor, F_OFD_SETLK, &unlock);
  ::close(mDescriptor);
  mDescriptor = -1;
  mName.clear();
  errno = saved;
}

}  // namespace hx::platform
