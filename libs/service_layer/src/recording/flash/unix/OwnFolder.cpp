#include "recording/flash/unix/OwnFolder.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace service::recording::unix {
namespace {

class Descriptor {
public:
  explicit Descriptor(int fd) : mFd(fd) {}
  ~Descriptor()
  {
    if (mFd >= 0) ::close(mFd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return mFd; }

private:
  int mFd;
};

bool isOwnFolder(int fd)
{
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

std::string reason(const std::string& what)
{
  return what + ": " + std::strerror(errno);
}

// Removes everything inside the folder open at `fd`, descending only into
// real folders and never following a link.
bool emptyFolder(int fd, std::string& why)
{
  const int listFd = ::dup(fd);
  if (listFd < 0) {
    why = reason("dup");
    return false;
  }
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    why = reason("fdopendir");
    return false;
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      Descriptor sub(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.get() < 0 || !emptyFolder(sub.get(), why)) {
        if (why.empty()) why = reason("open " + name);
        return false;
      }
      if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) {
        why = reason("remove " + name);
        return false;
      }
    } else if (::unlinkat(fd, name.c_str(), 0) != 0) {
      why = reason("remove " + name);
      return false;
    }
  }
  return true;
}

}  // namespace

bool makeFreshOwnFolder(const std::string& parent, const std::string& leaf, std::string& why)
{
  why.clear();
  if (leaf.empty() || leaf.find('/') != std::string::npos || leaf == "." || leaf == "..") {
    why = "not a folder name: " + leaf;
    return false;
  }
  if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
    why = reason("create " + parent);
    return false;
  }
  Descriptor parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (parentFd.get() < 0) {
    why = reason("open " + parent);
    return false;
  }
  if (!isOwnFolder(parentFd.get())) {
    why = parent + " is not a folder of this user";
    return false;
  }
  struct stat st {};
  if (::fstatat(parentFd.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
      why = parent + leaf + " is not a folder of this user";
      return false;
    }
    Descriptor old(::openat(parentFd.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (old.get() < 0 || !isOwnFolder(old.get())) {
      why = parent + leaf + " is not a folder of this user";
      return false;
    }
    if (!emptyFolder(old.get(), why)) return false;
    if (::unlinkat(parentFd.get(), leaf.c_str(), AT_REMOVEDIR) != 0) {
      why = reason("remove " + parent + leaf);
      return false;
    }
  } else if (errno != ENOENT) {
    why = reason("inspect " + parent + leaf);
    return false;
  }
  if (::mkdirat(parentFd.get(), leaf.c_str(), 0700) != 0) {
    why = reason("create " + parent + leaf);
    return false;
  }
  Descriptor made(::openat(parentFd.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (made.get() < 0 || ::fchmod(made.get(), 0700) != 0) {
    why = reason("set the mode of " + parent + leaf);
    return false;
  }
  return true;
}

}  // namespace service::recording::unix
