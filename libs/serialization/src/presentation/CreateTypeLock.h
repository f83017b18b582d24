#pragma once
// The process-wide lock under which every type, class and signature record
// is built exactly once, and the protocol all builders share. A record slot
// is a pointer that goes once from null to its record; createOnce reads it
// under a read hold and, when it is still null, builds it under the write
// lock. The building thread may ask for further records while it builds
// (they are built at once by the same thread, the write lock being
// re-entrant); a thread that already holds a read hold gives it up for the
// building and takes it back afterwards. Other threads wait until the
// outermost build is finished and never see a half-built record.
#include "threading/ReaderWriterLockable.h"

namespace sl {

extern hx::threading::ReaderWriterLockable gCreateTypeLock;

namespace detail {

// Steps 1 and 6: a read hold for the scope, when the thread has none yet.
class CreateReadHold {
public:
  CreateReadHold() : mTaken(gCreateTypeLock.acquire_read()) {}
  ~CreateReadHold()
  {
    if (mTaken) gCreateTypeLock.release_read();
  }
  CreateReadHold(const CreateReadHold&) = delete;
  CreateReadHold& operator=(const CreateReadHold&) = delete;

  // Whether this hold took the lock (the thread held it neither for reading
  // nor for writing before).
  bool taken() const { return mTaken; }

private:
  bool mTaken;
};

// Steps 3 to 5: the write lock for the scope; the thread's own read hold is
// dropped first and taken again at the end.
class CreateWriteHold {
public:
  CreateWriteHold();
  ~CreateWriteHold();
  CreateWriteHold(const CreateWriteHold&) = delete;
  CreateWriteHold& operator=(const CreateWriteHold&) = delete;

private:
  bool mDroppedRead;
};

}  // namespace detail

// The slot's record, made by build(slot) on the first call for the slot.
// build must set the slot (it may do so before the record is complete).
template <class Record, class Build>
Record* createOnce(Record*& slot, Build&& build)
{
  detail::CreateReadHold read;
  if (Record* record = slot) return record;
  {
    detail::CreateWriteHold write;
    if (slot == nullptr) build(slot);
  }
  return slot;
}

}  // namespace sl
