#include "depreciated/messaging/unix/SlotFileStore.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace service::messaging {

hx::ErrorID SlotFileStore::replace(const std::string& path, const std::string& bytes)
{
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = folder + "." + leaf + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return hx::hx_CouldNotOpenFile;
  // mkostemp makes the file for its owner only; a slot file is readable
  // like any file the program writes.
  fchmod(fd, 0644);
  const bool written = writeAll(fd, bytes);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || std::rename(name.data(), path.c_str()) != 0) {
    ::unlink(name.data());
    return hx::hx_CouldNotWriteFile;
  }
  return hx::NoError;
}

bool SlotFileStore::writeAll(int fd, const std::string& bytes)
{
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool SlotFileStore::read(const std::string& path, std::string& bytes)
{
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char block[65536];
  bool ok = true;
  while (true) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

bool SlotFileStore::remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

hx::platform::Replaceable<SlotFileStore>& slotFileStore()
{
  static hx::platform::Replaceable<SlotFileStore> slot;
  return slot;
}

}  // namespace service::messaging
