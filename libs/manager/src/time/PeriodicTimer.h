#pragma once
// hx::time::PeriodicTimer: posts a queued call again and again, every period
// milliseconds, to the thread the call belongs to (its thread context), or
// to the layer timer's own queue for a call without one. The work therefore
// runs on its owner's thread, never on the timer thread. The timer's
// completion event counts the posted calls that have not run yet.
//
// Start, stop and change it on its owner's thread; the layer timer thread
// only reads the call. A running timer is stopped before it starts again.
// awaitLastCallAndStop and the destructor wait, keeping the waiting
// thread's queue running, until every posted call has run; since a thread
// runs or gives back every call it accepted, that wait ends once the call's
// thread has worked off its queue.
#include "delegate/Foo_w_ArgsBase.h"
#include "time/LayerTimer.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace hx::threading {
class CountableEvent;
}

namespace hx::time {

class PeriodicTimer {
public:
  // Stopped: no call, period 0xFFFFFFFF, invalid id, a fresh event.
  PeriodicTimer();
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;
  // A running timer is stopped and its posted calls awaited.
  virtual ~PeriodicTimer();

  // start_wo_initialCall, then posts the call once at once.
  void start(const SmartPtr<delegate::Foo_w_ArgsBase>& call, unsigned periodMs, const std::string& name,
             LayerTimer::QUEUE_POSITION position = LayerTimer::QUEUE_NORMAL);
  // Registers the layer timer entry (the layer timer is made with 16 ms when
  // there is none) and returns its id. The first periodic post comes at most
  // one period later.
  unsigned start_wo_initialCall(const SmartPtr<delegate::Foo_w_ArgsBase>& call, unsigned periodMs,
                                const std::string& name,
                                LayerTimer::QUEUE_POSITION position = LayerTimer::QUEUE_NORMAL);
  // Removes the layer timer entry, period 0xFFFFFFFF, drops the call; calls
  // already posted still run.
  void stopTimer();
  // With another period (on a running timer): restarts with it and posts the
  // call once at once. The same period, or a stopped timer: nothing.
  void changePeriod(unsigned periodMs);
  bool isRunning() const;
  // stopTimer, then waits (10 ms steps, running this thread's queue) until
  // every posted call has run.
  void awaitLastCallAndStop();

  // The layer timer callbacks: post the call; the single one then stops.
  static void onPeriodicTimer(void* context, const std::uint64_t& tickTimeQs);
  static void onSingleTimer(void* context, const std::uint64_t& tickTimeQs);
  // Posts to the call's thread context, else to the calling thread.
  static void post(const SmartPtr<delegate::Foo_w_ArgsBase>& call);

  const SmartPtr<threading::CountableEvent>& completionEvent() const { return mRunningCalls; }
  unsigned periodMs() const { return mPeriodMs; }
  unsigned timerHandle() const { return mTimerHandle; }
  const std::string& name() const { return mName; }

private:
  SmartPtr<delegate::Foo_w_ArgsBase> currentCall() const;

  SmartPtr<delegate::Foo_w_ArgsBase> mCall;
  SmartPtr<threading::CountableEvent> mRunningCalls;
  unsigned mPeriodMs = 0xFFFFFFFF;
  LayerTimer::QUEUE_POSITION mPosition = LayerTimer::QUEUE_NORMAL;
  std::string mName;
  unsigned mTimerHandle = LayerTimer::INVALID_HANDLE;
  // Guards mCall, which the layer timer thread reads.
  mutable std::mutex mCallLock;
};

}  // namespace hx::time
