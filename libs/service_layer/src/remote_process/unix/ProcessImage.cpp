#include "remote_process/unix/ProcessImage.h"

#include "threading/unix/ProcFs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <limits.h>
#include <string>

namespace service::unix {

ProcessImage readProcessImage(long long pid)
{
  ProcessImage image;
  if (pid <= 0 || pid > INT_MAX) return image;
  const std::string folder = "/proc/" + std::to_string(pid);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return image;
  // The table is read with plain reads: a process that ends between the open
  // and the read must count as gone, not throw out of a file stream.
  hx::threading::posix::ProcStat entry;
  if (!hx::threading::posix::readProcStat(static_cast<long>(pid), entry)) return image;
  if (entry.state == 'Z' || entry.state == 'X' || entry.state == 'x') return image;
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
  std::string command;
  hx::threading::posix::readProcEntry(static_cast<long>(pid), "cmdline", command);
  image.executable = command.substr(0, command.find('\0'));
  return image;
}

}  // namespace service::unix
