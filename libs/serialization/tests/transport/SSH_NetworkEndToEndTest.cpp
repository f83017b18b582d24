// The SSH network with its real components: the SSH tunnel running Debian's
// ssh through our watchrun against the test binary's sshd, the HTTP tunnel
// with the tunnel client in-process, the connection settings manager with
// the production detection, the local service as detection peer and tunnel
// gateway (its destination 127.0.0.1:443 mapped to the sshd), and Debian's
// tinyproxy with a Basic login. Only the direct case runs everywhere; the
// others take the entry port 16000 and the probes' ports 80 and 443 and run
// in network namespaces of their own (serialization.netns.SshNetwork.*).
#include "transport/SSH_Network.h"

#include "HelperProcesses.h"
#include "SshTesting.h"
#include "TestFolders.h"
#include "lifetime/Serialization.h"
#include "support/EventRecord.h"
#include "support/SshNetworkTesting.h"
#include "support/ServiceProcess.h"
#include "support/TestDestination.h"
#include "support/TestPki.h"
#include "support/TransportTesting.h"
#include "time/LayerTimer.h"
#include "transport/CACertStore.h"
#include "transport/HTTP_Tunnel.h"
#include "transport/SSHClientKey.h"
#include "transport/Url_w_SSH_Auth.h"
#include "transport/private/unix/SSH_Tunnel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using sl::SSH_Network;
using sl::testing::RawSocket;
using sl::testing::waitFor;
using Words = std::vector<std::string>;
using State = SSH_Network::ConnectState;

constexpr unsigned cBudgetMs = 30000;

class SSH_NetworkWithRealComponents : public sl::testing::SshTest, protected sl::testing::EventRecord {
protected:
  void SetUp() override
  {
    SshTest::SetUp();
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(name);
    mServer = sshd();
    if (!mServer) GTEST_SKIP();
    sl::InitializeSerialization();
    mManager = std::make_unique<sl::ConnectionSettingsManager>();
    ASSERT_TRUE(mOwner.run([this] {
      auto ssh = std::make_unique<sl::SSH_Tunnel>();
      ssh->setPrivateKey(mServer->clientPrivateKey());
      mNetwork = std::make_unique<SSH_Network>(std::move(ssh), std::make_unique<sl::HTTP_Tunnel>());
      mNetwork->notifyChangeSignal().connect(this, &SSH_NetworkWithRealComponents::onMainState,
                                             mNetwork->getThreadInfo());
      mNetwork->init(
          *mManager, [this](unsigned ms) { record("keep-alive " + std::to_string(ms)); },
          [this](hx::ErrorID e) { record("init", e); });
    }));
    ASSERT_TRUE(awaitEvent("init"));
    EXPECT_EQ(first("init").error, hx::NoError);
  }
  void TearDown() override
  {
    endNetwork();
    SshTest::TearDown();
  }
  void endNetwork()
  {
    if (mNetwork) {
      onNetwork([this](SSH_Network& n) { n.exit([this] { record("exit"); }); });
      EXPECT_TRUE(awaitEvent("exit")) << describe();
      EXPECT_TRUE(mOwner.run([this] { mNetwork.reset(); }));
    }
    mManager.reset();
    if (sl::IsSerializationInitialized()) sl::ReleaseSerialization();
  }

  void onMainState()
  {
    static const char* const names[] = {"DISCONNECTED", "CONNECTING", "CONNECTED"};
    record(std::string("main ") + names[mNetwork->state()]);
  }

  template <class F>
  void onNetwork(F fn)
  {
    ASSERT_TRUE(mOwner.run([this, fn] { fn(*mNetwork); }));
  }

  sl::Url_w_SSH_Auth sshAt(unsigned port) const
  {
    sl::Url url(std::string("127.0.0.1"), port);
    url.setLogin(mServer->user());
    return sl::Url_w_SSH_Auth(url, "", mServer->knownHosts(), "");
  }

  // Connects and waits for the attempt's first outcome; true when connected.
  bool connect(unsigned sshPort, const sl::Url& httpGateway, const sl::Url& httpsGateway)
  {
    const sl::Url_w_SSH_Auth server = sshAt(sshPort);
    EXPECT_TRUE(mOwner.run([&] {
      mNetwork->connect(
          server, httpGateway, httpsGateway, [this] { record("connected"); },
          [this](hx::ErrorID e) { record("failed", e); }, cBudgetMs);
    }));
    EXPECT_TRUE(waitFor([&] { return count("connected") + count("failed") > 0; }, std::chrono::seconds(30)))
        << describe();
    return count("connected") > 0;
  }

  // Disconnects and waits until the main state is DISCONNECTED.
  void disconnect()
  {
    onNetwork([](SSH_Network& n) { n.disconnect(); });
    EXPECT_TRUE(waitFor([&] {
      bool down = false;
      mOwner.run([&] { down = mNetwork->isDisconnected() && !mNetwork->isSSH_TunnelConnected(); });
      return down && count("failed") > 0;
    })) << describe();
    const Event failed = first("failed");
    EXPECT_EQ(failed.error, hx::sl_DisconnectByUser);
  }

