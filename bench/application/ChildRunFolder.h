#pragma once
// The folder of a benchmark that starts the program as a child: made once per
// benchmark process under the temporary folder, named by `prefix` and the
// pid, with HOME, TMPDIR, NORVALE_ROOT and the XDG data and configuration
// folders pointing into it and the offscreen platform set, so that the
// children read and write nothing else; removed when the process ends. The
// first call's prefix names it. The benchmark's thread only.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace bench_support {

struct OwnFolder {
  std::string path;
  ~OwnFolder()
  {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

inline const std::string& childRunFolder(const std::string& prefix)
{
  static const OwnFolder folder{[&prefix] {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    for (const char* name : {"HOME", "TMPDIR", "NORVALE_ROOT", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      setenv(name, path.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return path.string();
  }()};
  return folder.path;
}

}  // namespace bench_support
