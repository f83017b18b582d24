#pragma once
// hx::threading::ThreadObj: a thread with a first-in, first-out queue of
// queued calls. Any thread may post; the owning thread takes the calls out
// one at a time, in posting order, and runs them without the lock, both in
// its body and whenever code on it waits through WaitEx, WaitForObjectEx or
// SleepEx, so a waiting thread keeps serving its queue.
//
// The Qt main thread is one too: the application object adopts it and
// attaches itself (assignQtCore); every accepted post then asks Qt to call
// the application's slot triggerExecuteQueue() inside the event loop.
//
// Locking: the thread's lock guards the posted calls and the flags; calls
// run without it. The owning thread takes all posted calls in one hold of
// the lock and then runs them one after another without it, so posters
// rarely meet it at the lock. An event's lock may be held while this lock
// is taken, never the reverse.
//
// Wait results: the waited event's result code when it was signalled,
// WAIT_FINISHING, WAIT_TIMEOUT, WAIT_CALLS_PENDING or WAIT_NOTHING.
#include "delegate/Foo_w_ArgsBase.h"
#include "threading/Thread.h"

#include <boost/function.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <utility>

class QObject;

namespace hx::smart_ptr {
class HoldAlive;
}

namespace hx::threading {

class CountableEvent;

// No time limit.
constexpr unsigned cInfinite = 0xFFFFFFFF;

enum WaitResult : unsigned {
  WAIT_NOTHING = 1,
  WAIT_TIMEOUT = 2,
  WAIT_CALLS_PENDING = 3,
  WAIT_FINISHING = 4,
};

class ThreadObj : public Thread {
public:
  // Every user passes `startNow` false and calls Start() once the object is
  // complete; `registerThread` makes the thread findable (and postable to).
  ThreadObj(const std::string& name, bool startNow, bool registerThread);
  // Starts at once and posts `call` (the queue takes it over; null posts
  // nothing); the thread then serves its queue until asked to finish.
  ThreadObj(const std::string& name, delegate::Foo_w_ArgsBase* call, bool registerThread);
  // The same with a call of `fn` (an empty `fn` does nothing).
  ThreadObj(const std::string& name, const boost::function<void()>& fn, bool registerThread);
  // Releases the calls still queued without running them (their completion
  // events get their count back). The system thread must have ended.
  ~ThreadObj() override;

  // Asks the thread to finish and joins it: the body's result, or
  // sl_GeneralException without a system thread or on the thread itself.
  // The time-out is not used; the join has no limit.
  ErrorID FinishThread(unsigned timeoutMs = cInfinite);
  // Asks the thread to finish; sl_GeneralException when already asked.
  ErrorID FinishWithoutJoin();
  // Attaches the Qt object whose slot triggerExecuteQueue() works off the
  // queue of this (adopted main) thread; null detaches.
  void assignQtCore(QObject* application);
  // Called after every accepted post, on the posting thread. Install it
  // before other threads post.
  void installPostEvent(const boost::function<void()>& hook);

  // Queues `call`: (position, true) when accepted, (0, false) when refused
  // (empty call; thread not started or its body has left its last drain).
  // A refused call's completion event gets its count back. The position is
  // getExecutedCommands() just before the call starts.
  std::pair<std::uint64_t, bool> post(const SmartPtr<delegate::Foo_w_ArgsBase>& call);
  // The same, taking the caller's reference over instead of adding one.
  std::pair<std::uint64_t, bool> post(SmartPtr<delegate::Foo_w_ArgsBase>&& call);
  // Queues `call` on the registered thread named by its thread context, or
  // on the calling thread when it has none; (0, false) when there is no such
  // thread with a queue.
  static std::pair<std::uint64_t, bool> post2thread(const SmartPtr<delegate::Foo_w_ArgsBase>& call);
  // As post2thread to `thread`, without storing it in the call: the call
  // never touches the thread handle's count, which a poster and its
  // receiver would otherwise pass between them on every call.
  static std::pair<std::uint64_t, bool> postTo(const ThreadInfo& thread, SmartPtr<delegate::Foo_w_ArgsBase>&& call);
  // Queues `call` on `expected` only while it is registered under the system
  // id `id`; false otherwise or when refused.
  static bool postToRegistered(pthread_t id, ThreadObj* expected, const SmartPtr<delegate::Foo_w_ArgsBase>& call);
  // Wakes the thread (and arms the Qt slot of an attached application).
  void signalTask();
  // Keeps `obj` alive until this thread has worked off every call posted
  // before; the last reference may then go on this thread.
  void KeepAlive(smart_ptr::Obj* obj);

  bool receivedFinish() const;
  bool hasEmptyQueue() const;
  bool receivedFinishAndEmptyQueue() const;
  std::uint64_t getExecutedCommands() const;
  std::int64_t GetFuncQueueSize() const;

