// Port forwardings of the SSH tunnel through the test binary's sshd. The
// searches start at the fixed ports 15000 and 15500, so these tests run in a
// network namespace of their own (the ctest entry
// serialization.netns.SshTunnelForwarding) and skip themselves elsewhere.
#include "support/TunnelTesting.h"

#include "FileTesting.h"
#include "transport/Channels/JSON2TransportLayerAdapter.h"
#include "transport/JSON_EndpointFactory.h"

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace {

using sl::SSH_Tunnel;
using sl::testing::RawSocket;
using sl::testing::waitFor;

class SshTunnelForwarding : public sl::testing::TunnelTest {
protected:
  void SetUp() override
  {
    if (!norvale::testing::inOwnNetworkNamespace())
      GTEST_SKIP() << "takes fixed ports: runs in the ctest entry serialization.netns.SshTunnelForwarding";
    TunnelTest::SetUp();
  }

  // Asks for a local forwarding to `target` and waits for its outcome; the
  // port it listens on, or 0.
  int addLocal(const sl::Url& target, const std::string& name)
  {
    auto callbacks = forwardingCallbacks(name);
    onTunnel([&](SSH_Tunnel& tunnel) { tunnel.addLocalPortForwarding(target, callbacks.listening, callbacks.error); });
    EXPECT_TRUE(waitFor([&] { return count(name + " listening") + count(name + " error") > 0; },
                        std::chrono::seconds(10)));
    const Event listening = first(name + " listening");
    EXPECT_EQ(listening.what, name + " listening") << describe();
    EXPECT_EQ(listening.url.getServer(), "127.0.0.1");
    return listening.url.getPortAsInt();
  }
  int addRemote(const sl::Url& target, const std::string& name, int attempts)
  {
    auto callbacks = forwardingCallbacks(name);
    onTunnel([&](SSH_Tunnel& tunnel) {
      tunnel.addRemotePortForwarding(target, "127.0.0.1", callbacks.listening, callbacks.error, attempts);
    });
    EXPECT_TRUE(waitFor([&] { return count(name + " listening") + count(name + " error") > 0; },
                        std::chrono::seconds(20)));
    return first(name + " listening").url.getPortAsInt();
  }
  // Disconnects and waits until the server has let the connection go.
  void disconnectAndSettle()
  {
    const size_t ends = count("end");
    onTunnel([](SSH_Tunnel& tunnel) { tunnel.disconnect(); });
    ASSERT_TRUE(awaitEvent("end", ends + 1));
    ASSERT_TRUE(noneLeft());
  }
};

// Bytes written at one end arrive at the other, both ways.
void expectCarried(RawSocket& client, RawSocket& peer)
{
  client.writeAll("ping from client");
  EXPECT_EQ(peer.readExactly(16), "ping from client");
  peer.writeAll("pong from server");
  EXPECT_EQ(client.readExactly(16), "pong from server");
  // The client ends first, so the forwarded port is left in no TIME_WAIT.
  client.close();
  EXPECT_TRUE(peer.waitForEnd());
}

TEST_F(SshTunnelForwarding, LocalForwardingsCarryBytesAndSearchFrom15000)
{
  RawSocket echo = RawSocket::listenOn();
  const sl::Url target(std::string("127.0.0.1"), echo.port());
  connectAndWait();
  ASSERT_EQ(addLocal(target, "first"), 15000);
  {
    RawSocket client = RawSocket::connectTo(15000);
    ASSERT_TRUE(client.valid());
    RawSocket peer = echo.acceptOne();
    ASSERT_TRUE(peer.valid());
    expectCarried(client, peer);
  }
  EXPECT_EQ(addLocal(target, "second"), 15001);
  EXPECT_EQ(mLog.linesWith("Local or Dynamic port forwarding ready 15001").size(), 1u);

  // A new connection searches from 15000 again.
  disconnectAndSettle();
  connectAndWait();
  EXPECT_EQ(addLocal(target, "third"), 15000);

  // A port held by another program is passed over.
  disconnectAndSettle();
  RawSocket holder = RawSocket::listenOn(15000);
  ASSERT_TRUE(holder.valid());
  connectAndWait();
  EXPECT_EQ(addLocal(target, "fourth"), 15001);
}

TEST_F(SshTunnelForwarding, TheDynamicForwardingIsASocks5PortForJsonChannels)
{
  RawSocket echo = RawSocket::listenOn();
  connectAndWait();
  auto callbacks = forwardingCallbacks("socks");
  onTunnel([&](SSH_Tunnel& tunnel) { tunnel.addDynamicPortForwarding(callbacks.listening, callbacks.error); });
  ASSERT_TRUE(awaitEvent("socks listening")) << describe();
  const sl::Url socks = first("socks listening").url;
  EXPECT_EQ(socks.getServer(), "127.0.0.1");
  ASSERT_EQ(socks.getPortAsInt(), 15500);

  sl::testing::QueueThread factoryThread{"factory owner"};
  SmartPtr<sl::JSON_EndpointFactory> factory;
  std::mutex lock;
  std::vector<SmartPtr<sl::JSON2TransportLayerAdapter>> channels;
  std::vector<std::string> texts;
  const sl::Url destination(std::string("127.0.0.1"), echo.port());
  ASSERT_TRUE(factoryThread.run([&] {
    factory = new sl::JSON_EndpointFactory;
    factory->connect(
        socks,
        [destination](SmartPtr<sl::JSON2TransportLayerAdapter>* adapter, sl::TcpSocket* socket) {
          sl::JSON_EndpointFactory::createTcpIpStackOverSocks5(adapter, socket, destination, "", "");
        },
        [&](const SmartPtr<sl::JSON2TransportLayerAdapter>& channel) {
          channel->registerReceiver([&](hx::ErrorID, sl::JSON2TransportLayerAdapter::Text text) {
            std::lock_guard<std::mutex> hold(lock);
            if (text) texts.push_back(*text);
          });
          std::lock_guard<std::mutex> hold(lock);
          channels.push_back(channel);
        },
        [this](hx::ErrorID e) { record("factory error", e); });
  }));
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard<std::mutex> hold(lock);
    return !channels.empty();
  })) << describe();
  RawSocket peer = echo.acceptOne();
  ASSERT_TRUE(peer.valid());
  {
    std::lock_guard<std::mutex> hold(lock);
    channels[0]->writeJson(boost::make_shared<std::string>("[\"ping\"]"));
  }
  const std::string text = peer.readExactly(8);
  EXPECT_EQ(text, "[\"ping\"]");
  peer.writeAll(text);
  EXPECT_TRUE(waitFor([&] {
    std::lock_guard<std::mutex> hold(lock);
    return texts.size() == 1 && texts[0] == "[\"ping\"]";
  }));
  EXPECT_EQ(count("factory error"), 0u);
  ASSERT_TRUE(factoryThread.run([&] {
    std::lock_guard<std::mutex> hold(lock);
    channels.clear();
  }));
  ASSERT_TRUE(factoryThread.run([&] { factory.reset(); }));
}

