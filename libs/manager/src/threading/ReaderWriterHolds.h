#pragma once
// hx::threading::ReadHold and WriteHold: one side of a ReaderWriterLockable
// for a scope. A read hold takes nothing when the thread already holds the
// lock (the lock is re-entrant for readers and its writer) and then releases
// nothing either; a write hold may give its level back early (release).
// Each hold belongs to the thread that made it.
#include "threading/ReaderWriterLockable.h"

namespace hx::threading {

class ReadHold {
public:
  explicit ReadHold(const ReaderWriterLockable& lock) : mLock(lock), mTaken(lock.acquire_read()) {}
  ~ReadHold()
  {
    if (mTaken) mLock.release_read();
  }
  ReadHold(const ReadHold&) = delete;
  ReadHold& operator=(const ReadHold&) = delete;

private:
  const ReaderWriterLockable& mLock;
  const bool mTaken;
};

class WriteHold {
public:
  explicit WriteHold(const ReaderWriterLockable& lock) : mLock(&lock) { mLock->acquire_write(); }
  ~WriteHold() { release(); }
  // Gives the level back now; the end of the scope then releases nothing.
  void release()
  {
    if (mLock != nullptr) mLock->release_write();
    mLock = nullptr;
  }
  WriteHold(const WriteHold&) = delete;
  WriteHold& operator=(const WriteHold&) = delete;

private:
  const ReaderWriterLockable* mLock;
};

}  // namespace hx::threading
