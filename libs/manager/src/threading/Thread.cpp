#include "threading/Thread.h"
#include "threading/SanitizerMutex.h"

#include "log/FullLog.h"
#include "threading/MonotonicClock.h"
#include "threading/ThreadEvent.h"
#include "threading/ThreadInfo.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <vector>

namespace hx::threading {

std::mutex Thread::gThreadMapLock;
std::map<pthread_t, Thread*>& Thread::gThreads = *new std::map<pthread_t, Thread*>;
std::map<long, Thread*>& Thread::gThreadsInt = *new std::map<long, Thread*>;
std::atomic<std::int32_t> Thread::gNextId{1};
std::atomic<std::int32_t> Thread::gThreadCount{0};

Thread::Thread(const std::string& name, bool startNow, bool registered)
    : mName(name), mRegisterFlag(registered)
{
  ++gThreadCount;
  if (startNow) Start();
}

Thread::~Thread()
{
  --gThreadCount;
  mHandle.reset();
  mutexEnds(&mLock);
  mutexEnds(&mJoinLock);
}

void Thread::entry(void* self) { static_cast<Thread*>(self)->ThreadEntry(); }

void Thread::Start()
{
  if (isAssigned()) {
    ThreadEntry();
    return;
  }
  std::unique_lock<std::mutex> lock(mLock);
  if (mState != STATE_CREATED) return;
  if (!mNative.start(&Thread::entry, this)) {
    HX_LOG(LogError) << "cannot start thread '" << mName << "'";
    return;
  }
  mState = STATE_STARTING;
  mCondition.wait(lock, [this] { return mState == STATE_RUNNING || mState == STATE_FINISHED; });
}

void Thread::registerSelf()
{
  std::lock_guard<std::mutex> lock(gThreadMapLock);
  gThreads[mNativeId] = this;
  gThreadsInt[mInternalId] = this;
  mRegistered = true;
}

void Thread::unregisterSelf()
{
  std::lock_guard<std::mutex> lock(gThreadMapLock);
  if (!mRegistered) return;
  // A later thread may have taken over a reused system id.
  auto byId = gThreads.find(mNativeId);
  if (byId != gThreads.end() && byId->second == this) gThreads.erase(byId);
  gThreadsInt.erase(mInternalId);
  mRegistered = false;
}

void Thread::ThreadEntry()
{
  bool toRegister = false;
  bool adopted = false;
  {
    std::lock_guard<std::mutex> lock(mLock);
    adopted = mAssigned;
    if (!adopted) {
      mNativeId = pthread_self();
      mInternalId = ++gNextId;
      mHandle = new ThreadInfo(mNativeId, mInternalId, this);
      toRegister = mRegisterFlag;
    }
  }
  if (toRegister) registerSelf();
  {
    std::lock_guard<std::mutex> lock(mLock);
    mState = STATE_RUNNING;
  }
  mCondition.notify_all();
  const pthread_t id = pthread_self();
  if (!adopted) GetThreadEvent()(id, STATE_RUNNING);

  const ErrorID result = OnBeginThread();

  {
    std::unique_lock<std::mutex> lock(mLock);
    onBodyReturned(lock);
    mState = STATE_FINISHED;
    mResult = result;
  }
  mCondition.notify_all();
  if (toRegister) unregisterSelf();
  if (!adopted) GetThreadEvent()(id, STATE_FINISHED);
}

void Thread::onBodyReturned(std::unique_lock<std::mutex>&) {}

ErrorID Thread::Join()
{
  {
    std::lock_guard<std::mutex> lock(mLock);
    if (!mNative.started()) return sl_GeneralException;
    if (pthread_equal(mNativeId, pthread_self())) return sl_GeneralException;
  }
  {
    std::lock_guard<std::mutex> lock(mJoinLock);
    mNative.join();
  }
  std::lock_guard<std::mutex> lock(mLock);
  return mResult;
}

void Thread::AssignCurrentThread()
{
  {
    std::lock_guard<std::mutex> lock(mLock);
    mNativeId = pthread_self();
    mInternalId = ++gNextId;
    mState = STATE_STARTING;
    mAssigned = true;
    mHandle = new ThreadInfo(mNativeId, mInternalId, this);
  }
  if (mRegisterFlag) registerSelf();
}

void Thread::AssignCurrentForeignThread()
{
  AssignCurrentThread();
  std::lock_guard<std::mutex> lock(mLock);
  mState = STATE_RUNNING;
}

void Thread::EndForAssignedThread()
{
  {
    std::lock_guard<std::mutex> lock(mLock);
    mState = STATE_FINISHED;
  }
  unregisterSelf();
}

Thread::State Thread::getState() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mState;
}

