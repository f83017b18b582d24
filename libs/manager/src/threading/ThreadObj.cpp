#include "threading/ThreadObj.h"

#include "delegate/FunctorBox.h"
#include "delegate/HoldAlive.h"
#include "delegate/bind_w_args.h"
#include "threading/CountableEvent.h"
#include "threading/MonotonicClock.h"
#include "threading/ThreadInfo.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <thread>

namespace hx::threading {
namespace {

// How long a waiting thread looks for new work before it sleeps: a call
// posted in reply to the one just run then starts without a wake-up.
constexpr std::uint64_t cSpinQs = 5;

void plainSleep(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

ThreadObj* asThreadObj(Thread* thread)
{
  return thread != nullptr && thread->hasQueue() ? static_cast<ThreadObj*>(thread) : nullptr;
}

}  // namespace

void KeepAlivePtr(const smart_ptr::HoldAlive&) {}

ThreadObj::ThreadObj(const std::string& name, bool startNow, bool registerThread)
    : Thread(name, false, registerThread)
{
  mQueueMarker = 1;
  if (startNow) Start();
}

ThreadObj::ThreadObj(const std::string& name, delegate::Foo_w_ArgsBase* call, bool registerThread)
    : ThreadObj(name, false, registerThread)
{
  Start();
  if (call != nullptr) post(SmartPtr<delegate::Foo_w_ArgsBase>(call));
}

ThreadObj::ThreadObj(const std::string& name, const boost::function<void()>& fn, bool registerThread)
    : ThreadObj(name, delegate::wrap(fn), registerThread)
{
}

ThreadObj::~ThreadObj()
{
  while (mPostsInFlight.load() != 0) std::this_thread::yield();
  mPostHook.clear();
  std::deque<Call> left;
  {
    std::lock_guard<std::mutex> lock(mLock);
    left.swap(mTaken);
    for (auto& call : mQueue) left.push_back(std::move(call));
    mQueue.clear();
    mQueued.store(0);
    mPending.store(0);
  }
  // Nobody will run these: whoever waits for them learns it now.
  for (const auto& call : left) call->tryDecrementConfirmation();
}

ErrorID ThreadObj::FinishThread(unsigned)
{
  {
    std::lock_guard<std::mutex> lock(mLock);
    mFinish = true;
    mCondition.notify_all();
  }
  return Join();
}

ErrorID ThreadObj::FinishWithoutJoin()
{
  // Wakes under the lock: once the thread has ended, another thread may join
  // and destroy this object.
  std::lock_guard<std::mutex> lock(mLock);
  if (mFinish) return sl_GeneralException;
  mFinish = true;
  mCondition.notify_all();
  return NoError;
}

void ThreadObj::assignQtCore(QObject* application)
{
  std::lock_guard<std::mutex> lock(mLock);
  mApplication = application;
}

void ThreadObj::installPostEvent(const boost::function<void()>& hook) { mPostHook = hook; }

void ThreadObj::armQt_locked()
{
  // Armed under the lock, so that a detached application is never armed.
  if (mAssigned && mApplication != nullptr)
    QTimer::singleShot(0, mApplication, SLOT(triggerExecuteQueue()));
}

std::pair<std::uint64_t, bool> ThreadObj::post(const SmartPtr<delegate::Foo_w_ArgsBase>& call)
{
  if (!call) return {0, false};
  return postCounted(Call(call));
}

std::pair<std::uint64_t, bool> ThreadObj::post(SmartPtr<delegate::Foo_w_ArgsBase>&& call)
{
  if (!call) return {0, false};
  return postCounted(std::move(call));
}

std::pair<std::uint64_t, bool> ThreadObj::postCounted(Call&& call)
{
  mPostsInFlight.fetch_add(1);
  const auto result = postAlive(std::move(call));
  mPostsInFlight.fetch_sub(1);
  return result;
}

std::pair<std::uint64_t, bool> ThreadObj::postAlive(Call call)
{
  call->tryIncrementConfirmation();
  std::uint64_t position = 0;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mLock);
    // STATE_FINISHED is set only after the body's last drain, in the same
    // hold of the lock, so an accepted call always runs.
    const bool accepts = mAssigned || mState == STATE_STARTING || mState == STATE_RUNNING;
    if (!accepts) {
      call->tryDecrementConfirmation();
      return {0, false};
    }
    position = mPositions++;
    mPending.fetch_add(1, std::memory_order_relaxed);
    mQueue.push_back(std::move(call));
    mQueued.store(mQueue.size(), std::memory_order_release);
    armQt_locked();
    wake = mWaiting > 0;
  }
  if (wake) mCondition.notify_all();
  if (mPostHook) mPostHook();
  return {position, true};
}

