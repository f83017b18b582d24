#pragma once
// hx::threading::ThreadPoolHelper: one worker of a thread pool. It takes
// calls from the pool's shared queue until the queue is empty, then goes
// idle and sleeps until a post wakes it. While it sleeps it still runs the
// calls posted to its own thread queue (post2current from a pool task).
//
// Its wake event's count is 1 while it is idle and 0 while it is busy. Both
// the worker and the posters take the idle mark back only through
// CountableEvent::tryDecrementTicks, so one idle mark wakes one party.
#include "threading/ThreadObj.h"

#include <deque>

namespace hx::threading {

class Lockable;

class ThreadPoolHelper : public ThreadObj {
public:
  using Queue = std::deque<SmartPtr<delegate::Foo_w_ArgsBase>>;
  // Code of the wake event.
  static constexpr int cWakeCode = 262;

  // A registered, idle worker over the pool's queue; runs when this returns.
  ThreadPoolHelper(Queue* queue, Lockable* queueLock, const char* name);
  ~ThreadPoolHelper() override;

  // Counts the call as pending and appends it to the queue, under the queue
  // lock when one is given.
  static void delayedPost(const SmartPtr<delegate::Foo_w_ArgsBase>& call, Queue* queue, Lockable* queueLock);

  ErrorID OnBeginThread() override;

  bool isIdle() const;
  // Takes the idle mark: true when the worker was idle and is now woken.
  bool wake();

private:
  SmartPtr<delegate::Foo_w_ArgsBase> takeNext();

  SmartPtr<CountableEvent> mWakeEvent;
  Queue* mSharedQueue;
  Lockable* mSharedQueueLock;
};

}  // namespace hx::threading
