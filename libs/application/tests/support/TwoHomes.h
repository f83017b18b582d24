#pragma once
// Two homes of distributed objects in one test process through the local
// service program: each a registry of its own with an operating-system
// service of the test's choice (Os), an RPC service over its own direct
// endpoint to the service and a distributed-object repository over its
// key/value service. The owner home publishes, the visitor finds copies.
//
// A test derives from it, names the creator types of both repositories in
// registerTypes, may add services to the owner home in addOwnerServices
// (both run on the owner thread before the network comes up), and drops
// what it holds of the homes in releaseObjects, which runs on the owner
// thread before the homes go. The owner home's objects may be given a
// facade (ownerFacade, asked once the owner's registry exists), which
// releaseAfterHomes drops.
#include "domainmodel/DistributedDO_Base.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "network/KeyValueService.h"
#include "rpc/RpcServiceImpl.h"
#include "service/DistributedDO_Repository.h"
#include "service/DomainObjectCreator.h"
#include "service/ServiceRepository.h"
#include "service/StoreFormat.h"
#include "support/RpcServiceFixture.h"

#include <boost/scoped_ptr.hpp>

#include <memory>
#include <string>

namespace application::testing {

struct Home {
  SmartPtr<::service::testing::Endpoint> endpoint;
  std::unique_ptr<::service::ServiceRepository> registry;
  SmartPtr<::service::RpcService> rpc;
  std::unique_ptr<service::DistributedDO_Repository> repository;

  void reset()
  {
    repository.reset();
    rpc.reset();
    registry.reset();
    endpoint.reset();
  }
};

template <class Os>
class TwoHomes : public ::service::testing::EndpointFixture {
protected:
  void SetUp() override
  {
    EndpointFixture::SetUp();
    onOwner([this] {
      make(ownerHome);
      make(visitor);
      addOwnerServices();
      network->setConnected(true);
    });
    ASSERT_TRUE(connected(ownerHome));
    ASSERT_TRUE(connected(visitor));
  }
  void TearDown() override
  {
    onOwner([this] {
      releaseObjects();
      for (Home* home : {&ownerHome, &visitor}) home->reset();
      releaseAfterHomes();
    });
    EndpointFixture::TearDown();
  }

  virtual void registerTypes(::service::ServiceRepository& registry, service::DomainObjectCreator& creator) = 0;
  virtual void addOwnerServices() {}
  virtual void releaseObjects() {}
  // What the homes' objects point to (a facade), dropped after the homes.
  virtual void releaseAfterHomes() {}
  // The facade the owner home's objects are given; none by default.
  virtual service::DO_Repository* ownerFacade() { return nullptr; }

  bool connected(Home& home)
  {
    return sl::testing::waitFor([&] { return on([&] { return home.rpc->isConnected(); }); });
  }
  // Waits until the store holds the text `object` of `home` publishes now,
  // so that another home's find meets the entry.
  bool stored(Home& home, const SmartPtr<dm::DistributedDO_Base>& object)
  {
    return sl::testing::waitFor([&] {
      // An answer may come after the wait gave up on it.
      struct Asked {
        bool answered = false, holds = false;
      };
      const auto asked = std::make_shared<Asked>();
      onOwner([&] {
        const std::string text = object->asJsonString();
        home.registry->instance<::service::KeyValueService>()->get(
            home.rpc->home() + "/" + object->getIdentity(),
            [asked, text](const ::service::KeyValueService::Fields& fields) {
              const auto value = fields.find(service::cValue);
              asked->holds = value != fields.end() && value->second == text;
              asked->answered = true;
            },
            [asked](hx::ErrorID) { asked->answered = true; });
      });
      sl::testing::waitFor([&] { return on([&] { return asked->answered; }); });
      return on([&] { return asked->holds; });
    });
  }

  Home ownerHome, visitor;

private:
  void make(Home& home)
  {
    boost::scoped_ptr<::service::middleware::JSON_ChannelFactory> factory(
        new ::service::middleware::LocalConnectionFactory(rpcUrl(), network));
    home.endpoint = new ::service::testing::Endpoint(network, factory, 15000);
    home.registry = std::make_unique<::service::ServiceRepository>();
    home.registry->registerType<Os>();
    const SmartPtr<::service::middleware::RpcEndpoint> given(home.endpoint.get());
    home.registry->registerType<::service::RpcServiceImpl>(
        [given](::service::Service* made) { ::service::RpcServiceImpl::configure(made, given, 15000); });
    home.registry->registerType<::service::KeyValueService>();
    home.rpc = home.registry->instance<::service::RpcService>();
    home.registry->instance<::service::KeyValueService>();
    home.repository = std::make_unique<service::DistributedDO_Repository>(
        &home == &ownerHome ? ownerFacade() : nullptr, home.registry.get());
    registerTypes(*home.registry, home.repository->creator());
  }
};

}  // namespace application::testing
