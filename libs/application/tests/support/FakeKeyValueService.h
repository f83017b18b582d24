#pragma once
// A stand-in for the key/value service, entered under "KeyValueService" in
// a registry: it serves every store call from a SharedStore instead of
// through the RPC link, logs each call there, and posts every answer to the
// test thread's queue, as the real one answers later. A switch sets
// isWorking and announces it through the change signal; going down ends
// this client's session (its subscriptions fail with sl_ConnectionClosed,
// the store applies its log-off rules), and calls made while it is down
// fail with sl_NotConnectedToServer without reaching the store.
//
// failNext makes the next calls of one method fail with a chosen code
// instead of reaching the store. Test thread only.
#include "SharedStore.h"
#include "delegate/bind_w_args.h"
#include "network/KeyValueService.h"
#include "threading/Post.h"

#include <map>
#include <optional>
#include <string>

namespace application::testing {

class FakeKeyValueService : public ::service::KeyValueService {
public:
  FakeKeyValueService(SharedStore& shared, const std::string& home) : mShared(shared), mHome(home)
  {
    mConnection = mShared.attach(this);
  }
  ~FakeKeyValueService() override { mShared.detach(mConnection); }

  void onCreationDone() override {}
  void onShutdownBegin() override {}

  // Up or down, announced to the observers; down ends the session first.
  void setWorking(bool working)
  {
    if (!working && mWorking) logOff();
    mWorking = working;
    notifyChange();
  }
  // This client's session with the server ends: its subscriptions fail
  // with sl_ConnectionClosed, the store drops them and applies the log-off
  // rules; later calls go on a new session.
  void logOff()
  {
    std::map<std::string, Subscription> ended;
    ended.swap(mSubscriptions);
    for (const auto& [id, subscription] : ended) post(subscription.onError, hx::sl_ConnectionClosed);
    mShared.deliver(mShared.store().connectionEnded(mConnection));
    mShared.detach(mConnection);
    mConnection = mShared.attach(this);
  }
  // The next `count` calls of `method` fail with `error` before the store.
  void failNext(const std::string& method, hx::ErrorID error, int count = 1) { mFaults[method] = {error, count}; }
  // How many of those faults are still to come.
  int faultsLeft(const std::string& method) const
  {
    const auto fault = mFaults.find(method);
    return fault == mFaults.end() ? 0 : fault->second.count;
  }

  bool isWorking() const override { return mWorking; }
  const std::string& home() const override { return mHome; }
  std::size_t subscriptions() const { return mSubscriptions.size(); }

  void combine(const std::string& key, const Fields& values, const Done& onDone,
               const ErrorCallback& onError) override
  {
    write("kvs::combine", key, "", values, {}, onDone, onError);
  }
  void combine_and_expire(const std::string& key, const Fields& values, unsigned int expireSeconds, const Done& onDone,
                          const ErrorCallback& onError) override
  {
    StoreCall call{"kvs::combine_and_expire", key, "", values, {}, {}, 0};
    call.seconds = expireSeconds;
    if (!reach(call, onError)) return;
    nsvc::KeyValueStore::Write write = writeOf(key, "", values, {});
    write.timeToLive = expireSeconds;
    finish(mShared.store().write(write), onDone, onError);
  }
  void expire(const Names& keys, unsigned int expireSeconds, const Done& onDone,
              const ErrorCallback& onError) override
  {
    StoreCall call{"kvs::expire", "", "", {}, keys, {}, 0};
    call.seconds = expireSeconds;
    if (!reach(call, onError)) return;
    finish(mShared.store().expire(std::vector<std::string>(keys.begin(), keys.end()), expireSeconds), onDone,
           onError);
  }
  void combine_and_rm_w_lockCode(const std::string& key, const std::string& lockCode, const Fields& values,
                                 const Names& removeFields, const Done& onDone, const ErrorCallback& onError) override
  {
    write("kvs::combine_and_rm_w_lockCode", key, lockCode, values, removeFields, onDone, onError);
  }
  void combine_and_rm_after_logoff(const std::string& key, const std::string& lockCode, const Fields& values,
                                   const Names& removeFields, const Done& onDone,
                                   const ErrorCallback& onError) override
  {
    if (!reach({"kvs::combine_and_rm_after_logoff", key, lockCode, values, removeFields, {}, 0}, onError)) return;
    const auto result = mShared.store().registerLogoffRule(mConnection, writeOf(key, lockCode, values, removeFields));
    finish(result, onDone, onError);
  }
  void remove(const Names& keys, const Done& onDone, const ErrorCallback& onError) override
  {
    if (!reach({"kvs::remove", "", "", {}, keys, {}, 0}, onError)) return;
    finish(mShared.store().remove(std::vector<std::string>(keys.begin(), keys.end())), onDone, onError);
  }
  void subscribe(const std::string& key, const OnValue& onValue, const ErrorCallback& onError) override
  {
    if (!reach({"kvs::subscribe", key, "", {}, {}, {}, 0}, onError)) return;
    start(key, std::nullopt, onValue, onError);
  }
  void subscribe_w_lockCode(const std::string& key, const std::string& lockCode, const OnValue& onValue,
                            const ErrorCallback& onError) override
  {
    if (!reach({"kvs::subscribe_w_lockCode", key, lockCode, {}, {}, {}, 0}, onError)) return;
    start(key, lockCode, onValue, onError);
  }
  void unsubscribe(const std::string& key, const Done& onDone, const ErrorCallback& onError) override
  {
    if (!reach({"kvs::unsubscribe", key, "", {}, {}, {}, 0}, onError)) return;
    for (auto it = mSubscriptions.begin(); it != mSubscriptions.end();)
      it = it->second.key == key ? mSubscriptions.erase(it) : std::next(it);
    finish(mShared.store().unsubscribe(mConnection, key), onDone, onError);
  }

