#pragma once
// application::dm::DomainObject: the base of every object of the application
// model. It is shared by reference count, observable through its change
// signal, bound to the thread that constructs it and known by an identity
// text. Code never makes one itself: a repository makes it through its
// creator, links it to the service registry and the repository facade, runs
// onCreationDone once, and runs onShutdownBegin once before letting it go.
//
// Derived classes call their base's hooks first and act on outside changes
// only while isLive() holds. Used on its owning thread only; no locks.
#include "delegate/Observable.h"
#include "delegate/Obj.h"
#include "domainmodel/DO_Binder.h"

#include <string>

namespace service {
class ServiceRepository;
}

namespace application::service {
class DO_Repository;
}

namespace application::dm {

// The kind of a domain object.
enum DomainObjectBehaviour : int {
  NoBehaviour = 0,          // the base's own value only
  LocalObject = 1,          // lives only in this process
  LocalViewOfRemote = 2,    // a local view composed over objects of other processes
  ServerStoredObject = 3,   // kept in the server's key/value store
  DistributedObject = 4,    // published by the process that owns it
};

class DomainObject : public hx::smart_ptr::Obj, public hx::delegate::Observable, public DO_Binder {
public:
  DomainObject() = default;
  ~DomainObject() override;

  virtual DomainObjectBehaviour getBehaviour() const { return NoBehaviour; }
  virtual std::string getType() const { return "unknown type"; }
  virtual std::string getIdentity() const { return mIdentity; }
  virtual std::string getVersion() const { return std::string(); }
  virtual void onCreationDone() { mCreationDone = true; }
  virtual void onShutdownBegin() { mShutdownBegun = true; }

  // Set by the making repository before onCreationDone; not owned.
  void setServiceRepository(::service::ServiceRepository* services) { mServices = services; }
  void setRepository(application::service::DO_Repository* repository) { mRepository = repository; }
  void setIdentity(const std::string& identity) { mIdentity = identity; }
  // The identity given to setIdentity, without a copy: getIdentity's
  // answer for every class that does not compute its identity otherwise.
  const std::string& identitySet() const { return mIdentity; }
  ::service::ServiceRepository* serviceRepository() const { return mServices; }
  application::service::DO_Repository* repository() const { return mRepository; }

  bool isCreationDone() const { return mCreationDone; }
  bool isShutdownBegun() const { return mShutdownBegun; }
  // Created and not yet shutting down: the time in which handlers act.
  bool isLive() const { return mCreationDone && !mShutdownBegun; }

private:
  ::service::ServiceRepository* mServices = nullptr;
  application::service::DO_Repository* mRepository = nullptr;
  std::string mIdentity = "unknown";
  bool mCreationDone = false;
  bool mShutdownBegun = false;
};

// The base of each kind: every concrete class derives from the instance of
// its kind and overrides getType and getVersion with its registered texts
// (the defaults here show a class that forgot to).
template <DomainObjectBehaviour N>
class DomainObjectTraits : public DomainObject {
public:
  DomainObjectBehaviour getBehaviour() const override { return N; }
  std::string getType() const override { return "DomainObjectTraits"; }
  std::string getVersion() const override { return "1.0"; }
  void onCreationDone() override { DomainObject::onCreationDone(); }
  void onShutdownBegin() override { DomainObject::onShutdownBegin(); }
};

}  // namespace application::dm
