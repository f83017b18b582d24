#pragma once
// service::ServiceRepository: the services of one process by name. Each name
// has a factory (registerType) and optionally a configuration step; the
// first request for a name makes its one shared instance: the factory
// constructs it, the registry tells it its registry, runs the configuration
// step, calls onCreationDone and only then enters it. Every later request,
// from any service of the registry, gets that same object.
//
// A creation hook must not ask for its own name (directly or through the
// hooks of the services it asks for): the name is not entered yet, and a
// second creation of the same service would start.
//
// Teardown (destructor): onShutdownBegin of every entered service in byte
// order of the names, while all still exist; then the factories, the
// configuration steps and the instances are dropped, in that order.
//
// Bad input: a name without a factory gives a null pointer, silently, and
// changes nothing. Thread rule: used on the thread that created it only;
// factories and hooks run on the calling thread; no lock.
#include "delegate/SmartPtr.h"
#include "policies/SingleThreadPolicy.h"

#include <boost/function.hpp>

#include <map>
#include <string>

namespace service {

class Service;

class ServiceRepository : public hx::SingleThreadPolicy {
public:
  using Factory = boost::function<void(SmartPtr<Service>*)>;
  using Configurator = boost::function<void(Service*)>;

  // Constructs a T with its default constructor into the out-parameter; the
  // null T* only selects the type.
  struct Creator {
    template <class T>
    void operator()(SmartPtr<Service>* out, T*) const
    {
      *out = SmartPtr<Service>(new T);
    }
  };

  ServiceRepository();
  ~ServiceRepository() override;

  // The factory of T under T's interface name, replacing an earlier one.
  template <class T>
  void registerType()
  {
    mCreators[T::cServiceName] = [](SmartPtr<Service>* out) { Creator()(out, static_cast<T*>(nullptr)); };
  }
  // As above, with a configuration step (not empty) that replaces an
  // earlier one of the name.
  template <class T>
  void registerType(const Configurator& configure)
  {
    registerType<T>();
    mConfigurators[T::cServiceName] = configure;
  }
  // Enters an existing instance; a null one, or a name that has an
  // instance already, changes nothing.
  void registerType(const std::string& name, const SmartPtr<Service>& service);

  // A new instance of the name, made, configured and told it is done, but
  // not entered; null when the name has no factory.
  SmartPtr<Service> create(const std::string& name);
  // The shared instance, made on the first request; null without a factory.
  SmartPtr<Service> instance(const std::string& name);
  // The same, as the interface T (the name vouches for the type).
  template <class T>
  SmartPtr<T> instance()
  {
    SmartPtr<Service> found = instance(T::cServiceName);
    return SmartPtr<T>(static_cast<T*>(found.get()));
  }

  // onShutdownBegin of every entered service, in byte order of the names.
  void shutdownServices();

private:
  std::map<std::string, SmartPtr<Service>> mServices;
  std::map<std::string, Factory> mCreators;
  std::map<std::string, Configurator> mConfigurators;
};

}  // namespace service
