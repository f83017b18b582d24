#pragma once
// hx::threading::ThreadInfo: the counted handle of a thread, the address to
// which work is sent. A queued call carries one as its receiving thread,
// objects bound to a thread keep one. It records the system id, the
// internal number (-1 for a thread the foundation did not start) and the
// thread object, which it does not own: use isAlive() or post through the
// registry (hx::threading::post) rather than the raw object of a thread that
// may have ended.
#include "delegate/Obj.h"

#include <iosfwd>
#include <pthread.h>

namespace hx::threading {

class Thread;
class ThreadObj;

class ThreadInfo : public smart_ptr::Obj {
public:
  // The calling thread: its registered thread object, or only its system id.
  ThreadInfo();
  ThreadInfo(pthread_t id, long internalId, Thread* thread);

  // True while the internal number is registered and its thread starts or runs.
  bool isAlive() const;
  // The thread object when it has a queue, else null.
  ThreadObj* GetThreadObj() const;

  pthread_t getNativeId() const { return mNativeId; }
  long getInternalId() const { return mInternalId; }
  Thread* getThread() const { return mThread; }

private:
  pthread_t mNativeId;
  long mInternalId;
  Thread* mThread;
};

// "ThreadInfo { sysid:0x<id> id=<number> instance=0x<address>}".
std::ostream& operator<<(std::ostream& os, const ThreadInfo& info);

}  // namespace hx::threading