  static ThreadObj* currentThreadObj();
  static ThreadObj* getThreadObjByInternalId(long id);

  // The default body: serves the queue until asked to finish, runs what is
  // still queued, returns NoError.
  ErrorID OnBeginThread() override;

  // The one wait (on the owning thread only); `event` may be null.
  unsigned WaitExImpl(unsigned timeoutMs, bool runCalls, CountableEvent* event);
  unsigned WaitEx(unsigned ms) { return WaitExImpl(ms, true, nullptr); }
  unsigned Wait(unsigned ms) { return WaitExImpl(ms, false, nullptr); }
  unsigned WaitForObject(SmartPtr<CountableEvent>& event, unsigned ms);
  unsigned WaitForObjectEx(SmartPtr<CountableEvent>& event, unsigned ms);
  // Sleeps without running calls: WAIT_FINISHING or WAIT_TIMEOUT. Without a
  // limit it sleeps until the thread is asked to finish.
  unsigned Sleep(unsigned ms);

  // Runs the first queued call; the caller holds `lock` (this thread's lock),
  // which is released while the call runs.
  void execFirst_locked(std::unique_lock<std::mutex>& lock);
  // Removes the first call, neither run nor counted; empty when none. On
  // the owning thread (or once it has ended).
  SmartPtr<delegate::Foo_w_ArgsBase> popNextFunc();
  // Takes the first call and runs it on the calling thread (the owning
  // one); false when none was queued. The call is counted as executed in
  // the same hold of the lock that takes it, so a position handed out
  // meanwhile is the count at which the later call really starts (a
  // popNextFunc followed by exec leaves a moment in which it is one short).
  bool execNextFunc();
  // Runs `call` at once on the calling thread, past the queue.
  void exec(const SmartPtr<delegate::Foo_w_ArgsBase>& call);

protected:
  void onBodyReturned(std::unique_lock<std::mutex>& lock) override;

private:
  using Call = SmartPtr<delegate::Foo_w_ArgsBase>;

  std::pair<std::uint64_t, bool> postAlive(Call call);
  // The registered thread object of `context` (null: the calling thread's)
  // with one more post in flight, or null when there is none.
  static ThreadObj* acquirePostTarget(const ThreadInfo* context);
  std::pair<std::uint64_t, bool> postCounted(Call&& call);
  void armQt_locked();
  // True when a call waits, taken or posted (owning thread, lock held).
  bool hasWork_locked() const { return !mTaken.empty() || !mQueue.empty(); }
  // Moves the posted calls behind the taken ones (lock held).
  void take_locked();
  // Runs the first waiting call without the lock, then, while `more()`
  // allows, the following taken calls; returns with the lock held.
  template <class More>
  void runCalls_locked(std::unique_lock<std::mutex>& lock, More more);
  // Spins briefly, without the lock, until a call is queued, the event is
  // signalled or the spin time is over.
  void spinForWork(const CountableEvent* event) const;

  QObject* mApplication = nullptr;
  // Written under the lock; read without it between two taken calls.
  std::atomic<bool> mFinish{false};
  // Posted calls, not yet taken by the owning thread.
  std::deque<Call> mQueue;
  // Calls the owning thread took from mQueue and has not started; only that
  // thread touches it (the destructor once it has ended).
  std::deque<Call> mTaken;
  // Calls started (run from the queue or through exec).
  std::atomic<std::uint64_t> mExecuted{0};
  // Calls waiting, taken or posted: the queue size every query reports.
  std::atomic<std::int64_t> mPending{0};
  // mExecuted + mPending as the lock holder sees it: a post's position.
  // Starting a call moves one from mPending to mExecuted and leaves it.
  std::uint64_t mPositions = 0;
  boost::function<void()> mPostHook;
  // Waiters on the thread's condition (posts skip the wake-up without one).
  int mWaiting = 0;
  // mQueue.size(), readable without the lock by the spinning owner.
  std::atomic<std::size_t> mQueued{0};
  // Posts in progress; the destructor waits for them.
  std::atomic<int> mPostsInFlight{0};
};

// Does nothing; the target of KeepAlive's call.
void KeepAlivePtr(const smart_ptr::HoldAlive& hold);

// Waits usable on any thread. On a ThreadObj thread they are that object's
// waits; elsewhere Sleep and SleepEx sleep (WAIT_TIMEOUT) and the event waits
// go through a temporary thread object named "waitForObject".
unsigned Sleep(unsigned ms);
unsigned SleepEx(unsigned ms);
unsigned WaitForObject(SmartPtr<CountableEvent>& event, unsigned ms);
unsigned WaitForObjectEx(SmartPtr<CountableEvent>& event, unsigned ms);

}  // namespace hx::threading
