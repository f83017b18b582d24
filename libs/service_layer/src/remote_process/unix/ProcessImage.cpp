#include "remote_process/unix/ProcessImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits.h>
#include <string>

namespace service::unix {

namespace {

// The whole text of a file under /proc, or nothing when it cannot be read.
// Read with plain read(): a process that ends between the open and the read
// makes it fail with ESRCH, which a file stream's buffer throws past its
// stream as an exception.
std::string readProcFile(const std::string& path)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char chunk[512];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      text.clear();
      break;
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

// The state letter of /proc/<pid>/stat, which follows the command name in
// parentheses (that name may itself hold blanks and parentheses); '?' when
// the file cannot be read.
char stateLetter(const std::string& folder)
{
  const std::string text = readProcFile(folder + "/stat");
  const std::string::size_type close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return '?';
  return text[close + 2];
}

}  // namespace

ProcessImage readProcessImage(long long pid)
{
  ProcessImage image;
  if (pid <= 0 || pid > INT_MAX) return image;
  const std::string folder = "/proc/" + std::to_string(pid);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return image;
  const char state = stateLetter(folder);
  if (state == '?' || state == 'Z' || state == 'X' || state == 'x') return image;
  image.alive = true;
  image.owner = info.st_uid;
  char target[PATH_MAX];
  const ssize_t length = ::readlink((folder + "/exe").c_str(), target, sizeof target - 1);
  if (length > 0) {
    image.executable.assign(target, static_cast<std::size_t>(length));
    // A replaced executable still runs, under its old path.
    const std::string deleted = " (deleted)";
    if (image.executable.size() > deleted.size() &&
        image.executable.compare(image.executable.size() - deleted.size(), deleted.size(), deleted) == 0)
      image.executable.resize(image.executable.size() - deleted.size());
    return image;
  }
  // The first word of the command line, up to its NUL.
  const std::string command = readProcFile(folder + "/cmdline");
  image.executable = command.substr(0, command.find('\0'));
  return image;
}

}  // namespace service::unix
