#pragma once
// hx::delegate::Foo_w_ArgsBase: one queued call, the unit of every thread's
// work queue. It carries the thread it is meant for (empty: the thread that
// posts it) and an optional completion event that counts the call as pending
// from its post until it has run or was refused.
//
// Calls live in hx::mem::ThreadCachingPool: they are made on the posting
// thread and freed on the receiving one, the pattern the general heap
// serves worst.
//
// A call is made on one thread and delivered on another; everything it needs
// is copied or counted when it is made. It is immutable after creation apart
// from its thread context, and delivered at most once.
#include "delegate/SmartPtr.h"
#include "mem/ThreadCachingPool.h"

#include <cstddef>

namespace hx::threading {
class CountableEvent;
class ThreadInfo;
}  // namespace hx::threading

namespace hx::delegate {

class Foo_w_ArgsBase : public smart_ptr::Obj {
public:
  Foo_w_ArgsBase();
  Foo_w_ArgsBase(const SmartPtr<threading::ThreadInfo>& threadContext,
                 const SmartPtr<threading::CountableEvent>& event);
  ~Foo_w_ArgsBase() override;

  static void* operator new(std::size_t size) { return mem::ThreadCachingPool::allocate(size); }
  // Sized: the virtual destructor passes the size of the object's own class.
  static void operator delete(void* call, std::size_t size) noexcept { mem::ThreadCachingPool::release(call, size); }

  void setThreadContext(const SmartPtr<threading::ThreadInfo>& threadContext);
  // Replaces the completion event; only while the call is not queued.
  void setEvent(const SmartPtr<threading::CountableEvent>& event);
  const SmartPtr<threading::ThreadInfo>& getThreadContext() const { return mThreadContext; }
  const SmartPtr<threading::CountableEvent>& getEvent() const { return mEvent; }

  // With a completion event: one more pending call (done by the queue when it
  // accepts the call).
  void tryIncrementConfirmation() const;
  // With a completion event: one call fewer; the event's waiter is woken
  // when none is left (done after the call ran, or when it is refused).
  void tryDecrementConfirmation() const;

  // Performs the call on the calling thread.
  virtual void deliver() const = 0;

protected:
  SmartPtr<threading::CountableEvent> mEvent;
  SmartPtr<threading::ThreadInfo> mThreadContext;
};

}  // namespace hx::delegate