TEST_F(SshTunnelForwarding, ARemoteForwardingIsReachableAndItsPortRemembered)
{
  RawSocket echo = RawSocket::listenOn();
  const sl::Url target(std::string("127.0.0.1"), echo.port());
  connectAndWait();
  const int port = addRemote(target, "remote", 5);
  ASSERT_GE(port, SSH_Tunnel::cLowestRemoteListenPort) << describe();
  ASSERT_LT(port, SSH_Tunnel::cHighestRemoteListenPort);
  const sl::Url remote = first("remote listening").url;
  EXPECT_EQ(remote.getServer(), "127.0.0.1");
  {
    RawSocket client = RawSocket::connectTo(static_cast<unsigned short>(port));
    ASSERT_TRUE(client.valid());
    RawSocket peer = echo.acceptOne();
    ASSERT_TRUE(peer.valid());
    expectCarried(client, peer);
  }

  disconnectAndSettle();
  connectAndWait();
  EXPECT_EQ(addRemote(target, "again", 1), port) << describe();
  EXPECT_TRUE(mLog.linesWith("Remote failed with").empty());
}

TEST_F(SshTunnelForwarding, RefusedRemoteForwardingsAreTriedAgainThenFailOnce)
{
  constexpr int cAttempts = 3;
  // A server of its own that allows local forwardings only.
  norvale::testing::Sshd localOnly(norvale::testing::inTestFolder("sshd-local-only"), {false});
  ASSERT_TRUE(localOnly.start()) << localOnly.error();
  const sl::Url_w_SSH_Auth url = [&] {
    sl::Url server(std::string("127.0.0.1"), static_cast<unsigned>(localOnly.port()));
    server.setLogin(localOnly.user());
    return sl::Url_w_SSH_Auth(server, "", localOnly.knownHosts(), "");
  }();
  const std::string key = localOnly.clientPrivateKey();
  onTunnel([&](SSH_Tunnel& tunnel) {
    tunnel.setPrivateKey(key);
    tunnel.connect(
        url, sl::ProxyProperty(), [this] { record("connected"); }, [this](hx::ErrorID e) { record("end", e); },
        sl::testing::cConnectLimitMs);
  });
  ASSERT_TRUE(awaitEvent("connected")) << describe();

  const sl::Url target(std::string("127.0.0.1"), 7);
  addRemote(target, "remote", cAttempts);
  ASSERT_EQ(count("remote error"), 1u) << describe();
  EXPECT_NE(first("remote error").error, hx::NoError);
  EXPECT_EQ(count("remote listening"), 0u);
  EXPECT_EQ(mLog.linesWith(" trying again, attempts=").size(), static_cast<size_t>(cAttempts - 1));
  EXPECT_EQ(mLog.linesWith(" too often, will fail now").size(), 1u);

  // The failure was reported; the end of the connection does not repeat it.
  onTunnel([](SSH_Tunnel& tunnel) { tunnel.disconnect(); });
  ASSERT_TRUE(awaitEvent("end"));
  onTunnel([](SSH_Tunnel&) {});
  EXPECT_EQ(count("remote error"), 1u) << describe();
  EXPECT_TRUE(localOnly.stop());
  EXPECT_TRUE(noneLeft());
}

}  // namespace
