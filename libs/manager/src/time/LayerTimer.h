#pragma once
// hx::time::LayerTimer: the program's one timer thread ("LayerTimer"). It
// ticks at a fixed resolution (16 ms as the foundation creates it, never
// less than 4 ms) and on each tick calls the registered callbacks that are
// due, on its own thread, in ascending order of their ids: by queue
// position, then order key, then registration order.
//
// - Every callback holds its lock while it runs, taken by try-lock: a busy
//   owner is never waited for; the callback is retried on the next tick and
//   its later calls keep their spacing.
// - SetTimer and KillTimer may be called from any thread and from
//   callbacks; additions and kills are taken over at the start of a tick,
//   so only the timer thread touches the active timers.
// - A KillTimer from another thread returns NoError only once the timer
//   thread confirmed the removal: the callback is then not running and never
//   runs again. Without confirmation within cKillConfirmWaitMs it returns
//   sl_TimeOut.
// - A callback that throws is logged and the timer goes on ticking; one that
//   runs longer than 50 ms is logged with its name.
// - The sleep between ticks compensates the loop's drift, so that ticks
//   average the resolution.
//
// Tests that need exact ticks construct it with Ticking::ByCaller (a derived
// class) and call serveTick() themselves; that caller then counts as the
// timer thread.
#include "ErrorID.h"
#include "ISingleton.h"
#include "threading/CreateLockableType.h"
#include "threading/Lockable.h"
#include "threading/ThreadObj.h"
#include "time/StopWatchCounter.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace hx::threading {
class InteractiveDesktopLCI;
class Semaphore;
}  // namespace hx::threading

namespace hx::time {

class LayerTimer : public threading::ThreadObj, public ISingleton<LayerTimer> {
public:
  enum QUEUE_POSITION : unsigned {
    QUEUE_FIRST = 0,
    QUEUE_NORMAL = 1,
    QUEUE_LAST = 2,
  };
  // A timer callback: its context and the tick time (time_qs() at the start
  // of the tick, the same for every callback of one tick).
  using TimerFunction = void (*)(void* context, const std::uint64_t& tickTimeQs);

  static constexpr unsigned INVALID_HANDLE = 0xFFFFFFFF;
  // How long a KillTimer from another thread waits for the timer thread.
  static constexpr unsigned cKillConfirmWaitMs = 500;
  // The event with which the timer thread confirms a removal.
  static constexpr std::int32_t cRemovedEvent = 7;
  // The process-wide sequence behind the low 18 bits of every id.
  static std::atomic<std::uint32_t> gTimerSequence;

  struct CallBackInfo {
    TimerFunction function = nullptr;
    void* context = nullptr;
    std::int32_t period = 1;     // ticks between two calls, at least 1
    std::int32_t remaining = 1;  // ticks until the next call
    bool retry = false;          // the last due call found its lock busy
    const threading::Lockable* lock = nullptr;
    unsigned id = INVALID_HANDLE;
    StopWatchCounter counter;  // calls and durations of the timing period
    std::uint32_t calls = 0;   // calls since the timer was set
    std::string name;
  };

  // The drift compensation between ticks: given the length of the last
  // cycle (previous sleep plus this tick's work), the next sleep in ms.
  class SleepPlan {
  public:
    explicit SleepPlan(std::uint32_t resolutionQs) : mResolution(resolutionQs) {}
    unsigned nextSleepMs(std::int64_t cycleQs);
    std::int64_t correctionQs() const { return mCorrection; }

  private:
    std::int64_t mResolution;
    std::int64_t mCorrection = 0;
  };

  // Ticks of `tickMs` (4 ms below 5). Registers its thread-timing timer,
  // which starts the timer thread.
  explicit LayerTimer(unsigned tickMs);
  // Kills its own timer, ends and joins the thread, then drops every timer
  // without calling it.
  ~LayerTimer() override;

