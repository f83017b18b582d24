#pragma once
// One client of the local service program in an end-to-end test: a
// registry of its own with an operating-system service of the test's
// choice (Os), an RPC service over its own endpoint through the channel
// factory given (the service's JSON-RPC port directly, or its SOCKS5
// front), a key/value service, and, when the test names creator types, a
// server-object repository over it with those types registered. Made,
// used and dropped on the endpoint fixture's owner thread.
#include "middleware/common/JSON_ChannelFactory.h"
#include "network/KeyValueService.h"
#include "rpc/RpcServiceImpl.h"
#include "service/DomainObjectCreator.h"
#include "service/ServerDO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/RpcServiceFixture.h"

#include <boost/scoped_ptr.hpp>

#include <functional>
#include <memory>

namespace application::testing {

struct ClientStack {
  // Registers the server-stored types of the test.
  using Types = std::function<void(service::DomainObjectCreator&)>;

  SmartPtr<::service::testing::Endpoint> endpoint;
  std::unique_ptr<::service::ServiceRepository> registry;
  SmartPtr<::service::RpcService> rpc;
  std::unique_ptr<service::ServerDO_Repository> repository;

  // `channels` is the endpoint's to keep; without types no repository is
  // made (a test that builds a facade over the registry makes its own).
  // A case that lets the service stay silent shortens the calls' time-out.
  template <class Os = ::service::testing::FakeOs>
  void make(const SmartPtr<::service::testing::FakeNetwork>& network,
            ::service::middleware::JSON_ChannelFactory* channels, const Types& types = Types(),
            unsigned timeOutMs = 15000)
  {
    boost::scoped_ptr<::service::middleware::JSON_ChannelFactory> factory(channels);
    endpoint = new ::service::testing::Endpoint(network, factory, timeOutMs);
    registry = std::make_unique<::service::ServiceRepository>();
    registry->registerType<Os>();
    const SmartPtr<::service::middleware::RpcEndpoint> given(endpoint.get());
    registry->registerType<::service::RpcServiceImpl>([given, timeOutMs](::service::Service* made) {
      ::service::RpcServiceImpl::configure(made, given, timeOutMs);
    });
    registry->registerType<::service::KeyValueService>();
    rpc = registry->instance<::service::RpcService>();
    registry->instance<::service::KeyValueService>();
    if (types) {
      repository = std::make_unique<service::ServerDO_Repository>(nullptr, registry.get());
      types(repository->creator());
    }
  }
  // In the order the parts depend on each other: the repository first.
  void reset()
  {
    repository.reset();
    rpc.reset();
    registry.reset();
    endpoint.reset();
  }
};

}  // namespace application::testing
