// The two channel factories: the SOCKS5 one through the local service's
// SOCKS5 front, asking the network service for the proxy on every attempt,
// and the local one straight to an address.
#include "middleware/common/ConnectionOverSocks5Factory.h"
#include "support/EndpointFixture.h"
#include "transport/Channels/JSON2TransportLayerAdapter.h"

#include <atomic>

namespace {

using namespace std::chrono_literals;
using service::middleware::ConnectionOverSocks5Factory;
using service::middleware::LocalConnectionFactory;
using service::testing::Endpoint;
using service::testing::EndpointFixture;
using sl::testing::RawSocket;
using sl::testing::waitFor;

// A loopback port where nothing listens (bound once, then given back).
unsigned short freePort()
{
  return RawSocket::listenOn().port();
}

class ChannelFactoryTest : public EndpointFixture {};

TEST_F(ChannelFactoryTest, TheSocks5FactoryAsksForTheProxyOnEveryAttemptAndFollowsItsPort)
{
  ASSERT_TRUE(command(R"({"cmd":"socks.login","user":"joe","password":"s3cret"})"));
  ConnectionOverSocks5Factory* factory = nullptr;
  onOwner([&] {
    network->setSocks5(sl::Url("127.0.0.1", freePort()));
    factory = new ConnectionOverSocks5Factory(rpcUrl(), network);
  });
  endpoint = makeEndpoint(15000, factory);
  onOwner([&] { network->setConnected(true); });
  ASSERT_TRUE(waitFor([&] { return on([&] { return !endpoint->isConnecting(); }); }));
  EXPECT_FALSE(on([&] { return endpoint->isConnected(); }));
  EXPECT_EQ(on([&] { return factory->connectAttempts(); }), 1u) << "a failed attempt counts";

  // The proxy moved: the next attempt goes to its new port with its login.
  onOwner([&] {
    sl::Url proxy("127.0.0.1", service->port("socks5"));
    proxy.setLogin("joe");
    proxy.setPassphrase("s3cret");
    network->setSocks5(proxy);
    network->setConnected(false);
  });
  ASSERT_TRUE(connect(endpoint));
  EXPECT_EQ(on([&] { return factory->connectAttempts(); }), 2u);
  EXPECT_EQ(network->socks5Queries(), 2);
  call(endpoint, "server/loopback::echo", R"(["through the proxy"])", "echo");
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(record.events()[0].result, R"(["through the proxy"])");
}

TEST_F(ChannelFactoryTest, TheSocks5FactoryReportsARefusedLoginThroughOnError)
{
  ASSERT_TRUE(command(R"({"cmd":"socks.login","user":"joe","password":"s3cret"})"));
  std::atomic<int> channels{0};
  onOwner([&] {
    sl::Url proxy("127.0.0.1", service->port("socks5"));
    proxy.setLogin("joe");
    proxy.setPassphrase("wrong");
    network->setSocks5(proxy);
    auto* factory = new ConnectionOverSocks5Factory(rpcUrl(), network);
    boost::scoped_ptr<ConnectionOverSocks5Factory> owned(factory);
    (*factory)([&](const Endpoint::Channel&) { ++channels; }, record.onError("refused"));
    ASSERT_TRUE(waitFor([&] { return record.size() == 1; }));
  });
  EXPECT_EQ(channels, 0);
  ASSERT_EQ(record.size(), 1u);
  EXPECT_NE(record.events()[0].error, hx::NoError);
}

TEST_F(ChannelFactoryTest, TheLocalFactoryReportsARefusedAddressThroughOnErrorOnly)
{
  std::atomic<int> channels{0};
  unsigned int attempts = 0;
  onOwner([&] {
    boost::scoped_ptr<LocalConnectionFactory> factory(
        new LocalConnectionFactory(sl::Url("127.0.0.1", freePort()), network));
    (*factory)([&](const Endpoint::Channel&) { ++channels; }, record.onError("refused"));
    attempts = factory->connectAttempts();
    ASSERT_TRUE(waitFor([&] { return record.size() == 1; }));
    std::this_thread::sleep_for(20ms);
  });
  EXPECT_EQ(attempts, 1u);
  EXPECT_EQ(channels, 0);
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record.events()[0].error, hx::sl_ConnectionRefused);
}

}  // namespace
