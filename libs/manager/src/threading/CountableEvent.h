#pragma once
// hx::threading::CountableEvent: counts pending operations (its ticks) and
// wakes the one thread object that waits on it when the count drops to 0.
// Every queued call may carry one as its completion event: posting counts
// it up, running or refusing the call counts it down, so a thread can wait
// (WaitForObject, WaitForObjectEx) until every call it sent off has run.
//
// Ticks are raised atomically without the lock by whoever starts an
// operation; every count-down must match an earlier count-up. Counting down
// and the waiter are serialised by the event's lock, which may be held while
// the waiter's thread lock is taken, never the other way round.
#include "delegate/Obj.h"

#include <atomic>
#include <iosfwd>
#include <mutex>

namespace hx::threading {

class ThreadObj;

class CountableEvent : public smart_ptr::Obj {
public:
  // `resultCode` is what a wait returns when the event is signalled.
  explicit CountableEvent(int resultCode);
  ~CountableEvent() override;

  // One more pending operation.
  void IncrementTicks() { mTicks.fetch_add(1); }
  // One operation fewer; at 0 the waiting thread (if any) is woken.
  void DecrementTicks();
  // Counts down only while an operation is pending; false when the count was
  // already 0. Lets two parties race for one pending mark without the count
  // going below 0.
  bool tryDecrementTicks();
  // Sets the count to 0 without waking anybody.
  void reset();
  // The thread object to wake; a second connect replaces the first.
  void connect(ThreadObj* thread);
  void disconnect(ThreadObj* thread);

  int getTicks() const { return mTicks.load(); }
  int getResultCode() const { return mResultCode; }

private:
  void decrement_locked();

  const int mResultCode;
  mutable std::mutex mLock;
  std::atomic<int> mTicks{0};
  ThreadObj* mWaiter = nullptr;
};

// "CountableEvent { this=0x" <address as a pointer> " cnt=" <ticks> "}".
std::ostream& operator<<(std::ostream& os, const CountableEvent& event);

}  // namespace hx::threading
