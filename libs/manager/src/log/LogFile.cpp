#include "log/LogFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace hx {
namespace {
// Collected text beyond this size is written at once.
constexpr std::size_t cWriteChunk = 64 * 1024;
}  // namespace

LogFile::~LogFile() { close(); }

bool LogFile::create(const std::string& path)
{
  close();
  mError = false;
  if (path.empty()) return false;
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  mFd = fd;
  return fd >= 0;
}

void LogFile::close()
{
  if (mFd < 0) return;
  flush();
  ::close(mFd);
  mFd = -1;
}

void LogFile::write(const std::string& text)
{
  if (mFd < 0) return;
  mPending += text;
  if (mPending.size() >= cWriteChunk) flush();
}

bool LogFile::flush()
{
  if (mFd < 0) return false;
  const char* data = mPending.data();
  std::size_t left = mPending.size();
  bool ok = true;
  while (left > 0) {
    const ssize_t n = ::write(mFd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  mPending.clear();
  if (!ok) mError = true;
  return ok;
}

}  // namespace hx
