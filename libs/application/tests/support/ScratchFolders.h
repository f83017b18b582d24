#pragma once
// For the fuzz targets and benchmarks, which run outside the test runner's
// folders: a new folder under /tmp (or /dev/shm) for the process's root, home,
// user settings and temporary files, and the application's names, so that
// every store and scratch folder they open is their own. `inMemory` puts the folder on /dev/shm where there is one: a
// fuzz target writes and syncs its stores for every input, and on a disk
// the syncs, not the code under test, take most of its time.
#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace application::testing {

inline void useScratchFolders(const char* application, bool inMemory = false)
{
  struct stat shm {};
  const bool useShm =
      inMemory && ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && ::access("/dev/shm", W_OK) == 0;
  std::string folder = std::string(useShm ? "/dev/shm" : "/tmp") + "/norvale-scratch-XXXXXX";
  if (!::mkdtemp(folder.data())) std::abort();
  const std::string root(folder);
  if (useShm) {
    // Memory is not left to the next run: the folder goes when the process ends.
    static std::string made;
    made = root;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
  }
  ::setenv("NORVALE_ROOT", (root + "/root").c_str(), 1);
  ::setenv("HOME", (root + "/home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  const std::string tmp = root + "/tmp";
  if (::mkdir(tmp.c_str(), 0700) != 0) std::abort();
  ::setenv("TMPDIR", tmp.c_str(), 1);
  QCoreApplication::setOrganizationName("norvale Software (tirem)");
  QCoreApplication::setApplicationName(application);
}

}  // namespace application::testing