  // The local forwarding to an echo server carries bytes both ways.
  void expectForwardingEchoes()
  {
    nsvc::test::TestDestination echo{nsvc::test::TestDestination::echo};
    const sl::Url target(std::string("127.0.0.1"), echo.port());
    onNetwork([this, target](SSH_Network& n) {
      n.addLocalPortForwarding(
          target, [this](const sl::Url& local) { record("listening", hx::NoError, local); },
          [this](hx::ErrorID e) { record("forwarding failed", e); });
    });
    ASSERT_TRUE(waitFor([&] { return count("listening") + count("forwarding failed") > 0; })) << describe();
    ASSERT_EQ(count("listening"), 1u) << describe();
    RawSocket socket = RawSocket::connectTo(static_cast<unsigned short>(first("listening").url.getPortAsInt()));
    ASSERT_TRUE(socket.valid());
    socket.writeAll("through the tunnel\n");
    EXPECT_EQ(socket.readExactly(19), "through the tunnel\n");
  }

  std::vector<State> steps()
  {
    std::vector<State> out;
    mOwner.run([&] { out = sl::testing::stepsOf(*mNetwork); });
    return out;
  }
  bool stepped(State state)
  {
    bool seen = false;
    mOwner.run([&] { seen = mNetwork->logContainsState(state); });
    return seen;
  }

  hx::time::LayerTimer mTimer{16};
  sl::testing::QueueThread mOwner{"ssh network owner"};
  norvale::testing::Sshd* mServer = nullptr;
  std::unique_ptr<sl::ConnectionSettingsManager> mManager;
  std::unique_ptr<SSH_Network> mNetwork;
};

TEST_F(SSH_NetworkWithRealComponents, DirectSshToTheLoopbackServerConnects)
{
  ASSERT_TRUE(connect(static_cast<unsigned>(mServer->port()), sl::Url("http://127.0.0.1:1"),
                      sl::Url("https://127.0.0.1:1")))
      << describe();
  onNetwork([](SSH_Network& n) {
    EXPECT_TRUE(n.isConnected());
    EXPECT_TRUE(n.isSSH_TunnelConnected());
  });
  EXPECT_EQ(count("keep-alive 60000"), 1u);
  EXPECT_TRUE(awaitEvent("main CONNECTED")) << describe();
  const std::vector<State> direct = {SSH_Network::ConnectMain, SSH_Network::ConnectOverSSH_Tunnel,
                                     SSH_Network::OnConnectSuccess};
  EXPECT_EQ(steps(), direct);
  expectForwardingEchoes();
  disconnect();
  EXPECT_TRUE(awaitEvent("main DISCONNECTED")) << describe();
}

// The service answers the probes on 443 and 80 and is the gateway there.
class SSH_NetworkNetns : public SSH_NetworkWithRealComponents {
protected:
  void SetUp() override
  {
    if (!norvale::testing::inOwnNetworkNamespace())
      GTEST_SKIP() << "takes fixed ports: runs in the ctest entries serialization.netns.SshNetwork.*";
    SSH_NetworkWithRealComponents::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    mPki = nsvc::test::makeTestPki(norvale::testing::testFolder(), "service", "localhost");
    sl::CACertStore::setServiceRootCAFile(mPki.caFile);
    mService = startGateway(mPki, {"--https-port", "443", "--http-port", "80"});
    ASSERT_EQ(mService->port("https"), 443);
    ASSERT_EQ(mService->port("http"), 80);
    mClosedPort = RawSocket::listenOn().port();
  }
  void TearDown() override
  {
    endNetwork();
    // Its command line names the test's folder, which the base checks.
    mService.reset();
    SshTest::TearDown();
    sl::CACertStore::onShutdown(LAYER_RELEASE_BEGINS);
    sl::CACertStore::setServiceRootCAFile("");
  }

  std::unique_ptr<nsvc::test::ServiceProcess> startGateway(const nsvc::test::TestPki& pki, Words ports) const
  {
    Words arguments = {"--cert", pki.certificateFile, "--key", pki.privateKeyFile, "--map-destination",
                       std::string(SSH_Network::cTunnelDestination) + "=127.0.0.1:" + std::to_string(mServer->port())};
    arguments.insert(arguments.end(), ports.begin(), ports.end());
    auto service = std::make_unique<nsvc::test::ServiceProcess>(NORVALE_SERVICE_EXE, arguments);
    EXPECT_TRUE(service->started());
    return service;
  }

  void allowOnly(sl::CONNECTION_MODI modes) { mManager->setAppWideModi(modes); }
  void useProxy(int port, const std::string& user, const std::string& password)
  {
    sl::ProxyProperty proxy;
    proxy.mAddress.mData = {"127.0.0.1", std::to_string(port)};
    proxy.mLogin.mData = sl::ProxyLogin(user, "", password);
    proxy.mBehaviour = sl::HAS_PROXY;
    mManager->setAppWideProxy(proxy);
  }

