#pragma once
// A second process of the test: a fork that takes the flock of one lock
// file (or probes it) and reports what it got, then holds it until it is
// released. The child uses only open, flock, read, write and _exit, which
// stay safe after a fork of the many-threaded test process.
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace service::testing {

class LockHolder {
public:
  enum Mode { Hold, Probe };

  // 'L' locked, 'R' refused, 'O' could not open.
  LockHolder(const std::string& path, Mode mode = Hold)
  {
    int report[2];
    int release[2];
    if (::pipe(report) != 0 || ::pipe(release) != 0) return;
    mPid = ::fork();
    if (mPid == 0) {
      ::close(report[0]);
      ::close(release[1]);
      char answer = 'O';
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
      if (fd >= 0) {
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        answer = locked ? 'L' : 'R';
        if (locked && mode == Probe) ::flock(fd, LOCK_UN);
      }
      if (::write(report[1], &answer, 1) != 1) ::_exit(2);
      char ignored;
      while (::read(release[0], &ignored, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(report[1]);
    ::close(release[0]);
    mRelease = release[1];
    if (mPid > 0 && ::read(report[0], &mAnswer, 1) != 1) mAnswer = '?';
    ::close(report[0]);
  }
  ~LockHolder() { release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  char answer() const { return mAnswer; }
  bool holds() const { return mAnswer == 'L'; }
  // Ends the child, which drops its lock, and collects it.
  void release()
  {
    if (mRelease >= 0) ::close(mRelease);
    mRelease = -1;
    if (mPid > 0) ::waitpid(mPid, nullptr, 0);
    mPid = -1;
  }

private:
  pid_t mPid = -1;
  int mRelease = -1;
  char mAnswer = '?';
};

}  // namespace service::testing
