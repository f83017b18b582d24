#include "time/PeriodicTimer.h"

#include "threading/CountableEvent.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"

namespace hx::time {
namespace {
constexpr unsigned cStopped = 0xFFFFFFFF;
constexpr unsigned cAwaitStepMs = 10;
}  // namespace

PeriodicTimer::PeriodicTimer() : mRunningCalls(new threading::CountableEvent(1)) {}

PeriodicTimer::~PeriodicTimer()
{
  if (isRunning()) awaitLastCallAndStop();
}

void PeriodicTimer::post(const SmartPtr<delegate::Foo_w_ArgsBase>& call)
{
  if (!call) return;
  if (call->getThreadContext())
    threading::post(call);
  else
    threading::post2current(call);
}

SmartPtr<delegate::Foo_w_ArgsBase> PeriodicTimer::currentCall() const
{
  std::lock_guard<std::mutex> lock(mCallLock);
  return mCall;
}

void PeriodicTimer::start(const SmartPtr<delegate::Foo_w_ArgsBase>& call, unsigned periodMs, const std::string& name,
                          LayerTimer::QUEUE_POSITION position)
{
  start_wo_initialCall(call, periodMs, name, position);
  post(call);
}

unsigned PeriodicTimer::start_wo_initialCall(const SmartPtr<delegate::Foo_w_ArgsBase>& call, unsigned periodMs,
                                             const std::string& name, LayerTimer::QUEUE_POSITION position)
{
  // A second entry with this timer as its context must not stay behind.
  if (mTimerHandle != LayerTimer::INVALID_HANDLE) stopTimer();
  if (call) call->setEvent(mRunningCalls);
  {
    std::lock_guard<std::mutex> lock(mCallLock);
    mCall = call;
  }
  mPosition = position;
  mName = name;
  mPeriodMs = periodMs;
  LayerTimer* layer = LayerTimer::GetDynamicSingletonPtr(16u);
  mTimerHandle = layer->SetTimer(position, 0, &onPeriodicTimer, this,
                                 static_cast<int>(layer->ticksFromPeriodMs(periodMs)), nullptr, name);
  return mTimerHandle;
}

void PeriodicTimer::stopTimer()
{
  LayerTimer::GetDynamicSingletonPtr(16u)->KillTimer(mTimerHandle);
  mPeriodMs = cStopped;
  SmartPtr<delegate::Foo_w_ArgsBase> dropped;
  std::lock_guard<std::mutex> lock(mCallLock);
  dropped.swap(mCall);
}

void PeriodicTimer::changePeriod(unsigned periodMs)
{
  if (periodMs == mPeriodMs || !isRunning()) return;
  const SmartPtr<delegate::Foo_w_ArgsBase> call = currentCall();
  stopTimer();
  start_wo_initialCall(call, periodMs, mName, mPosition);
  post(call);
}

bool PeriodicTimer::isRunning() const
{
  return mPeriodMs != cStopped && mTimerHandle != LayerTimer::INVALID_HANDLE && currentCall();
}

void PeriodicTimer::awaitLastCallAndStop()
{
  stopTimer();
  while (mRunningCalls->getTicks() > 0) threading::SleepEx(cAwaitStepMs);
}

void PeriodicTimer::onPeriodicTimer(void* context, const std::uint64_t&)
{
  post(static_cast<PeriodicTimer*>(context)->currentCall());
}

void PeriodicTimer::onSingleTimer(void* context, const std::uint64_t&)
{
  auto* timer = static_cast<PeriodicTimer*>(context);
  post(timer->currentCall());
  timer->stopTimer();
}

}  // namespace hx::time
