#pragma once
// application::dm::AtomicFile: the POSIX file calls of the session log
// writer. Files in the shared log folder are never opened through a
// symbolic link, and a file is replaced whole: the new text goes to a fresh
// file in the same folder, is flushed to disk and then renamed over the
// target, so that a failed or killed write leaves the old file as it was.
// An advisory lock on a lock file beside a file serialises the
// read-extend-write of processes that share it.
//
// Results are 0 or the errno of the failing call. Any thread; no state.
#include <cstddef>
#include <string>

namespace application::dm {

class AtomicFile {
public:
  // Holds an exclusive flock on "<path>.lock" (created when missing) while
  // it lives; error() tells why it was not taken.
  class Lock {
  public:
    explicit Lock(const std::string& path);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    int error() const { return mError; }

  private:
    int mFd = -1;
    int mError = 0;
  };

  // Writes `text` as the whole new content of `path` (mode 0644). With
  // `durable` the new file reaches the disk before it takes the old one's
  // place (a power loss keeps one of the two whole); without, only a killed
  // process is covered, at no cost of waiting for the disk.
  static int replace(const std::string& path, const std::string& text, bool durable);
  // Writes `text` over the content of `path` from `offset` on, when the
  // file still is the one written last: a regular file of `expectedSize`
  // bytes, with `text` reaching at least to its end (the file only grows).
  // One write call, so a killed process leaves the old or the new text
  // (what a process can be killed in); ESTALE when the file is not the one
  // expected, and nothing is written.
  static int overwriteFrom(const std::string& path, std::size_t offset, const std::string& text,
                           std::size_t expectedSize);
  // Reads the whole content of `path`.
  static int read(const std::string& path, std::string& text);
  // Creates `path` empty when it does not exist; an existing file is kept.
  static int createIfMissing(const std::string& path);
};

}  // namespace application::dm
