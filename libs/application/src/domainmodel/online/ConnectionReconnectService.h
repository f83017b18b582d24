#pragma once
// application::dm::ConnectionReconnectService: the one pending retry of the
// connection wish after a failed or lost connection. start() arms a
// one-shot timer of cReconnectTimeoutMs; when it fires, the advice function
// hears whether to connect again unchanged (RECONNECT) or to clear the
// server connection's routing cache first (CLEAR_CACHE_AND_RECONNECT).
//
// The cache is cleared on the first retry that fires more than
// cClearConnectionCacheAfterReconnectMsPassed after the service was made
// (the first failure of a series), and after that at most once in that
// period; the owner deletes the service to end a series. Time is
// hx::time::time_ms, which tests drive through the wall-clock seam.
//
// Bad input: start while a timer runs is ignored (so at most one retry is
// pending); an empty advice function is stored and skipped when the timer
// fires. Thread rule: the thread that constructs it; the timer's expiry is
// posted there; destruction stops the timer and drops queued expiries.
#include "delegate/CallBack.h"
#include "policies/SingleThreadPolicy.h"

#include <boost/function.hpp>

#include <cstdint>

namespace application::dm {

class ConnectionReconnectService : public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
  enum RECONNECT_ADVICE : int {
    RECONNECT = 0,
    CLEAR_CACHE_AND_RECONNECT = 1,
  };
  using Advice = boost::function<void(RECONNECT_ADVICE)>;

  static constexpr std::int32_t cReconnectTimeoutMs = 500;
  static constexpr std::int32_t cClearConnectionCacheAfterReconnectMsPassed = 60000;

  ConnectionReconnectService();
  ~ConnectionReconnectService() override;

  void start(const Advice& advice);
  void stopTimer();
  // Deadline := now + cClearConnectionCacheAfterReconnectMsPassed.
  void resetClearConnectionCache();
  // The deadline has passed.
  bool shouldClearConnectionCacheBeforeReconnect() const;
  std::int32_t getCurrentTimeOutDuration() const { return cReconnectTimeoutMs; }
  bool isTimerRunning() const { return mTimerId != -1; }

private:
  void createAndStartTimer();
  void onTimer();

  Advice mAdvice;
  std::int64_t mTimerId = -1;
  std::uint64_t mClearCacheDeadline = 0;
};

}  // namespace application::dm
