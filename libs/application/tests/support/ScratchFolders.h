#pragma once
// For the fuzz targets and benchmarks, which run outside the test runner's
// folders: a new folder under /tmp for the process's root, home and user
// settings, and the application's names, so that every store they open is
// their own.
#include <QCoreApplication>

#include <cstdlib>
#include <string>

namespace application::testing {

inline void useScratchFolders(const char* application)
{
  char folder[] = "/tmp/norvale-scratch-XXXXXX";
  if (!::mkdtemp(folder)) std::abort();
  const std::string root(folder);
  ::setenv("NORVALE_ROOT", (root + "/root").c_str(), 1);
  ::setenv("HOME", (root + "/home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  QCoreApplication::setOrganizationName("norvale Software (tirem)");
  QCoreApplication::setApplicationName(application);
}

}  // namespace application::testing
