#pragma once
// One process of the distributed-object tests over the shared stand-in
// store: a registry with a FakeKeyValueService and a FakeRpcService under
// one home name, and the distributed-object repository over them with the
// test's distributed classes registered. Lives on the test thread (a
// MainThreadQueue).
#include "DistributedObjects.h"
#include "FakeKeyValueService.h"
#include "FakeRpcService.h"
#include "service/DistributedDO_Repository.h"
#include "service/DomainObjectCreator.h"
#include "service/ServiceRepository.h"

#include <memory>
#include <string>

namespace application::testing {

class DistributedClient {
public:
  DistributedClient(SharedStore& shared, const std::string& home)
      : kvs(new FakeKeyValueService(shared, home)),
        rpc(new FakeRpcService(home)),
        services(std::make_unique<::service::ServiceRepository>())
  {
    services->registerType("KeyValueService", SmartPtr<::service::Service>(kvs.get()));
    services->registerType("RpcService", SmartPtr<::service::Service>(rpc.get()));
    repository = std::make_unique<service::DistributedDO_Repository>(nullptr, services.get());
    repository->creator().registerType<TestSession>();
    repository->creator().registerType<TestConsoleUser>();
  }
  ~DistributedClient()
  {
    repository.reset();
    services.reset();
  }

  SmartPtr<TestSession> createSession(const std::string& title = std::string())
  {
    return repository->create<TestSession>(title);
  }

  SmartPtr<FakeKeyValueService> kvs;
  SmartPtr<FakeRpcService> rpc;
  std::unique_ptr<::service::ServiceRepository> services;
  std::unique_ptr<service::DistributedDO_Repository> repository;
};

}  // namespace application::testing