  // Registers a timer called every `periodTicks` ticks (at least 1) under
  // `lock` (null: a lock only the timer thread takes); it takes part from the
  // next tick on. Ids of live timers are never issued twice.
  unsigned SetTimer(QUEUE_POSITION position, unsigned orderKey, TimerFunction function, void* context,
                    int periodTicks, const threading::Lockable* lock, const std::string& name);
  // Removes the timer and sets `id` to INVALID_HANDLE; sl_GeneralException
  // for INVALID_HANDLE. From the timer thread it returns at once (the timer
  // is not called any more); elsewhere see above. `lock` is not used.
  ErrorID KillTimer(unsigned& id, const threading::Lockable* lock = nullptr);
  // Enters the timer for removal at the next take-over and returns at once,
  // from any thread, without the confirmation: for a callback that may
  // safely run once more (one that neither has a context that goes away nor
  // harms when it finds nothing to do). A caller waiting for the
  // confirmation waits up to a tick, which on a connection's path is most
  // of its time. Sets `id` to INVALID_HANDLE; sl_GeneralException for
  // INVALID_HANDLE.
  ErrorID KillTimerUnconfirmed(unsigned& id);
  // The same for a callback whose context is `keepAlive` (or lives in it):
  // the timer keeps that object alive until it has taken the kill over, so
  // a last call between the kill and the take-over still finds its context.
  // The owner of the context makes such a call harmless (it marks the
  // context as orphaned before the kill). The last reference may then go on
  // the timer thread.
  ErrorID KillTimerUnconfirmed(unsigned& id, const SmartPtr<smart_ptr::Obj>& keepAlive);

  // A period rounded to the nearest whole tick of the singleton (made with
  // 16 ms when there is none); 0 below half a tick.
  static unsigned getTicksFromPeriodMs(unsigned ms);
  // The same with this timer's resolution.
  unsigned ticksFromPeriodMs(unsigned ms) const;
  // Takes the next sequence number and builds an id from it: position in
  // bits 31-30, order key in 29-18 (4095 - key for QUEUE_LAST), sequence in
  // 17-0.
  static unsigned GetNextIterator(QUEUE_POSITION position, unsigned orderKey);

  // Takes over pending additions, then pending kills (timer thread only).
  void ProcessPendingCallbacks();
  static void DumpThreadTimings(void* context, const std::uint64_t& tickTimeQs);

  void restartTimingPeriod() override;
  std::ostream& dumpTiming(std::ostream& os) override;
  ErrorID OnBeginThread() override;

  // How often the live timer `id` was called since it was set; 0 for an id
  // that names no live timer. Timer thread only (for a driven timer, the
  // thread that ticks it).
  std::uint32_t callsOf(unsigned id) const;

  std::uint32_t resolutionQs() const { return mResolution; }
  std::uint32_t tickCount() const { return mTickCount.load(); }
  std::uint32_t deviationSumQs() const { return mDeviationSum.load(); }
  std::uint32_t deviationMaxQs() const { return mDeviationMax.load(); }
  std::uint32_t activeCount() const { return mActiveCount.load(); }
  unsigned dumpTimerId() const { return mDumpTimerId; }

protected:
  enum class Ticking { OwnThread, ByCaller };
  LayerTimer(unsigned tickMs, Ticking ticking);
  // One tick: the desktop hook, the tick time and statistics, the take-over
  // and the due callbacks.
  void serveTick();

private:
  bool onTimerThread() const;
  bool isKilled(unsigned id) const;
  void callDue(CallBackInfo& info);
  void zeroCounters();

  // A kill waiting for the take-over: the confirmation to release (none for
  // an unconfirmed kill) and the callback's context to keep alive till then.
  struct Kill {
    SmartPtr<threading::Semaphore> confirmation;
    SmartPtr<smart_ptr::Obj> keepAlive;
  };
  using Kills = threading::CreateLockableType<std::map<unsigned, Kill>>;

  std::map<unsigned, CallBackInfo> mActive;
  std::vector<CallBackInfo> mPending;
  Kills mKills;
  // Ids of timers registered and not yet removed.
  std::set<unsigned> mIdsInUse;
  const std::uint32_t mResolution;
  // Guards mPending and mIdsInUse; the take-over takes it after the kill
  // map's lock.
  threading::Lockable mPendingLock;
  threading::Lockable mDefaultLock;
  std::atomic<bool> mHasPending{false};
  std::atomic<bool> mHasKills{false};
  std::atomic<bool> mRestartCounters{false};
  const bool mDriven;
  std::atomic<pthread_t> mTickThread{0};
  std::uint64_t mLastTick;
  std::atomic<std::uint32_t> mTickCount{1};
  std::atomic<std::uint32_t> mDeviationSum{0};
  std::atomic<std::uint32_t> mDeviationMax{0};
  std::atomic<std::uint32_t> mActiveCount{0};
  threading::InteractiveDesktopLCI* mDesktop = nullptr;
  unsigned mDumpTimerId = INVALID_HANDLE;
  std::uint64_t mTickTime = 0;
};

// "layer timer rised <ticks> events, herby a average variation of: <avg>qs,
// max. variation: <max>qs, currently <n> active timer(s)."
std::ostream& operator<<(std::ostream& os, const LayerTimer& timer);

}  // namespace hx::time
