#include "domainmodel/log/unix/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace application::dm {
namespace {

int openNoFollow(const std::string& path, int flags, mode_t mode = 0644)
{
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int writeAll(int fd, const std::string& text)
{
  const char* at = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, at, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

AtomicFile::Lock::Lock(const std::string& path)
{
  mFd = openNoFollow(path + ".lock", O_RDWR | O_CREAT);
  if (mFd < 0) {
    mError = errno;
    return;
  }
  int rc;
  do {
    rc = ::flock(mFd, LOCK_EX);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) {
    mError = errno;
    ::close(mFd);
    mFd = -1;
  }
}

AtomicFile::Lock::~Lock()
{
  if (mFd >= 0) ::close(mFd);  // closing releases the lock
}

int AtomicFile::replace(const std::string& path, const std::string& text, bool durable)
{
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = folder + "." + name + ".XXXXXX";
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  // mkstemp creates exclusively, so it never writes through a link.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int error = writeAll(fd, text);
  if (!error && ::fchmod(fd, 0644) != 0) error = errno;
  if (!error && durable && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && ::rename(temp.data(), path.c_str()) != 0) error = errno;
  if (error) ::unlink(temp.data());
  return error;
}

int AtomicFile::overwriteFrom(const std::string& path, std::size_t offset, const std::string& text,
                              std::size_t expectedSize)
{
  if (offset > expectedSize || offset + text.size() < expectedSize) return ESTALE;
  const int fd = openNoFollow(path, O_WRONLY);
  if (fd < 0) return errno;
  struct stat status {};
  int error = 0;
  if (::fstat(fd, &status) != 0)
    error = errno;
  else if (!S_ISREG(status.st_mode) || static_cast<std::size_t>(status.st_size) != expectedSize)
    error = ESTALE;
  if (!error && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) error = errno;
  if (!error) error = writeAll(fd, text);
  if (::close(fd) != 0 && !error) error = errno;
  return error;
}

int AtomicFile::read(const std::string& path, std::string& text)
{
  const int fd = openNoFollow(path, O_RDONLY);
  if (fd < 0) return errno;
  text.clear();
  char buffer[65536];
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return error;
}

int AtomicFile::createIfMissing(const std::string& path)
{
  const int fd = openNoFollow(path, O_WRONLY | O_CREAT);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

}  // namespace application::dm