ThreadObj* ThreadObj::acquirePostTarget(const ThreadInfo* context)
{
  std::lock_guard<std::mutex> lock(gThreadMapLock);
  Thread* found = nullptr;
  if (context != nullptr) {
    auto byNumber = gThreadsInt.find(context->getInternalId());
    if (byNumber != gThreadsInt.end()) found = byNumber->second;
  } else {
    auto byId = gThreads.find(pthread_self());
    if (byId != gThreads.end()) found = byId->second;
  }
  ThreadObj* target = asThreadObj(found);
  // Registered now, so not destroyed before this post has ended.
  if (target != nullptr) target->mPostsInFlight.fetch_add(1);
  return target;
}

std::pair<std::uint64_t, bool> ThreadObj::post2thread(const SmartPtr<delegate::Foo_w_ArgsBase>& call)
{
  if (!call) return {0, false};
  ThreadObj* target = acquirePostTarget(call->getThreadContext().get());
  if (target == nullptr) return {0, false};
  const auto result = target->postAlive(call);
  target->mPostsInFlight.fetch_sub(1);
  return result;
}

std::pair<std::uint64_t, bool> ThreadObj::postTo(const ThreadInfo& thread, SmartPtr<delegate::Foo_w_ArgsBase>&& call)
{
  if (!call) return {0, false};
  ThreadObj* target = acquirePostTarget(&thread);
  if (target == nullptr) return {0, false};
  const auto result = target->postAlive(std::move(call));
  target->mPostsInFlight.fetch_sub(1);
  return result;
}

bool ThreadObj::postToRegistered(pthread_t id, ThreadObj* expected, const SmartPtr<delegate::Foo_w_ArgsBase>& call)
{
  if (!call || expected == nullptr) return false;
  {
    std::lock_guard<std::mutex> lock(gThreadMapLock);
    auto found = gThreads.find(id);
    if (found == gThreads.end() || found->second != expected || !expected->hasQueue()) return false;
    expected->mPostsInFlight.fetch_add(1);
  }
  const bool accepted = expected->postAlive(call).second;
  expected->mPostsInFlight.fetch_sub(1);
  return accepted;
}

void ThreadObj::signalTask()
{
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mLock);
    armQt_locked();
    wake = mWaiting > 0;
  }
  if (wake) mCondition.notify_all();
}

void ThreadObj::KeepAlive(smart_ptr::Obj* obj)
{
  post(SmartPtr<delegate::Foo_w_ArgsBase>(
      delegate::bind_w_args(&KeepAlivePtr, smart_ptr::HoldAlive(obj), nullptr, nullptr)));
}

bool ThreadObj::receivedFinish() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mFinish;
}

bool ThreadObj::hasEmptyQueue() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mPending.load() == 0;
}

bool ThreadObj::receivedFinishAndEmptyQueue() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mFinish && mPending.load() == 0;
}

std::uint64_t ThreadObj::getExecutedCommands() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mExecuted.load();
}

std::int64_t ThreadObj::GetFuncQueueSize() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mPending.load();
}

ThreadObj* ThreadObj::currentThreadObj() { return asThreadObj(Thread::currentThread()); }

