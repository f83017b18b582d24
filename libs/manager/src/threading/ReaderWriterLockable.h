#pragma once
// hx::threading::ReaderWriterLockable: the re-entrant reader/writer lock of
// the program. Any number of reader threads, or one writer thread; a thread
// that already holds the lock (reading or writing) passes through
// acquire_read() without locking again, and a writer may take the write lock
// again. Once a writer waits, new readers wait too, so readers cannot starve
// a writer. A read lock cannot be turned into a write lock: a reader that
// asks for the write lock waits for itself.
//
// Reader threads are tracked by id in a table that grows as needed (the
// first 20 entries need no allocation). All operations are const.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace hx::threading {

class ReaderWriterLockable {
public:
  ReaderWriterLockable();
  ReaderWriterLockable(const ReaderWriterLockable&) = delete;
  ReaderWriterLockable& operator=(const ReaderWriterLockable&) = delete;
  virtual ~ReaderWriterLockable();

  // True when this call took a read lock, which the caller must release with
  // release_read(); false when the calling thread already reads or writes
  // (nothing taken, nothing to release).
  bool acquire_read() const;
  void release_read() const;
  // Takes the write lock, or one more level of it for the writer thread.
  void acquire_write() const;
  // Releases one level; the lock is free when the last level goes.
  void release_write() const;

  bool IsRdLocked() const;
  bool IsWrLocked() const;

  // Bookkeeping look-ups; the caller holds the bookkeeping lock.
  // The reader slot holding `id`, or -1.
  std::int32_t FindThread_locked(pthread_t id) const;
  // A free reader slot; the table grows when none is free.
  std::int32_t GetFreeReadSlot_locked() const;

private:
  static constexpr int cInlineSlots = 20;

  pthread_t& slot_locked(std::int32_t index) const;

  mutable pthread_t mReaders[cInlineSlots];
  mutable std::vector<pthread_t> mMoreReaders;
  mutable pthread_t mWriter;
  mutable bool mWriteHeld = false;
  mutable std::int32_t mReaderCount = 0;
  mutable std::int32_t mWriteDepth = 0;
  mutable std::int32_t mWaitingWriters = 0;
  // Guards the fields above; never held while a thread waits for the lock.
  mutable std::mutex mBookkeeping;
  mutable std::condition_variable mReadersMayGo;
  mutable std::condition_variable mWriterMayGo;
};

}  // namespace hx::threading
