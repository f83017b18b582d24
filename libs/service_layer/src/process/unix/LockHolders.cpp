#include "process/unix/LockHolders.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace service::unix_layer {

bool LockHolders::heldByAccountOrRoot(int fd, uid_t account)
{
  struct stat file {};
  if (::fstat(fd, &file) != 0) return true;
  std::ifstream locks("/proc/locks");
  if (!locks) return true;
  // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10953060 0 EOF"; a waiter's line
  // has "->" after the number and holds nothing.
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%lu", ::major(file.st_dev), ::minor(file.st_dev),
                static_cast<unsigned long>(file.st_ino));
  for (std::string line; std::getline(locks, line);) {
    char number[16], kind[16], advisory[16], access[16], where[64];
    long pid = 0;
    if (std::sscanf(line.c_str(), "%15s %15s %15s %15s %ld %63s", number, kind, advisory, access, &pid, where) != 6)
      continue;
    if (std::string(kind) != "FLOCK" || std::string(where) != wanted || pid <= 0) continue;
    struct stat process {};
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &process) != 0) continue;
    if (process.st_uid == account || process.st_uid == 0) return true;
  }
  return false;
}

}  // namespace service::unix_layer
