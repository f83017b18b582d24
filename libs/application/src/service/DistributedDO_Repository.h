#pragma once
// application::service::DistributedDO_Repository: the distributed objects
// (kind 4) of one process. It makes new objects owned by this process
// with identities unique within it ("Session~1", then "ConsoleUser~2":
// one counter for all types), publishes each through an ObserveLocal,
// follows each looked-up object of another process through an
// ObserveForeign, answers finds of one address or of a list of
// identities, removes published entries, renews the expiry of the
// published entries every renewal period, and shuts its objects down at
// its end.
//
// Answers are posted, never run inside the call: a find of an empty
// address fails with hx_WrongName; a find of an address this process
// publishes gives that very object; any other address is looked up in
// the store (the foreign observer's errors: sl_ConnectionClosed,
// sl_UnknownType, the store's own codes). The list find answers once,
// leaving out what was not found. remove of an object this repository
// does not publish fails with sl_ObjectIsNotLocal; of a published one it
// is done at once (the store's answer is not awaited), and the object is
// still found afterwards. The typed forms convert through dm::checkedCast:
// an object of another class fails with sl_WrongType.
//
// Observers stay cached until the repository goes; at its end callers
// still waiting hear nothing, and nothing is removed or unsubscribed at
// the store (the entries turn "HOME_OFFLINE" through the log-off rule).
//
// Thread rule: the thread that constructs it (the main thread); no locks.
// The renewal timer posts to that thread.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/CreatePtrType.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DistributedDO_Base.h"
#include "domainmodel/DomainObjectCast.h"
#include "domainmodel/Identity.h"
#include "policies/SingleThreadPolicy.h"

#include <boost/function.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace service {
class KeyValueService;
class ServiceRepository;
}  // namespace service

namespace hx::time {
class PeriodicTimer;
}

namespace application::service {

class DO_Repository;
class DomainObjectCreator;
class ObserveForeign;
class ObserveLocal;

class DistributedDO_Repository : public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
  using Success = boost::function<void(const SmartPtr<dm::DomainObject>&)>;
  using Failure = boost::function<void(hx::ErrorID)>;
  using Done = boost::function<void()>;
  using ObjectList = hx::smart_ptr::CreatePtrType<std::deque<SmartPtr<dm::DomainObject>>>;
  using ListResult = boost::function<void(const SmartPtr<ObjectList>&)>;

  // Half the entries' expiry: a renewal always comes before an entry of a
  // live owner expires.
  static constexpr unsigned int cRenewalPeriodMs = 129600000;
  static constexpr const char cNotLocal[] = "it's not a local object";

  // One observer per key, in byte order, and every observer entered,
  // newest first.
  template <class O>
  class ObserverRepository {
  public:
    SmartPtr<O> find(const std::string& key) const
    {
      const auto found = mByKey.find(key);
      return found == mByKey.end() ? SmartPtr<O>() : found->second;
    }
    void add(const std::string& key, const SmartPtr<O>& observer)
    {
      mByKey[key] = observer;
      mOrder.push_front(observer);
    }
    // The addresses of the observed objects that have ENTRY_ALIVE, in key
    // order.
    std::deque<std::string> cachedAndAliveObjAddrs() const;
    // Every observer's shutdown, newest first; then both empty.
    void shutdown();
    std::size_t size() const { return mByKey.size(); }
    // Every observer by its key, in byte order.
    const std::map<std::string, SmartPtr<O>>& byKey() const { return mByKey; }

  private:
    std::map<std::string, SmartPtr<O>> mByKey;
    std::deque<SmartPtr<O>> mOrder;
  };

  DistributedDO_Repository(DO_Repository* repository, ::service::ServiceRepository* services);
  ~DistributedDO_Repository() override;

  void init(DO_Repository* repository, ::service::ServiceRepository* services);
  // The creator of the distributed types.
  DomainObjectCreator& creator() { return *mCreator; }

  // resolve, its onCreationDone, then published. Empty for an unknown type.
  SmartPtr<dm::DomainObject> create(const std::string& type);
  // A new home copy with a unique identity, not started, not published.
  SmartPtr<dm::DomainObject> resolve(const std::string& type);
  // The object's onCreationDone, then published.
  void onCreationDone(const SmartPtr<dm::DomainObject>& object);

  // A new T, each argument handed in order to T's set, started and
  // published; empty when T's type is not registered here.
  template <class T, class... Args>
  SmartPtr<T> create(const Args&... args)
  {
    const SmartPtr<T> object = dm::checkedCast<T>(resolve(T::cTypeName));
    if (!object) return object;
    (object->set(args), ...);
    onCreationDone(SmartPtr<dm::DomainObject>(object.get()));
    return object;
  }

  void find(const std::string& address, const Success& success, const Failure& failure);
  void find(const std::deque<dm::Identity>& identities, const ListResult& result);
  template <class T>
  void findAs(const std::string& address, const boost::function<void(const SmartPtr<T>&)>& success,
              const Failure& failure)
  {
    find(address, dm::bindCheckedCast<T>(success, failure), failure);
  }
  void remove(const SmartPtr<dm::DistributedDO_Base>& object, const Done& done, const Failure& failure);

  // This client's home name at the server ("" without a key/value service).
  std::string home();
  // The identity part of an address of this process, else cNotLocal.
  std::string localName(const std::string& address);
  std::string createUniqueID(const std::string& type);

  // One "kvs::expire" of the published entries' addresses (also an empty
  // list); its answer is not looked at.
  void renewExpirationTime();
  // The timer's call: a renewal once half a period has passed since the
  // last one (or since the start). The foundation's periodic timers run on
  // one tick grid shared by all, so the first tick comes anywhere within
  // the first period; this way the first renewal comes between half a
  // period and one and a half periods after the start, always before an
  // entry written at the start expires, and the later ones every period.
  void onRenewalTick();
  // Restarts the renewal timer with another period (tests).
  void setRenewalPeriodMs(unsigned int periodMs);

  const ObserverRepository<ObserveLocal>& localObjects() const { return mLocalObjs; }
  const ObserverRepository<ObserveForeign>& foreignObjects() const { return mForeignObjs; }

private:
  SmartPtr<::service::KeyValueService> keyValueStore();
  bool withinCacheOfLocalObjs(const std::string& address);
  SmartPtr<ObserveLocal> findLocal(const std::string& address);
  void observeLocal(const SmartPtr<dm::DistributedDO_Base>& object);
  SmartPtr<ObserveForeign> observeForeign(const std::string& address);
  void trySubscribeAtStore(const std::string& address, const Success& success, const Failure& failure);
  void startRenewal(unsigned int periodMs);
  void postSuccess(const Success& success, const SmartPtr<dm::DomainObject>& object);
  void postFailure(const Failure& failure, hx::ErrorID error);

  ::service::ServiceRepository* mServices = nullptr;
  DO_Repository* mRepository = nullptr;
  std::unique_ptr<DomainObjectCreator> mCreator;
  SmartPtr<::service::KeyValueService> mStore;
  ObserverRepository<ObserveLocal> mLocalObjs;
  ObserverRepository<ObserveForeign> mForeignObjs;
  std::unique_ptr<hx::time::PeriodicTimer> mRenewal;
  unsigned int mRenewalPeriodMs = cRenewalPeriodMs;
  std::chrono::steady_clock::time_point mLastRenewal;
  std::atomic<std::int32_t> mUniqueId{0};
};

}  // namespace application::service