  // A push of the store for this client's session.
  void deliver(const nsvc::KeyValueStore::Push& push)
  {
    const auto found = mSubscriptions.find(push.id);
    if (found == mSubscriptions.end()) return;
    if (push.error != 0) {
      post(found->second.onError, static_cast<hx::ErrorID>(push.error));
      mSubscriptions.erase(found);
      return;
    }
    post(found->second.onValue, push.fields);
  }

private:
  struct Subscription {
    std::string key;
    OnValue onValue;
    ErrorCallback onError;
  };
  struct Fault {
    hx::ErrorID error = hx::NoError;
    int count = 0;
  };

  template <class F, class... A>
  static void post(const F& callback, const A&... values)
  {
    if (callback)
      hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(callback, values...)));
  }
  static nsvc::KeyValueStore::Write writeOf(const std::string& key, const std::string& lockCode, const Fields& values,
                                            const Names& names)
  {
    nsvc::KeyValueStore::Write write;
    write.key = key;
    write.lockCode = lockCode;
    write.fields = values;
    write.remove.assign(names.begin(), names.end());
    return write;
  }
  // Logs the call when it reaches the store; false (the error posted) when
  // the link is down or a fault is set for the method.
  bool reach(StoreCall call, const ErrorCallback& onError)
  {
    if (!mWorking) {
      post(onError, hx::sl_NotConnectedToServer);
      return false;
    }
    const auto fault = mFaults.find(call.method);
    if (fault != mFaults.end() && fault->second.count > 0) {
      --fault->second.count;
      post(onError, fault->second.error);
      return false;
    }
    call.client = mHome;
    mShared.calls().push_back(call);
    return true;
  }
  void write(const std::string& method, const std::string& key, const std::string& lockCode, const Fields& values,
             const Names& names, const Done& onDone, const ErrorCallback& onError)
  {
    if (!reach({method, key, lockCode, values, names, {}, 0}, onError)) return;
    finish(mShared.store().write(writeOf(key, lockCode, values, names)), onDone, onError);
  }
  void finish(const nsvc::KeyValueStore::Result& result, const Done& onDone, const ErrorCallback& onError)
  {
    if (result.error != 0)
      post(onError, static_cast<hx::ErrorID>(result.error));
    else
      post(onDone);
    mShared.deliver(result.pushes);
  }
  void start(const std::string& key, const std::optional<std::string>& lockCode, const OnValue& onValue,
             const ErrorCallback& onError)
  {
    const std::string id = std::to_string(++mLastId);
    const auto result = mShared.store().subscribe(mConnection, id, key, lockCode);
    if (result.error != 0) {
      post(onError, static_cast<hx::ErrorID>(result.error));
    } else {
      mSubscriptions[id] = Subscription{key, onValue, onError};
      post(onValue, result.fields);
    }
    mShared.deliver(result.pushes);
  }

  SharedStore& mShared;
  std::string mHome;
  nsvc::KeyValueStore::Connection mConnection = 0;
  bool mWorking = true;
  std::map<std::string, Subscription> mSubscriptions;
  std::map<std::string, Fault> mFaults;
  unsigned mLastId = 0;
};

inline void SharedStore::deliver(const std::vector<nsvc::KeyValueStore::Push>& pushes)
{
  for (const nsvc::KeyValueStore::Push& push : pushes) {
    const auto client = mClients.find(push.connection);
    if (client != mClients.end()) client->second->deliver(push);
  }
}

}  // namespace application::testing
