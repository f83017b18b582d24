#pragma once
// application::dm::MainServiceHosts: the main service's host names as the
// deployment gives them, a file under the program's root (cDefaultFile,
// hx::platform::resolveFolder): one name per line, in order, the first the
// default server; blank lines and lines beginning with "#" are skipped.
// The names decide where the program logs in, so the file must be a regular
// file (no symbolic link) that neither group nor others may write, of at
// most cMaxBytes, and every name a host name or IPv4 address (letters,
// digits, "." and "-", not beginning with "-"); anything else refuses the
// whole file, logged with its path, and the built-in names hold.
//
// Plain functions without state; any thread.
#include <string>
#include <vector>

namespace application::dm {

class MainServiceHosts {
public:
  static constexpr char cDefaultFile[] = "/Library/Application Support/norvale/tirem/main_service_hosts.txt";
  static constexpr long cMaxBytes = 4096;

  // The resolved path of the default file.
  static std::string defaultPath();
  // The names of the file at `path`; empty when it is missing, refused or
  // names none.
  static std::vector<std::string> read(const std::string& path);
};

}  // namespace application::dm
