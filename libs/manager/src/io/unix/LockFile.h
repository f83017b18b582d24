#pragma once
// hx::platform::LockFile: the lock record of a file that only one writer may
// have open at a time, across processes: a file named like the data file with
// ".lock" appended, held through an exclusive record lock on it.
//
// The record lock is what counts, not the file's presence: the lock belongs
// to the open lock file itself (an open-file-description lock), so a second
// open in the same process is refused like one in another process, and the
// kernel drops it when the holder ends in whatever way. A lock file whose
// lock is free was left behind by a holder that ended without releasing it
// and is taken over. The holder removes the file before it drops the lock,
// and a taker checks that the name still leads to the file it locked, so a
// lock is never held on a file that another process could replace.
//
// A lock record is used by one thread at a time; it is neither copied nor
// shared.
#include <string>
#include <sys/types.h>

namespace hx::platform {

class LockFile {
public:
  LockFile() = default;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  // Releases the lock when it is held.
  ~LockFile();

  // Takes the lock of `lockName` without waiting. False with errno set when
  // it is held by somebody else (EBUSY) or the file cannot be created or
  // opened (errno of that call); then nothing is held and a lock file that
  // somebody else holds stays as it is.
  bool acquire(const std::string& lockName);
  // Removes the lock file, releases the lock and closes the file; nothing
  // when no lock is held.
  void release();

  bool held() const { return mDescriptor >= 0; }
  const std::string& name() const { return mName; }
  int descriptor() const { return mDescriptor; }

  // The lock description, as it was last set: the whole file, exclusive,
  // from the start.
  off_t start() const { return mStart; }
  off_t length() const { return mLength; }
  pid_t processId() const { return mProcessId; }
  short type() const { return mType; }
  short origin() const { return mOrigin; }

private:
  // One attempt: 1 taken, 0 failed, -1 the name changed meanwhile (try again).
  int attempt(const std::string& lockName);

  off_t mStart = 0;
  off_t mLength = 0;
  pid_t mProcessId = 0;
  short mType = 0;
  short mOrigin = 0;
  std::string mName;
  int mDescriptor = -1;
};

}  // namespace hx::platform
