#pragma once
// What the tests' stand-in helpers share: the record file they append their
// lines to (one write per line, so lines of two processes do not mix) and
// their environment settings. Header-only: each stand-in is one source and
// links nothing of libs/.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace helper_record {

// The record file; no file, no record.
inline std::string& path()
{
  static std::string file;
  return file;
}

inline void record(const std::string& line)
{
  if (path().empty()) return;
  const int fd = ::open(path().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  if (::write(fd, text.data(), text.size()) < 0) {
  }
  ::close(fd);
}

inline std::string env(const char* name)
{
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace helper_record
