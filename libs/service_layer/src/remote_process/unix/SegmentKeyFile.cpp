#include "remote_process/unix/SegmentKeyFile.h"

#include "log/FullLog.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace service::unix {

namespace {

enum class Made { Fresh, Existing, Failed };

Made makeExclusively(const std::string& path)
{
  const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0640);
  if (fd >= 0) {
    ::close(fd);
    return Made::Fresh;
  }
  return errno == EEXIST ? Made::Existing : Made::Failed;
}

// Puts a new file in the place of the old one: the rename leaves the old
// inode in use until the new file holds the name, so the new inode differs.
bool replaceWithFreshFile(const std::string& path)
{
  const std::string fresh = path + ".fresh";
  ::unlink(fresh.c_str());
  if (makeExclusively(fresh) != Made::Fresh) return false;
  if (::rename(fresh.c_str(), path.c_str()) != 0) {
    ::unlink(fresh.c_str());
    return false;
  }
  return true;
}

}  // namespace

key_t segmentKeyOf(const char* path) { return ::ftok(path, 'Q'); }

bool claimKeyFile(const std::string& path, std::size_t segmentSize, KeyOfFile keyOf)
{
  const Made made = makeExclusively(path);
  if (made == Made::Existing) return true;
  if (made == Made::Failed) {
    HX_LOG(hx::LogProfile) << "segment key file not made: " << path << ": " << std::strerror(errno);
    return false;
  }
  for (int attempt = 0; attempt < cKeyFileAttempts; ++attempt) {
    const key_t key = keyOf(path.c_str());
    if (key == -1) return true;
    const int id = ::shmget(key, 0, 0);
    if (id == -1) return true;  // the key is free
    struct shmid_ds state {};
    if (::shmctl(id, IPC_STAT, &state) == 0 && state.shm_nattch == 0 && state.shm_segsz == segmentSize &&
        state.shm_perm.uid == ::geteuid()) {
      if (::shmctl(id, IPC_RMID, nullptr) == 0) {
        HX_LOG(hx::LogProfile) << "segment key file " << path << ": removed a left-over segment under its key";
        return true;
      }
    }
    HX_LOG(hx::LogProfile) << "segment key file " << path << ": its key is in use elsewhere, making another file";
    if (!replaceWithFreshFile(path)) return ::access(path.c_str(), F_OK) == 0;
  }
  HX_LOG(hx::LogWarning) << "segment key file " << path << ": every fresh file's key was in use";
  return true;
}

}  // namespace service::unix
