#pragma once
// application::service::ServerDO_Repository: the domain objects whose state
// lives in the server's key/value store (ServerDO), each under its identity
// text. It finds them (with or without a lock code), creates them on the
// server, finds lists of them, removes them locally and on the server, and
// shuts them down at its end. Per identity text it keeps one observer
// (ObserveServerObj), which subscribes, builds the object from the first
// value and keeps it in step with the store.
//
// Answers: each success and each failure callback is called at most once,
// never both, and never inside the call: the repository posts its own
// answers to its thread, the observers post theirs. A find of an empty
// identity text fails with hx_WrongName; the store's codes come unchanged
// (hx_DoesNotExists for a missing key, dl_WrongLockCode for a key another
// lock code holds). The typed forms convert through dm::checkedCast: an
// object of another class fails with sl_WrongType.
//
// A failed find leaves no cache entry; a failed create keeps its observer.
// A cached object that lost ALIVE_ON_SERVER is stale: the next single find
// or create drops its entry and starts afresh (the old observer stays in
// the observer list until shut-down).
//
// Thread rule: the thread that constructs it (the main thread); no locks.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/CreatePtrType.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObjectCast.h"
#include "domainmodel/Identity.h"
#include "domainmodel/ServerDO.h"
#include "policies/SingleThreadPolicy.h"

#include <boost/function.hpp>

#include <deque>
#include <map>
#include <memory>
#include <string>

namespace service {
class ServiceRepository;
}

namespace hx::delegate::comfort {
class ReceiverWatch;
}

namespace application::service {

class DO_Repository;
class DomainObjectCreator;
class ObserveServerObj;

class ServerDO_Repository : public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
  using Success = boost::function<void(const SmartPtr<dm::DomainObject>&)>;
  using Failure = boost::function<void(hx::ErrorID)>;
  using Configure = boost::function<void(const SmartPtr<dm::ServerDO>&)>;
  using Done = boost::function<void()>;
  using ObjectList = hx::smart_ptr::CreatePtrType<std::deque<SmartPtr<dm::DomainObject>>>;
  using ListResult = boost::function<void(const SmartPtr<ObjectList>&)>;

  // At most one observer per identity text, in byte order.
  template <class O>
  class ObserverRepository : public std::map<std::string, SmartPtr<O>> {
  public:
    SmartPtr<O> find(const std::string& key) const
    {
      const auto found = std::map<std::string, SmartPtr<O>>::find(key);
      return found == this->end() ? SmartPtr<O>() : found->second;
    }
  };

  ServerDO_Repository(DO_Repository* facade, ::service::ServiceRepository* services);
  // Disconnects, shuts every observer's object down, drops the creator.
  ~ServerDO_Repository() override;

  void init(DO_Repository* facade, ::service::ServiceRepository* services);
  // The creator of the server-stored types.
  DomainObjectCreator& creator() { return *mCreator; }

  void create(const dm::Identity& identity, const std::string& lockCode, const Configure& configure,
              const Success& success, const Failure& failure);
  void create(const dm::Identity& identity, const std::string& lockCode, const Success& success,
              const Failure& failure);
  void create(const std::string& type, const std::string& name, const std::string& lockCode,
              const Configure& configure, const Success& success, const Failure& failure);
  void create(const std::string& type, const std::string& name, const std::string& lockCode,
              const Success& success, const Failure& failure);
  void find_w_lockCode(const dm::Identity& identity, const std::string& lockCode, const Success& success,
                       const Failure& failure);
  void find_w_lockCode(const std::string& type, const std::string& name, const std::string& lockCode,
                       const Success& success, const Failure& failure);
  void find(const dm::Identity& identity, const Success& success, const Failure& failure);
  void find(const std::string& type, const std::string& name, const Success& success, const Failure& failure);
  // Answers once, after every distinct identity answered, with the objects
  // found (each once); failed identities are missing, no error is given.
  void find(const std::deque<dm::Identity>& identities, const ListResult& result);
  // remove_local, then the store removes the keys; its result is passed on.
  void remove(const std::deque<dm::Identity>& identities, const Done& success, const Failure& failure);

  // The same as objects of class T, through the one checked cast.
  template <class T>
  void findAs(const dm::Identity& identity, const boost::function<void(const SmartPtr<T>&)>& success,
              const Failure& failure, const std::string& lockCode = std::string())
  {
    find_w_lockCode(identity, lockCode, dm::bindCheckedCast<T>(success, failure), failure);
  }
  // The configure callback gets the object as T; it is left out for an
  // object of another class, which then fails with sl_WrongType.
  template <class T>
  void createAs(const dm::Identity& identity, const std::string& lockCode,
                const boost::function<void(const SmartPtr<T>&)>& configure,
                const boost::function<void(const SmartPtr<T>&)>& success, const Failure& failure)
  {
    Configure typedConfigure;
    if (configure) {
      typedConfigure = [configure](const SmartPtr<dm::ServerDO>& object) {
        if (const SmartPtr<T> typed = dm::checkedCast<T>(object)) configure(typed);
      };
    }
    create(identity, lockCode, typedConfigure, dm::bindCheckedCast<T>(success, failure), failure);
  }

  bool withinCache(const dm::Identity& identity) const;
  SmartPtr<dm::ServerDO> findWithinCache(const dm::Identity& identity) const;
  // Every observer's shutdown, front to back; then cache and list empty.
  void shutDownCache();

  // The observers, for those that check them: the cache and every one made.
  const ObserverRepository<ObserveServerObj>& cache() const { return mCache; }
  const std::deque<SmartPtr<ObserveServerObj>>& observers() const { return mObservers; }

private:
  void dropWhenStale(const dm::Identity& identity);
  void tryFindAndSubscribeAtStore(const dm::Identity& identity, const std::string& lockCode, const Success& success,
                                  const Failure& failure);
  void tryCreateAndSubscribeAtStore(const dm::Identity& identity, const std::string& lockCode,
                                    const Configure& configure, const Success& success, const Failure& failure);
  SmartPtr<ObserveServerObj> observeFoundServerObj(const dm::Identity& identity);
  SmartPtr<ObserveServerObj> observeCreatedServerObj(const dm::Identity& identity);
  void enter(const SmartPtr<ObserveServerObj>& observer);
  void onFindFailed(hx::ErrorID error, const std::string& identity, const ObserveServerObj* observer,
                    const Failure& failure);
  void remove_local(const std::deque<dm::Identity>& identities);
  void remove_on_server(const std::deque<dm::Identity>& identities, const Done& success, const Failure& failure);
  static std::deque<std::string> keys(const std::deque<dm::Identity>& identities);
  void postSuccess(const Success& success, const SmartPtr<dm::DomainObject>& object);
  void postFailure(const Failure& failure, hx::ErrorID error);

  ::service::ServiceRepository* mServices = nullptr;
  DO_Repository* mFacade = nullptr;
  std::unique_ptr<DomainObjectCreator> mCreator;
  ObserverRepository<ObserveServerObj> mCache;
  std::deque<SmartPtr<ObserveServerObj>> mObservers;
  std::shared_ptr<hx::delegate::comfort::ReceiverWatch> mWatch;
};

}  // namespace application::service
