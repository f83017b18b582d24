#pragma once
// One client of the shared stand-in store as the server-object repository
// sees it: a service registry holding a FakeKeyValueService under its own
// home name, and the repository over it with the test's server-stored
// classes registered. Lives on the test thread (a MainThreadQueue).
#include "FakeKeyValueService.h"
#include "service/DomainObjectCreator.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"
#include "StoredObjects.h"

#include <memory>
#include <string>

namespace application::testing {

class StoreClient {
public:
  StoreClient(SharedStore& shared, const std::string& home)
      : kvs(new FakeKeyValueService(shared, home)), services(std::make_unique<::service::ServiceRepository>())
  {
    services->registerType("KeyValueService", SmartPtr<::service::Service>(kvs.get()));
    repository = std::make_unique<service::ServerDO_Repository>(nullptr, services.get());
    repository->creator().registerType<Account>();
    repository->creator().registerType<Archive>();
  }
  ~StoreClient()
  {
    repository.reset();
    services.reset();
  }

  SmartPtr<FakeKeyValueService> kvs;
  std::unique_ptr<::service::ServiceRepository> services;
  std::unique_ptr<service::ServerDO_Repository> repository;
};

// What one call of a repository answered, as it came.
struct Answer {
  int calls = 0;
  SmartPtr<dm::DomainObject> object;
  hx::ErrorID error = hx::NoError;
  bool failed = false;

  boost::function<void(const SmartPtr<dm::DomainObject>&)> onObject()
  {
    return [this](const SmartPtr<dm::DomainObject>& found) {
      ++calls;
      object = found;
    };
  }
  boost::function<void(hx::ErrorID)> onError()
  {
    return [this](hx::ErrorID code) {
      ++calls;
      failed = true;
      error = code;
    };
  }
  template <class T>
  SmartPtr<T> as() const
  {
    return SmartPtr<T>(dynamic_cast<T*>(object.get()));
  }
};

}  // namespace application::testing
