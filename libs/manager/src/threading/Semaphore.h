#pragma once
// hx::threading::Semaphore: a queue of event codes with a condition. One
// side appends codes (Release), the other waits until a code is pending and
// takes it out (Wait, then GetNextEvent). Waits leave the codes queued.
// Every operation takes the semaphore's lock; releases wake all waiters.
#include "delegate/Obj.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace hx::threading {

using EVENT = std::int32_t;

class Semaphore : public smart_ptr::Obj {
public:
  Semaphore();
  ~Semaphore() override;

  // Blocks without limit until a code is pending; notes the calling thread
  // as the holder.
  void Wait();
  // Waits until a code is pending (true) or `timeoutMs` passed (false); a
  // wait that runs out appends the code 2 when `recordTimeout` is set.
  bool Wait(unsigned long timeoutMs, bool recordTimeout);
  void Release(EVENT code);
  // Notes the calling thread as releaser, clears the holder and appends 0.
  void Release();
  // Removes and returns the oldest code; 0 when none is pending.
  EVENT GetNextEvent();
  std::uint32_t GetPendingEvents() const;
  std::uint32_t GetPendingEvents(EVENT code) const;

  std::uint64_t holderThread() const;
  std::uint64_t releaserThread() const;

private:
  std::deque<EVENT> mEvents;
  mutable std::mutex mLock;
  std::condition_variable mCondition;
  std::uint64_t mHolderThread = 0;
  std::uint64_t mReleaserThread = 0;
};

}  // namespace hx::threading
