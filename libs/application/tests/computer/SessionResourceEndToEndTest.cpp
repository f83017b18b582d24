// The log-on session resource between two homes through the local service
// program: the owner publishes it, the visitor's copy reads the published
// form and calls the functions over JSON-RPC; the owner sees the visitor's
// endpoint name as the caller.
#include "computer/support/ResourceDoubles.h"
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "network/KeyValueService.h"
#include "remote_process/PsServerService.h"
#include "rpc/RpcServiceImpl.h"
#include "service/DistributedDO_Repository.h"
#include "support/RpcServiceFixture.h"
#include "support/StoreClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using application::dm::ExecutableOptions;
using application::dm::WindowsSessionResource;
using application::dm::WindowsSessionResourceImpl;
using application::service::DistributedDO_Repository;
using application::testing::Answer;
using sl::testing::waitFor;

struct Home {
  SmartPtr<service::testing::Endpoint> endpoint;
  std::unique_ptr<service::ServiceRepository> registry;
  SmartPtr<service::RpcService> rpc;
  std::unique_ptr<DistributedDO_Repository> repository;
};

class SessionResourceEndToEnd : public service::testing::EndpointFixture {
protected:
  void SetUp() override
  {
    EndpointFixture::SetUp();
    onOwner([this] {
      vnc = new application::testing::StubVnc;
      make(ownerHome);
      make(visitor);
      ownerHome.registry->registerType(service::VncServerService::cServiceName, SmartPtr<service::Service>(vnc.get()));
      ownerHome.registry->registerType(service::SFTP_ServerService::cServiceName,
                                       SmartPtr<service::Service>(new application::testing::StubSftp));
      ownerHome.registry->registerType(service::PsServerService::cServiceName,
                                       SmartPtr<service::Service>(new service::PsServerService));
      ownerHome.registry->registerType<service::ExecuteServiceImpl>();
      network->setConnected(true);
    });
    ASSERT_TRUE(connected(ownerHome));
    ASSERT_TRUE(connected(visitor));
  }
  void TearDown() override
  {
    onOwner([this] {
      resource.reset();
      copy.reset();
      for (Home* home : {&ownerHome, &visitor}) {
        home->repository.reset();
        home->rpc.reset();
        home->registry.reset();
        home->endpoint.reset();
      }
      vnc.reset();
    });
    EndpointFixture::TearDown();
  }
  void make(Home& home)
  {
    boost::scoped_ptr<service::middleware::JSON_ChannelFactory> factory(
        new service::middleware::LocalConnectionFactory(rpcUrl(), network));
    home.endpoint = new service::testing::Endpoint(network, factory, 15000);
    home.registry = std::make_unique<service::ServiceRepository>();
    home.registry->registerType<application::testing::SessionOs>();
    const SmartPtr<service::middleware::RpcEndpoint> given(home.endpoint.get());
    home.registry->registerType<service::RpcServiceImpl>(
        [given](service::Service* made) { service::RpcServiceImpl::configure(made, given, 15000); });
    home.registry->registerType<service::KeyValueService>();
    home.rpc = home.registry->instance<service::RpcService>();
    home.registry->instance<service::KeyValueService>();
    home.repository = std::make_unique<DistributedDO_Repository>(nullptr, home.registry.get());
    home.repository->creator().registerType<WindowsSessionResourceImpl>();
  }
  bool connected(Home& home)
  {
    return waitFor([&] { return on([&] { return home.rpc->isConnected(); }); });
  }
  void publishAndFind()
  {
    onOwner([this] {
      vnc->set("vnc://127.0.0.1:5901", "vnc://relay.example:40001");
      resource = ownerHome.repository->create<WindowsSessionResourceImpl>();
    });
    ASSERT_TRUE(on([this] { return static_cast<bool>(resource); }));
    const std::string address = on([this] { return resource->getAddr(); });
    Answer answer;
    onOwner([&] { visitor.repository->find(address, answer.onObject(), answer.onError()); });
    ASSERT_TRUE(waitFor([&] { return on([&] { return answer.calls; }) > 0; }));
    copy = on([&] { return answer.as<WindowsSessionResourceImpl>(); });
    ASSERT_TRUE(copy) << on([&] { return answer.error; });
  }

  Home ownerHome, visitor;
  SmartPtr<application::testing::StubVnc> vnc;
  // What the visitor's calls answered.
  std::vector<long> pids;
  std::vector<hx::ErrorID> errors;
  SmartPtr<WindowsSessionResourceImpl> resource, copy;
};

TEST_F(SessionResourceEndToEnd, TheCopyReadsThePublishedFactsAndAStrangerIsRefused)
{
  publishAndFind();
  EXPECT_EQ(on([this] { return copy->ownProcessId(); }), 4242);
  EXPECT_EQ(on([this] { return copy->ownWindowsSessionId(); }), 5);
  EXPECT_EQ(on([this] { return copy->currentLogonName(); }), "anna");
  EXPECT_EQ(on([this] { return copy->vncUrl().remote().getPortAsInt(); }), 40001);
  EXPECT_EQ(on([this] { return copy->appSharingUrl().local().getPortAsInt(); }), 5901);

  // The visitor takes no part in any session of the owner's computer.
  ExecutableOptions options;
  options.executable = "/bin/true";
  onOwner([&] {
    copy->invoke(WindowsSessionResource::cRunAs, &WindowsSessionResource::runAs, options, 0xFFFFFFFFu,
                 boost::function<void(const long&)>([this](const long& pid) { pids.push_back(pid); }),
                 boost::function<void(hx::ErrorID)>([this](hx::ErrorID code) { errors.push_back(code); }));
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return pids.size() + errors.size(); }) > 0; }));
  EXPECT_TRUE(on([&] { return pids.empty(); }));
  EXPECT_EQ(on([&] { return errors; }), (std::vector<hx::ErrorID>{hx::sl_WrongState}));
}

}  // namespace
