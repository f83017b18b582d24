#pragma once
// service::Service: the base of every service of the service layer. A
// service is bound to the thread that constructs it (the main thread for
// every service of the program), receives signals, has a change signal that
// observers connect to, and is shared through SmartPtr.
//
// The registry that makes a service (ServiceRepository) tells it who made
// it, configures it, calls onCreationDone once it is complete, and at
// teardown onShutdownBegin, while all services of the registry still exist.
// A service reaches the others through instance(); made outside a registry
// it finds none (null).
//
// Every service class states the name it is asked for under as the static
// constant cServiceName of its interface ("RpcService", ...); an
// implementation inherits the constant and is registered under it.
//
// Thread rule: used on its owning thread only; no lock.
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "policies/SingleThreadPolicy.h"

#include <string>

namespace service {

class ServiceRepository;

class Service : public hx::SingleThreadPolicy,
                public hx::delegate::CallBack,
                public hx::delegate::Observable,
                public hx::smart_ptr::Obj {
public:
  Service();
  ~Service() override;

  // After configuration, before the registry enters the service: the place
  // to reach other services. The base does nothing.
  virtual void onCreationDone();
  // At registry teardown, in byte order of the names: drop connections and
  // stop work here. The base does nothing.
  virtual void onShutdownBegin();

  // The registry's shared instance of `name`; null without a registry or
  // when the name has no factory.
  SmartPtr<Service> instance(const std::string& name);
  template <class T>
  SmartPtr<T> instance();

  ServiceRepository* serviceRepository() const { return mServiceRepository; }

private:
  friend class ServiceRepository;
  ServiceRepository* mServiceRepository = nullptr;
};

}  // namespace service

#include "service/ServiceRepository.h"

namespace service {

template <class T>
SmartPtr<T> Service::instance()
{
  if (!mServiceRepository) return SmartPtr<T>();
  return mServiceRepository->instance<T>();
}

}  // namespace service