ErrorID Thread::getResult() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mResult;
}

pthread_t Thread::getNativeId() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mNativeId;
}

long Thread::getInternalId() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mInternalId;
}

SmartPtr<ThreadInfo> Thread::getHandle() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mHandle;
}

bool Thread::isAssigned() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mAssigned;
}

std::int64_t Thread::absoluteTimingsQs(TIMING_CATEGORY) const { return -1; }

std::int64_t Thread::relativeTimingsQs(TIMING_CATEGORY) const { return -1; }

float Thread::usageInPercent(long qs, std::uint64_t periodQs)
{
  if (periodQs == 0) return 0;
  const float scaled = static_cast<float>(qs) * 10000.0f / static_cast<float>(periodQs);
  const long whole = static_cast<long>(scaled);
  return whole > 0 ? static_cast<float>(whole) / 100.0f : 0.0f;
}

float Thread::cpuUsageInPercent(long qs) const
{
  return usageInPercent(qs, detail::clockQs() - mPeriodStart.load());
}

float Thread::cpuUsageInPercent(TIMING_CATEGORY category) const
{
  const std::int64_t qs = absoluteTimingsQs(category);
  return qs < 0 ? 0.0f : cpuUsageInPercent(static_cast<long>(qs));
}

void Thread::restartTimingPeriod()
{
  mUserTime.store(-1);
  mKernelTime.store(-1);
  mPeriodStart.store(detail::clockQs());
}

std::ostream& Thread::dumpTiming(std::ostream& os)
{
  const float user = cpuUsageInPercent(TIMING_USER);
  const float kernel = cpuUsageInPercent(TIMING_KERNEL);
  os << (user + kernel) << "% ($" << reinterpret_cast<const void*>(getNativeId()) << std::dec << ", '" << mName
     << "', user: " << user << "%, kernel: " << kernel << "%)";
  return os;
}

void Thread::dumpAllThreadTimings()
{
  std::ostringstream text;
  bool any = false;
  {
    std::lock_guard<std::mutex> lock(gThreadMapLock);
    std::vector<std::pair<float, Thread*>> busy;
    for (const auto& entry : gThreads) {
      Thread* thread = entry.second;
      const float usage = thread->cpuUsageInPercent(TIMING_USER) + thread->cpuUsageInPercent(TIMING_KERNEL);
      if (usage >= cLeastUsagePercentage) busy.emplace_back(usage, thread);
    }
    std::stable_sort(busy.begin(), busy.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (!busy.empty()) {
      any = true;
      text << "\n*** Begin Thread Timings *** (time=" << detail::clockQs() << "qs)\n";
      for (const auto& entry : busy) {
        text << "    ";
        entry.second->dumpTiming(text) << "\n";
      }
    }
    for (const auto& entry : gThreads) entry.second->restartTimingPeriod();
  }
  if (any) {
    HX_LOG(LogProfile) << text.str();
  }
}

Thread* Thread::currentThread() { return getThread(pthread_self()); }

Thread* Thread::getThread(pthread_t id)
{
  std::lock_guard<std::mutex> lock(gThreadMapLock);
  auto found = gThreads.find(id);
  return found == gThreads.end() ? nullptr : found->second;
}

Thread* Thread::getThreadByInternalId(long id)
{
  std::lock_guard<std::mutex> lock(gThreadMapLock);
  auto found = gThreadsInt.find(id);
  return found == gThreadsInt.end() ? nullptr : found->second;
}

SmartPtr<ThreadInfo> Thread::getThreadInfo(pthread_t id)
{
  std::lock_guard<std::mutex> lock(gThreadMapLock);
  auto found = gThreads.find(id);
  return found == gThreads.end() ? SmartPtr<ThreadInfo>() : found->second->getHandle();
}

bool Thread::isThreadAlive(long id)
{
  std::lock_guard<std::mutex> lock(gThreadMapLock);
  auto found = gThreadsInt.find(id);
  if (found == gThreadsInt.end()) return false;
  const State state = found->second->getState();
  return state == STATE_STARTING || state == STATE_RUNNING;
}

long GetCurrentProcessID() { return platform::NativeThread::processId(); }

}  // namespace hx::threading
