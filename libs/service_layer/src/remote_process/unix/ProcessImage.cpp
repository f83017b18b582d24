#include "remote_process/unix/ProcessImage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <limits.h>
#include <string>

namespace service::unix {

namespace {

// The state letter of /proc/<pid>/stat, which follows the command name in
// parentheses (that name may itself hold blanks and parentheses).
char stateLetter(const std::string& folder)
{
  std::ifstream in(folder + "/stat");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
  std::ifstream command(folder + "/cmdline");
  std::getline(command, image.executable, '\0');
  return image;
}

}  // namespace service::unix