ThreadObj* ThreadObj::getThreadObjByInternalId(long id) { return asThreadObj(Thread::getThreadByInternalId(id)); }

ErrorID ThreadObj::OnBeginThread()
{
  while (WaitExImpl(cInfinite, true, nullptr) != WAIT_FINISHING) {
  }
  return NoError;
}

void ThreadObj::onBodyReturned(std::unique_lock<std::mutex>& lock)
{
  // Calls accepted after the body's last wait still run here; once this
  // returns the state is STATE_FINISHED and posts are refused.
  if (mAssigned) return;
  while (hasWork_locked()) runCalls_locked(lock, [] { return true; });
}

unsigned ThreadObj::WaitExImpl(unsigned timeoutMs, bool runCalls, CountableEvent* event)
{
  const bool limited = timeoutMs != cInfinite;
  const std::uint64_t deadline = limited ? detail::clockMs() + timeoutMs : 0;
  const auto deadlinePoint = detail::clockPointOfMs(deadline);
  if (event != nullptr) event->connect(this);

  std::unique_lock<std::mutex> lock(mLock);
  bool signalled = false;
  bool timedOut = false;
  bool spun = false;
  for (;;) {
    if (!limited && mFinish) break;
    if (signalled) break;
    while (!hasWork_locked() && !(!limited && mFinish) && (event == nullptr || event->getTicks() > 0)) {
      if (limited && detail::clockMs() >= deadline) {
        timedOut = true;
        break;
      }
      if (!spun && timeoutMs != 0) {
        // Whatever the spin saw, the conditions are checked again under the lock.
        lock.unlock();
        spinForWork(event);
        lock.lock();
        spun = true;
        continue;
      }
      ++mWaiting;
      if (limited)
        mCondition.wait_until(lock, deadlinePoint);
      else
        mCondition.wait(lock);
      --mWaiting;
      spun = false;
    }
    if (hasWork_locked()) {
      if (!runCalls) break;
      // Between two calls the same checks as after every call below; the
      // lock is only taken again when they stop the run.
      runCalls_locked(lock, [&] {
        if (event != nullptr && event->getTicks() == 0) return false;
        if (limited) return !(deadline < detail::clockMs());
        return !mFinish.load(std::memory_order_relaxed);
      });
      // A poster that keeps posting finds the thread spinning rather than
      // asleep, and saves itself the wake-up.
      spun = false;
    }
    if (event != nullptr && event->getTicks() == 0) signalled = true;
    if (limited) {
      if (!timedOut) timedOut = deadline < detail::clockMs();
      if (timedOut) break;
    }
  }
  while (mFinish && hasWork_locked()) runCalls_locked(lock, [] { return true; });

  unsigned result = WAIT_NOTHING;
  if (signalled)
    result = static_cast<unsigned>(event->getResultCode());
  else if (mFinish && !hasWork_locked())
    result = WAIT_FINISHING;
  else if (timedOut)
    result = WAIT_TIMEOUT;
  else if (runCalls || hasWork_locked())
    result = WAIT_CALLS_PENDING;
  lock.unlock();
  if (event != nullptr) event->disconnect(this);
  return result;
}

void ThreadObj::spinForWork(const CountableEvent* event) const
{
  const std::uint64_t until = detail::clockQs() + cSpinQs;
  do {
    if (mQueued.load(std::memory_order_acquire) != 0) return;
    if (event != nullptr && event->getTicks() <= 0) return;
    platform::NativeThread::relax();
  } while (detail::clockQs() < until);
}

unsigned ThreadObj::WaitForObject(SmartPtr<CountableEvent>& event, unsigned ms)
{
  return WaitExImpl(ms, false, event.get());
}

unsigned ThreadObj::WaitForObjectEx(SmartPtr<CountableEvent>& event, unsigned ms)
{
  return WaitExImpl(ms, true, event.get());
}