  bool connectRefusedDirect(const sl::Url& httpsGateway = sl::Url("https://127.0.0.1:443"))
  {
    return connect(mClosedPort, sl::Url("http://127.0.0.1:80"), httpsGateway);
  }
  // Connected through the newest of `tunnels` tunnels, each with an ssh of its own.
  void expectThroughTunnel(size_t tunnels = 1)
  {
    onNetwork([](SSH_Network& n) {
      EXPECT_TRUE(n.isConnected());
      // 16000, or above when an earlier tunnel of the case left it taken.
      const sl::Url tunnel = n.lastConnectionProperties().mTunnelUrl;
      EXPECT_EQ(tunnel.getServer(), "127.0.0.1");
      EXPECT_GE(tunnel.getPortAsInt(), 16000);
    });
    EXPECT_EQ(count("keep-alive 5000"), tunnels) << describe();
  }

  nsvc::test::TestPki mPki;
  std::unique_ptr<nsvc::test::ServiceProcess> mService;
  unsigned mClosedPort = 0;
};

TEST_F(SSH_NetworkNetns, RefusedDirectSshGoesThroughTheHttpsTunnel)
{
  ASSERT_TRUE(connectRefusedDirect()) << describe();
  expectThroughTunnel();
  EXPECT_TRUE(stepped(SSH_Network::FindAlternativeHTTPS_Route));
  EXPECT_TRUE(stepped(SSH_Network::EstablishHTTPS_Tunnel));
  EXPECT_FALSE(stepped(SSH_Network::EstablishHTTP_Tunnel));
  expectForwardingEchoes();
  disconnect();
  EXPECT_TRUE(waitFor([] { return !RawSocket::connectTo(16000).valid(); }));
}

TEST_F(SSH_NetworkNetns, WithOnlyTheHttpModesTheHttpTunnelCarriesSsh)
{
  allowOnly(sl::MODI_FOR_HTTP);
  ASSERT_TRUE(connectRefusedDirect()) << describe();
  expectThroughTunnel();
  EXPECT_FALSE(stepped(SSH_Network::ConnectOverSSH_Tunnel));
  EXPECT_TRUE(stepped(SSH_Network::EstablishHTTP_Tunnel));
  expectForwardingEchoes();
  disconnect();
}

TEST_F(SSH_NetworkNetns, AGatewayCertificateTheBundleDoesNotTrustFallsBackToTheHttpTunnel)
{
  // A second gateway whose authority the bundle does not hold.
  const std::string folder = norvale::testing::testFolder() + "/foreign";
  std::filesystem::create_directories(folder);
  const nsvc::test::TestPki foreign = nsvc::test::makeTestPki(folder, "foreign", "localhost");
  const auto untrusted = startGateway(foreign, {"--https-port", "0", "--http-port", "0"});
  const sl::Url gateway("https://127.0.0.1:" + std::to_string(untrusted->port("https")));
  ASSERT_TRUE(connectRefusedDirect(gateway)) << describe();
  expectThroughTunnel(2);
  const std::vector<State> seen = steps();
  const auto httpsFailed = std::find(seen.begin(), seen.end(), SSH_Network::OnStartHTTPS_TunnelFinallyFailed);
  ASSERT_NE(httpsFailed, seen.end());
  EXPECT_NE(std::find(httpsFailed, seen.end(), SSH_Network::EstablishHTTP_Tunnel), seen.end());
  disconnect();
}

TEST_F(SSH_NetworkNetns, ThroughTinyproxyTheRightLoginConnectsAndOthersNeedTheUser)
{
  if (!tunneltest::TinyProxy::available()) GTEST_SKIP() << tunneltest::TinyProxy::cProgram << " is not installed";
  tunneltest::TinyProxy tinyproxy(tunneltest::cProxyUser, tunneltest::cProxyPassword);
  for (const tunneltest::ProxyLogin& c : tunneltest::cProxyLogins) {
    SCOPED_TRACE(c.name);
    useProxy(tinyproxy.port(), c.user, c.password);
    mManager->clearCache();
    const size_t before = events().size();
    const bool connected = connectRefusedDirect();
    if (c.through) {
      ASSERT_TRUE(connected) << describe() << tinyproxy.logText();
      onNetwork([](SSH_Network& n) { EXPECT_TRUE(n.lastConnectionProperties().mProxy.mBehaviour & sl::HAS_PROXY); });
      expectForwardingEchoes();
      disconnect();
    } else {
      ASSERT_FALSE(connected) << describe();
      EXPECT_EQ(first("failed").error, hx::sl_WrongProxyCredentials) << describe() << tinyproxy.logText();
      EXPECT_TRUE(stepped(SSH_Network::OnConnectFailed));
      onNetwork([](SSH_Network& n) { EXPECT_TRUE(n.isDisconnected()); });
    }
    // The next case starts from a clean record.
    ASSERT_GE(events().size(), before);
    clear();
  }
}

}  // namespace
