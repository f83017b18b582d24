#pragma once
// application::service::LocalDO_Repository: the domain objects that live
// only in this process (kinds 1 and 2): a cache by identity text, the local
// object creator that makes new ones by type name, and typed creation
// templates that make, configure and start an object without caching it.
//
// Every operation is synchronous and reports no error: a type that is not
// registered gives an empty pointer. The cache and an order list (newest
// first) each hold a reference to every cached object. Bound to the thread
// that constructs it (the main thread); no locks, and the calling thread is
// not checked.
#include "delegate/CreatePtrType.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"
#include "policies/SingleThreadPolicy.h"
#include "service/DomainObjectCreator.h"

#include <deque>
#include <list>
#include <map>
#include <string>

namespace application::service {

class DO_Repository;

class LocalDO_Repository : public hx::SingleThreadPolicy {
public:
  using ObjectList = hx::smart_ptr::CreatePtrType<std::deque<SmartPtr<dm::DomainObject>>>;

  LocalDO_Repository(DO_Repository* repository, ::service::ServiceRepository* services);
  // shutdown(), then the object creator goes.
  ~LocalDO_Repository() override;

  DomainObjectCreator& creator() { return mCreator; }

  // The cached object of that name; when missing, a new object of the type
  // of that name is made, named by its own type, linked, cached and started.
  // Empty when no such type is registered, or when the new object's type is
  // not the name asked by (it is then cached under its own type).
  SmartPtr<dm::DomainObject> instance(const std::string& type);
  bool isCached(const std::string& name) const;
  // The cached object of that name, or empty; makes nothing.
  SmartPtr<dm::DomainObject> find(const std::string& name) const;
  // The cached objects among the identities, each once, ordered by identity
  // text; those not cached are skipped.
  SmartPtr<ObjectList> find(const std::deque<dm::Identity>& identities) const;
  // addToCache, then the same pointer.
  SmartPtr<dm::DomainObject> add(const SmartPtr<dm::DomainObject>& object);
  // Caches the object under its identity (replacing an earlier one of that
  // identity) and puts it at the front of the order list; empty: nothing.
  void addToCache(const SmartPtr<dm::DomainObject>& object);
  SmartPtr<dm::DomainObject> getFromCache(const std::string& name) const { return find(name); }
  // A new object of that type, unconfigured, not started, not cached.
  SmartPtr<dm::DomainObject> resolve(const std::string& type);
  void fireCreationDoneEvent(const SmartPtr<dm::DomainObject>& object);
  // onShutdownBegin, then removeFromCache.
  void remove(const SmartPtr<dm::DomainObject>& object);
  // Erases the cache entry of the object's identity (whatever it holds) and
  // the first order-list entry of this very object, if any.
  void removeFromCache(const SmartPtr<dm::DomainObject>& object);
  // Shuts down and drops the cached local views (kind 2) that nobody outside
  // the repository holds.
  void cleanUpCache();
  // onShutdownBegin for every listed object, newest first, then empties the
  // list and the cache.
  void shutdown();

  // A new T (by its registered type name), configured with the arguments
  // and started; not cached. Empty when the type is not registered.
  template <class T, class... Args>
  SmartPtr<T> create(const Args&... args)
  {
    SmartPtr<T> object = typed<T>(resolve(T::cTypeName));
    if (object) {
      configure<T>(object, args...);
      fireCreationDoneEvent(object);
    }
    return object;
  }
  // Links the object under its own type name, then hands each argument in
  // order to T's set.
  template <class T, class... Args>
  void configure(const SmartPtr<T>& object, const Args&... args)
  {
    if (!object) return;
    configure_w_name<T>(object, object->getType(), args...);
  }
  // The same under the given name.
  template <class T, class... Args>
  void configure_w_name(const SmartPtr<T>& object, const std::string& name, const Args&... args)
  {
    if (!object) return;
    link(*object, name);
    (object->set(args), ...);
  }
  // A new T named `name`, configured with the arguments and started; not
  // cached. Empty when the type is not registered.
  template <class T, class... Args>
  SmartPtr<T> create_w_name(const std::string& name, const Args&... args)
  {
    SmartPtr<T> object = typed<T>(resolve(T::cTypeName));
    if (object) {
      configure_w_name<T>(object, name, args...);
      fireCreationDoneEvent(object);
    }
    return object;
  }

private:
  template <class T>
  static SmartPtr<T> typed(const SmartPtr<dm::DomainObject>& object)
  {
    return SmartPtr<T>(static_cast<T*>(object.get()));
  }
  void link(dm::DomainObject& object, const std::string& identity) const;

  DO_Repository* mRepository;
  ::service::ServiceRepository* mServices;
  DomainObjectCreator mCreator;
  std::map<std::string, SmartPtr<dm::DomainObject>> mCache;
  std::list<SmartPtr<dm::DomainObject>> mOrder;
};

}  // namespace application::service
