#include "Log.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace tx {

namespace {

// Process-wide log state; every field is guarded by gLogMutex.
std::mutex gLogMutex;
int gMinLoglevel = 0;
std::string gLogFileName;
// The open log file, or -1 for standard error.
int gLogFileFd = -1;
// Set when a write to the log file failed; later lines to it are lost until
// the target is switched again.
bool gLogFileFailed = false;

const char* label(LogLevel level)
{
  switch (level) {
  case Debug: return " Debug";
  case Info: return "  Info";
  case Notice: return "Notice";
  case Warn: return "  Warn";
  case Error: return " Error";
  }
  return "Unknown";
}

const char* baseName(const char* file)
{
  const char* base = file;
  for (const char* p = file; *p; ++p) {
    if (*p == '/' || *p == '\\')
      base = p + 1;
  }
  return base;
}

bool writeAll(int fd, const std::string& text)
{
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The log folder may be shared between users, so what stands at the name
// may have been planted: a link is not followed, a FIFO must not block the
// start, and another user's file must be neither emptied nor written. Only
// a regular file of our own is truncated, and only once it is open.
int openOwnLogFile(const std::string& name)
{
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0)
    return -1;
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void setMinLogLevel(int level)
{
  std::lock_guard<std::mutex> lock(gLogMutex);
  gMinLoglevel = level;
}

bool setLogfile(const std::string& name)
{
  std::lock_guard<std::mutex> lock(gLogMutex);
  if (name == gLogFileName)
    return true;
  if (gLogFileFd >= 0)
    ::close(gLogFileFd);
  gLogFileFd = -1;
  gLogFileFailed = false;
  if (!name.empty())
    gLogFileFd = openOwnLogFile(name);
  gLogFileName = name;
  return gLogFileFd >= 0;
}

void logexec(const char* file, int line, LogLevel level, const std::string& a1,
             const std::string& a2, const std::string& a3, const std::string& a4,
             const std::string& a5)
{
  std::lock_guard<std::mutex> lock(gLogMutex);
  if (level < gMinLoglevel)
    return;

  std::string text;
  text.reserve(32 + a1.size() + a2.size() + a3.size() + a4.size() + a5.size());
  text += '[';
  text += label(level);
  text += "][";
  text += baseName(file ? file : "");
  text += ':';
  text += std::to_string(line);
  text += "] ";
  text += a1;
  for (const std::string* more : {&a2, &a3, &a4, &a5}) {
    if (!more->empty()) {
      text += ' ';
      text += *more;
    }
  }
  text += '\n';

  if (gLogFileFd >= 0) {
    if (!gLogFileFailed && !writeAll(gLogFileFd, text))
      gLogFileFailed = true;
    return;
  }
  writeAll(STDERR_FILENO, text);
}

}  // namespace tx
