#include "service/Service.h"

namespace service {

Service::Service() = default;

Service::~Service() { disconnect_all(); }

void Service::onCreationDone() {}

void Service::onShutdownBegin() {}

SmartPtr<Service> Service::instance(const std::string& name)
{
  if (!mServiceRepository) return SmartPtr<Service>();
  return mServiceRepository->instance(name);
}

}  // namespace service
