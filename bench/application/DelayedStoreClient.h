#pragma once
// A stand-in store client whose every call reaches the shared store only
// after a set latency, as a call to the server's store does over a slow
// link; the answer then comes as the plain stand-in gives it. Calls made
// while others wait are not held back by them, so calls a caller makes in
// parallel overlap. Nothing runs by itself: the benchmark's loop asks
// fireDue to send the calls whose time has come, and nextDue when to ask
// again. With no latency every call goes to the store at once. Thread of
// the benchmark's main queue only.
#include "support/FakeKeyValueService.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace bench_support {

class DelayedStoreClient : public application::testing::FakeKeyValueService {
public:
  using Clock = std::chrono::steady_clock;

  DelayedStoreClient(application::testing::SharedStore& shared, const std::string& home)
      : FakeKeyValueService(shared, home)
  {
  }

  void setLatency(std::chrono::milliseconds latency) { mLatency = latency; }
  // Sends every waiting call whose time has come, in the order made;
  // whether any was sent.
  bool fireDue()
  {
    bool fired = false;
    while (!mWaiting.empty() && mWaiting.begin()->first.first <= Clock::now()) {
      const std::function<void()> send = std::move(mWaiting.begin()->second);
      mWaiting.erase(mWaiting.begin());
      send();
      fired = true;
    }
    return fired;
  }
  std::optional<Clock::time_point> nextDue() const
  {
    if (mWaiting.empty()) return std::nullopt;
    return mWaiting.begin()->first.first;
  }

  void combine(const std::string& key, const Fields& values, const Done& onDone, const ErrorCallback& onError) override
  {
    later([=, this] { FakeKeyValueService::combine(key, values, onDone, onError); });
  }
  void combine_and_expire(const std::string& key, const Fields& values, unsigned int expireSeconds, const Done& onDone,
                          const ErrorCallback& onError) override
  {
    later([=, this] { FakeKeyValueService::combine_and_expire(key, values, expireSeconds, onDone, onError); });
  }
  void expire(const Names& keys, unsigned int expireSeconds, const Done& onDone, const ErrorCallback& onError) override
  {
    later([=, this] { FakeKeyValueService::expire(keys, expireSeconds, onDone, onError); });
  }
  void combine_and_rm_w_lockCode(const std::string& key, const std::string& lockCode, const Fields& values,
                                 const Names& removeFields, const Done& onDone, const ErrorCallback& onError) override
  {
    later([=, this] {
      FakeKeyValueService::combine_and_rm_w_lockCode(key, lockCode, values, removeFields, onDone, onError);
    });
  }
  void combine_and_rm_after_logoff(const std::string& key, const std::string& lockCode, const Fields& values,
                                   const Names& removeFields, const Done& onDone,
                                   const ErrorCallback& onError) override
  {
    later([=, this] {
      FakeKeyValueService::combine_and_rm_after_logoff(key, lockCode, values, removeFields, onDone, onError);
    });
  }
  void remove(const Names& keys, const Done& onDone, const ErrorCallback& onError) override
  {
    later([=, this] { FakeKeyValueService::remove(keys, onDone, onError); });
  }
  void subscribe(const std::string& key, const OnValue& onValue, const ErrorCallback& onError) override
  {
    later([=, this] { FakeKeyValueService::subscribe(key, onValue, onError); });
  }
  void subscribe_w_lockCode(const std::string& key, const std::string& lockCode, const OnValue& onValue,
                            const ErrorCallback& onError) override
  {
    later([=, this] { FakeKeyValueService::subscribe_w_lockCode(key, lockCode, onValue, onError); });
  }
  void unsubscribe(const std::string& key, const Done& onDone, const ErrorCallback& onError) override
  {
    later([=, this] { FakeKeyValueService::unsubscribe(key, onDone, onError); });
  }

private:
  void later(std::function<void()> send)
  {
    if (mLatency.count() == 0) return send();
    // The sequence number keeps calls of the same instant in the order made.
    mWaiting.emplace(std::make_pair(Clock::now() + mLatency, ++mMade), std::move(send));
  }

  std::chrono::milliseconds mLatency{0};
  std::map<std::pair<Clock::time_point, unsigned long>, std::function<void()>> mWaiting;
  unsigned long mMade = 0;
};

}  // namespace bench_support