unsigned ThreadObj::Sleep(unsigned ms)
{
  if (ms == cInfinite) {
    std::unique_lock<std::mutex> lock(mLock);
    ++mWaiting;
    mCondition.wait(lock, [this] { return mFinish.load(); });
    --mWaiting;
    return WAIT_FINISHING;
  }
  plainSleep(ms);
  return receivedFinish() ? WAIT_FINISHING : WAIT_TIMEOUT;
}

void ThreadObj::take_locked()
{
  if (mQueue.empty()) return;
  if (mTaken.empty())
    mTaken.swap(mQueue);
  else
    for (auto& call : mQueue) mTaken.push_back(std::move(call));
  mQueue.clear();
  mQueued.store(0, std::memory_order_relaxed);
}

template <class More>
void ThreadObj::runCalls_locked(std::unique_lock<std::mutex>& lock, More more)
{
  if (mTaken.empty()) take_locked();
  if (mTaken.empty()) return;
  lock.unlock();
  do {
    Call call(std::move(mTaken.front()));
    mTaken.pop_front();
    // Started before it runs: the call itself reads the count.
    mExecuted.fetch_add(1);
    mPending.fetch_sub(1);
    call->deliver();
    call->tryDecrementConfirmation();
    call.reset();
  } while (!mTaken.empty() && more());
  lock.lock();
}

void ThreadObj::execFirst_locked(std::unique_lock<std::mutex>& lock)
{
  runCalls_locked(lock, [] { return false; });
}

SmartPtr<delegate::Foo_w_ArgsBase> ThreadObj::popNextFunc()
{
  std::lock_guard<std::mutex> lock(mLock);
  take_locked();
  if (mTaken.empty()) return {};
  Call call(std::move(mTaken.front()));
  mTaken.pop_front();
  mPending.fetch_sub(1);
  --mPositions;
  return call;
}

bool ThreadObj::execNextFunc()
{
  Call call;
  {
    std::lock_guard<std::mutex> lock(mLock);
    take_locked();
    if (mTaken.empty()) return false;
    call = std::move(mTaken.front());
    mTaken.pop_front();
    mExecuted.fetch_add(1);
    mPending.fetch_sub(1);
  }
  call->deliver();
  call->tryDecrementConfirmation();
  return true;
}

void ThreadObj::exec(const SmartPtr<delegate::Foo_w_ArgsBase>& call)
{
  if (!call) return;
  {
    std::lock_guard<std::mutex> lock(mLock);
    mExecuted.fetch_add(1);
    ++mPositions;
  }
  call->deliver();
  call->tryDecrementConfirmation();
}

namespace {

unsigned waitOnEvent(SmartPtr<CountableEvent>& event, unsigned ms, bool runCalls)
{
  if (ThreadObj* self = ThreadObj::currentThreadObj()) return self->WaitExImpl(ms, runCalls, event.get());
  // Nobody can find this object, so no calls arrive: the wait ends through
  // the event or the time limit.
  ThreadObj waiter("waitForObject", false, false);
  waiter.AssignCurrentForeignThread();
  const unsigned result = waiter.WaitExImpl(ms, runCalls, event.get());
  waiter.EndForAssignedThread();
  return result;
}

}  // namespace

unsigned Sleep(unsigned ms)
{
  if (ThreadObj* self = ThreadObj::currentThreadObj()) return self->Sleep(ms);
  plainSleep(ms);
  return WAIT_TIMEOUT;
}

unsigned SleepEx(unsigned ms)
{
  if (ThreadObj* self = ThreadObj::currentThreadObj()) return self->WaitExImpl(ms, true, nullptr);
  plainSleep(ms);
  return WAIT_TIMEOUT;
}

unsigned WaitForObject(SmartPtr<CountableEvent>& event, unsigned ms) { return waitOnEvent(event, ms, false); }

unsigned WaitForObjectEx(SmartPtr<CountableEvent>& event, unsigned ms) { return waitOnEvent(event, ms, true); }

}  // namespace hx::threading
