#pragma once
// hx::threading::Thread: a named thread the foundation knows. It runs its
// body (OnBeginThread) on a system thread of its own, or stands for a thread
// that already runs (adoption: the main thread, a thread that waits through
// a temporary thread object). Registered threads are found by their system
// id and by their internal number in two process-wide maps; work reaches a
// thread through its handle, hx::threading::ThreadInfo. A launched thread
// raises the thread event (threading/ThreadEvent.h) when it begins and when
// its body has returned.
//
// The thread's lock guards state, result, identity and handle; derived
// thread objects guard their own fields with it too. The registry lock is
// held only for look-ups, insertions and erasures. The object must outlive
// its system thread: stop and join it (ThreadObj::FinishThread) before
// destroying it, and create thread objects only once main() runs.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "threading/unix/NativeThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>

namespace hx::threading {

class ThreadInfo;

// A thread is listed in the timing dump from this CPU usage (percent) on.
constexpr int cLeastUsagePercentage = 3;
// A single call longer than this (µs) is reported.
constexpr long cLeastFooDurationQs = 50000;
// Time between two timing dumps (ms).
constexpr unsigned cProfileThreadPeriodMs = 1000;

class Thread : public smart_ptr::Obj {
public:
  enum State : std::int32_t {
    STATE_CREATED = 0,
    STATE_STARTING = 1,
    STATE_RUNNING = 2,
    STATE_FINISHED = 3,
  };
  enum TIMING_CATEGORY { TIMING_USER, TIMING_KERNEL };

  // With `startNow` the thread starts at once; derived classes pass false and
  // call Start() once they are complete.
  Thread(const std::string& name, bool startNow, bool registered);
  ~Thread() override;

  // Launches the system thread and returns once it runs (its identity and
  // registry entries are then in place). On an adopted object it runs the
  // body inline and returns when the body returns.
  void Start();
  // The body's result; sl_GeneralException without a launched thread or
  // when called on the thread itself (never blocks then).
  ErrorID Join();

  // Adopts the calling thread (state STATE_STARTING), entered into the
  // registry when constructed with `registered`.
  void AssignCurrentThread();
  // AssignCurrentThread, then STATE_RUNNING.
  void AssignCurrentForeignThread();
  // STATE_FINISHED; leaves the registry.
  void EndForAssignedThread();

  // Priorities are not implemented on this platform.
  int getPriority() const { return 0; }
  void increasePriority(int) {}
  void decreasePriority(int) {}

  // CPU time (µs) spent in a category in the current period; this platform
  // measures none: -1.
  std::int64_t absoluteTimingsQs(TIMING_CATEGORY category) const;
  std::int64_t relativeTimingsQs(TIMING_CATEGORY category) const;
  // Usage of a category in the current period; 0 when not measured.
  float cpuUsageInPercent(TIMING_CATEGORY category) const;
  // Usage that `qs` µs of CPU time represent in the current period, cut (not
  // rounded) to two decimals.
  float cpuUsageInPercent(long qs) const;

  virtual ErrorID OnBeginThread() = 0;
  virtual void restartTimingPeriod();
  // "<usage>% ($<id>, '<name>', user: <user>%, kernel: <kernel>%)".
  virtual std::ostream& dumpTiming(std::ostream& os);
  // Logs the threads using at least cLeastUsagePercentage and restarts the
  // timing period of every registered thread.
  static void dumpAllThreadTimings();

  static Thread* currentThread();
  static Thread* getThread(pthread_t id);
  static Thread* getThreadByInternalId(long id);
  static SmartPtr<ThreadInfo> getThreadInfo(pthread_t id);
  static bool isThreadAlive(long id);

  const std::string& getName() const { return mName; }
  State getState() const;
  ErrorID getResult() const;
  pthread_t getNativeId() const;
  long getInternalId() const;
  SmartPtr<ThreadInfo> getHandle() const;
  bool isAssigned() const;
  // True for thread objects with a queue (ThreadObj).
  bool hasQueue() const { return mQueueMarker == 1; }

  static std::mutex gThreadMapLock;
  // Never destroyed: threads still running while the process exits look
  // themselves up here after static destruction has begun.
  static std::map<pthread_t, Thread*>& gThreads;
  static std::map<long, Thread*>& gThreadsInt;
  static std::atomic<std::int32_t> gNextId;
  static std::atomic<std::int32_t> gThreadCount;

protected:
  // Runs on the thread after its body returned, with the thread's lock held,
  // just before the state becomes STATE_FINISHED.
  virtual void onBodyReturned(std::unique_lock<std::mutex>& lock);
  // Usage formula over a period of `periodQs`.
  static float usageInPercent(long qs, std::uint64_t periodQs);

  mutable std::mutex mLock;
  std::condition_variable mCondition;
  int mQueueMarker = 0;
  State mState = STATE_CREATED;
  bool mAssigned = false;

private:
  static void entry(void* self);
  void ThreadEntry();
  void registerSelf();
  void unregisterSelf();

  platform::NativeThread mNative;
  std::mutex mJoinLock;
  SmartPtr<ThreadInfo> mHandle;
  pthread_t mNativeId = static_cast<pthread_t>(-1);
  long mInternalId = -1;
  ErrorID mResult = NoError;
  std::string mName;
  const bool mRegisterFlag;
  bool mRegistered = false;
  std::atomic<std::int64_t> mUserTime{0};
  std::atomic<std::int64_t> mKernelTime{0};
  std::atomic<std::uint64_t> mPeriodStart{0};
};

// The calling thread's system id, the thread id of log lines and registry.
inline pthread_t GetCurrentThreadId() { return pthread_self(); }
long GetCurrentProcessID();

}  // namespace hx::threading
