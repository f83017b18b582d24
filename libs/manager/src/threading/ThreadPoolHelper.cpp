#include "threading/ThreadPoolHelper.h"

#include "threading/CountableEvent.h"
#include "threading/Lockable.h"

namespace hx::threading {

ThreadPoolHelper::ThreadPoolHelper(Queue* queue, Lockable* queueLock, const char* name)
    : ThreadObj(name, false, true),
      mWakeEvent(new CountableEvent(cWakeCode)),
      mSharedQueue(queue),
      mSharedQueueLock(queueLock)
{
  mWakeEvent->IncrementTicks();
  Start();
}

ThreadPoolHelper::~ThreadPoolHelper() = default;

void ThreadPoolHelper::delayedPost(const SmartPtr<delegate::Foo_w_ArgsBase>& call, Queue* queue, Lockable* queueLock)
{
  if (!call || queue == nullptr) return;
  if (queueLock != nullptr) queueLock->lock();
  call->tryIncrementConfirmation();
  queue->push_back(call);
  if (queueLock != nullptr) queueLock->unlock();
}

bool ThreadPoolHelper::isIdle() const { return mWakeEvent->getTicks() != 0; }

bool ThreadPoolHelper::wake() { return mWakeEvent->tryDecrementTicks(); }

SmartPtr<delegate::Foo_w_ArgsBase> ThreadPoolHelper::takeNext()
{
  std::lock_guard<Lockable> lock(*mSharedQueueLock);
  if (mSharedQueue->empty()) return {};
  SmartPtr<delegate::Foo_w_ArgsBase> call(std::move(mSharedQueue->front()));
  mSharedQueue->pop_front();
  return call;
}

ErrorID ThreadPoolHelper::OnBeginThread()
{
  for (;;) {
    const unsigned woken = WaitForObjectEx(mWakeEvent, cInfinite);
    if (woken != static_cast<unsigned>(cWakeCode) && !receivedFinishAndEmptyQueue()) continue;
    for (;;) {
      if (receivedFinish()) return NoError;
      SmartPtr<delegate::Foo_w_ArgsBase> call = takeNext();
      if (!call) {
        // Idle first, then one last look: a call appended after that look
        // finds this worker idle and wakes it, one appended before is seen.
        mWakeEvent->IncrementTicks();
        call = takeNext();
        if (!call) break;
        // Busy again. If a poster took the idle mark meanwhile, this worker
        // is busy all the same and finds that poster's call in the queue.
        mWakeEvent->tryDecrementTicks();
      }
      call->deliver();
      call->tryDecrementConfirmation();
    }
  }
}

}  // namespace hx::threading
