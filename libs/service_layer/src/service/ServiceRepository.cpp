#include "service/ServiceRepository.h"

#include "service/Service.h"

namespace service {

ServiceRepository::ServiceRepository() = default;

ServiceRepository::~ServiceRepository()
{
  shutdownServices();
  mCreators.clear();
  mConfigurators.clear();
  mServices.clear();
}

void ServiceRepository::registerType(const std::string& name, const SmartPtr<Service>& service)
{
  if (!service) return;
  mServices.emplace(name, service);
}

SmartPtr<Service> ServiceRepository::create(const std::string& name)
{
  const auto creator = mCreators.find(name);
  if (creator == mCreators.end()) return SmartPtr<Service>();
  SmartPtr<Service> made;
  creator->second(&made);
  if (!made) return made;
  made->mServiceRepository = this;
  const auto configure = mConfigurators.find(name);
  if (configure != mConfigurators.end() && !configure->second.empty()) configure->second(made.get());
  made->onCreationDone();
  return made;
}

SmartPtr<Service> ServiceRepository::instance(const std::string& name)
{
  const auto found = mServices.find(name);
  if (found != mServices.end()) return found->second;
  registerType(name, create(name));
  const auto entered = mServices.find(name);
  return entered == mServices.end() ? SmartPtr<Service>() : entered->second;
}

void ServiceRepository::shutdownServices()
{
  // A copy: a hook may drop or enter services of the registry.
  const std::map<std::string, SmartPtr<Service>> services = mServices;
  for (const auto& [name, service] : services) service->onShutdownBegin();
}

}  // namespace service
