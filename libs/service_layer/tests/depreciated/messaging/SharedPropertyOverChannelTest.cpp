// A shared property end to end over the loopback binary channel: a client
// on one RPC server, its server on another, joined by a TCP channel of the
// binary channel factory; changes both ways and a save asked by the client.
#include "SharedPropertyTesting.h"

#include "FileTesting.h"
#include "support/RpcServerTesting.h"
#include "support/TransportTesting.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"
#include "transport/SourceSinkChannelFactory.h"
#include "transport/UrpHub.h"
#include "transport/Url.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using service::messaging::SharedPropertyClientProxy;
using service::messaging::SharedPropertyServer;
using service::messaging::testing::stored;
using sl::SourceSinkChannelFactory;
using sl::testing::eventually;
using Channel = SmartPtr<sl::SourceSink2TransportLayerAdapter>;

TEST(SharedPropertyOverChannel, ChangesAndASaveTravelOverTcp)
{
  const service::messaging::testing::SharedFolderOption option;
  const std::string& shared = option.folder();

  sl::testing::ServerOnThread alpha("alpha", true);
  sl::testing::ServerOnThread beta("beta");
  sl::testing::QueueThread owner("channel owner");
  SmartPtr<SourceSinkChannelFactory> listening;
  SmartPtr<SourceSinkChannelFactory> connecting;
  std::unique_ptr<sl::UrpHub> alphaHub;
  std::unique_ptr<sl::UrpHub> betaHub;
  std::mutex lock;
  Channel accepted;
  Channel connected;
  std::atomic<int> port{0};
  ASSERT_TRUE(owner.run([&] {
    listening = new SourceSinkChannelFactory;
    connecting = new SourceSinkChannelFactory;
    listening->listen(
        sl::Url(std::string("127.0.0.1"), 0u), &SourceSinkChannelFactory::createTcpIpStack,
        [&](const Channel& c) {
          std::lock_guard<std::mutex> hold(lock);
          accepted = c;
        },
        [&](const sl::Url& bound) { port = bound.getPortAsInt(); }, [](hx::ErrorID) {});
  }));
  ASSERT_TRUE(eventually([&] { return port.load() != 0; }));
  connecting->connect(
      sl::Url(std::string("127.0.0.1"), static_cast<unsigned>(port.load())), &SourceSinkChannelFactory::createTcpIpStack,
      [&](const Channel& c) {
        std::lock_guard<std::mutex> hold(lock);
        connected = c;
      },
      [](hx::ErrorID) {});
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> hold(lock);
    return accepted && connected;
  }));
  ASSERT_TRUE(owner.run([&] {
    alphaHub = std::make_unique<sl::UrpHub>(*alpha.get());
    betaHub = std::make_unique<sl::UrpHub>(*beta.get());
    alphaHub->add(SmartPtr<sl::SourceSinkConnector>(accepted.get()));
    betaHub->add(SmartPtr<sl::SourceSinkConnector>(connected.get()));
  }));
  ASSERT_TRUE(eventually([&] {
    return alpha->channelState(accepted->getId()) == sl::CONNECTOR_GRANTED &&
           beta->channelState(connected->getId()) == sl::CONNECTOR_GRANTED;
  }));

  SmartPtr<SharedPropertyServer> home(new SharedPropertyServer(std::string("props")));
  alpha->assignObject(home.get());
  home->setSlot("before", std::string("0"));
  SmartPtr<SharedPropertyClientProxy> client(
      new SharedPropertyClientProxy("x", true, SharedPropertyClientProxy::cDefaultSyncPeriodMs));
  client->setWorkBehaviour(sl::IS_CLIENT);
  beta->assignObject(client.get());
  ASSERT_EQ(client->subscribe(std::string("alpha/props"), sl::LifeCycleCfg()), hx::NoError);
  ASSERT_TRUE(eventually([&] { return client->getSlotAsString("before") == stored("0"); }));

  client->setSlot("a", std::string("1"));
  client->setSlot("b", std::string("2"));
  EXPECT_TRUE(eventually([&] { return home->getSlotAsString("b") == stored("2") && client->hasSlot("a"); }));
  home->setSlot("c", std::string("3"));
  EXPECT_TRUE(eventually([&] { return client->getSlotAsString("c") == stored("3"); }));
  client->save(service::messaging::SHARED);
  EXPECT_TRUE(eventually([&] { return client->pendingRequestCount() == 0; }));
  EXPECT_EQ(client->getLastIoResult(), hx::NoError);
  EXPECT_NE(norvale::testing::readFile(shared + "/props").find("<c type=\"string\"><text>3</text></c>"),
            std::string::npos);

  client.reset();
  home.reset();
  owner.run([&] {
    alphaHub->exit();
    betaHub->exit();
    alphaHub.reset();
    betaHub.reset();
  });
  for (sl::SourceSinkConnector* c : {static_cast<sl::SourceSinkConnector*>(accepted.get()),
                                     static_cast<sl::SourceSinkConnector*>(connected.get())})
    c->close(hx::sl_DisconnectByUser);
  owner.run([&] {
    std::lock_guard<std::mutex> hold(lock);
    accepted.reset();
    connected.reset();
    listening.reset();
    connecting.reset();
  });
}

}  // namespace
