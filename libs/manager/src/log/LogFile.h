#pragma once
// hx::LogFile: the log container's file, written with plain POSIX calls.
//
// A log file is always a new file: create() refuses a name that exists in
// any form (file, folder, symbolic link, dangling link), so a log never
// follows a link planted in the shared log folder and never truncates
// another process's log. Text is collected by write() and reaches the file
// with flush(), or once 64 KiB are collected. One thread at a time (the container serialises its users).
#include <string>

namespace hx {

class LogFile {
public:
  LogFile() = default;
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Creates `path` for writing (rw-r--r-- less the umask); false when the
  // name is taken or cannot be created. Closes a file open before.
  bool create(const std::string& path);
  bool isOpen() const { return mFd >= 0; }
  // Writes what is collected, then closes; nothing when not open.
  void close();
  // Collects `text` (writing the collection once it is large); nothing when
  // not open.
  void write(const std::string& text);
  // Writes what is collected; false (and the text dropped) when the system
  // refused part of it.
  bool flush();
  // True after a refused write, until the next create().
  bool hasError() const { return mError; }

private:
  int mFd = -1;
  bool mError = false;
  std::string mPending;
};

}  // namespace hx
