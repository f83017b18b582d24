#include "domainmodel/online/ConnectionReconnectService.h"

#include "delegate/bind_w_args.h"
#include "threading/Post.h"
#include "time/Clock.h"
#include "time/TimeOutTimer.h"

namespace application::dm {

ConnectionReconnectService::ConnectionReconnectService()
{
  resetClearConnectionCache();
}

ConnectionReconnectService::~ConnectionReconnectService()
{
  disconnect_all();
  stopTimer();
  mAdvice.clear();
}

void ConnectionReconnectService::start(const Advice& advice)
{
  if (mTimerId != -1) return;
  mAdvice = advice;
  createAndStartTimer();
}

void ConnectionReconnectService::stopTimer()
{
  if (mTimerId == -1) return;
  hx::time::TimeOutTimer::stop(static_cast<long>(mTimerId));
  mTimerId = -1;
}

void ConnectionReconnectService::resetClearConnectionCache()
{
  mClearCacheDeadline = hx::time::time_ms() + cClearConnectionCacheAfterReconnectMsPassed;
}

bool ConnectionReconnectService::shouldClearConnectionCacheBeforeReconnect() const
{
  return mClearCacheDeadline < hx::time::time_ms();
}

void ConnectionReconnectService::createAndStartTimer()
{
  // The expiry comes on the timer thread and is posted home. The service is
  // no shared object, so the queued call holds no reference to it; being a
  // receiver, a call still queued when the destructor disconnects is dropped.
  const SmartPtr<hx::threading::ThreadInfo> home = SingleThreadPolicy::getThreadInfo();
  ConnectionReconnectService* self = this;
  mTimerId = hx::time::TimeOutTimer::start(
      cReconnectTimeoutMs,
      [self, home] {
        hx::threading::post2thread(home, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                             self, &ConnectionReconnectService::onTimer, home, nullptr)));
      },
      "ConnectionReconnectService::createAndStartTimer");
}

void ConnectionReconnectService::onTimer()
{
  stopTimer();
  RECONNECT_ADVICE advice = RECONNECT;
  const std::uint64_t now = hx::time::time_ms();
  if (now > mClearCacheDeadline) {
    mClearCacheDeadline = now + cClearConnectionCacheAfterReconnectMsPassed;
    advice = CLEAR_CACHE_AND_RECONNECT;
  }
  if (mAdvice) mAdvice(advice);
}

}  // namespace application::dm
