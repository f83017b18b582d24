// The server connection with its real SSH network: Debian's ssh through our
// watchrun against the test binary's sshd, the dynamic forwarding of ssh as
// the SOCKS5 port, the local service as detection peer and tunnel gateway
// on the fixed ports 443 and 80 (its destination 127.0.0.1:443 mapped to
// the sshd), and Debian's tinyproxy with a Basic login. The SOCKS5 port and
// the tunnel's entry port are searched from fixed ports, so every case runs
// in a network namespace of its own (service_layer.netns.ServerConnection.*).
#include "network/ConnectionOverServerService.h"

#include "CooperativeSleep.h"
#include "Encrypt.h"
#include "HelperProcesses.h"
#include "LogCapture.h"
#include "SshTesting.h"
#include "TestFolders.h"
#include "lifetime/Serialization.h"
#include "network/support/ServerConnectionDoubles.h"
#include "network/support/ServerConnectionTest.h"
#include "private/TiremCoreApplication.h"
#include "service/ServiceRepository.h"
#include "support/ServiceProcess.h"
#include "support/TestDestination.h"
#include "support/TestPki.h"
#include "support/TransportTesting.h"
#include "threading/Post.h"
#include "time/LayerTimer.h"
#include "transport/CACertStore.h"
#include "transport/SSHClientKey.h"
#include "transport/SSH_Network.h"
#include "transport/Url_w_SSH_Auth.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using service::ConnectionOverServerService;
using service::ProxySettings;
using service::testing::ChangeCounter;
using service::testing::RecordingKeepAlive;
using service::testing::waitOnMain;
using sl::testing::RawSocket;

// A SOCKS5 CONNECT (RFC 1928, with the RFC 1929 login when the port names
// one) to 127.0.0.1:`port` through the SOCKS5 port; the socket carries the
// connection's bytes afterwards, or is invalid.
RawSocket socks5Connect(const sl::Url& socks5, unsigned short port)
{
  RawSocket socket = RawSocket::connectTo(static_cast<unsigned short>(socks5.getPortAsInt()));
  if (!socket.valid()) return socket;
  const bool login = !socks5.getLogin().empty();
  socket.writeAll(std::string("\x05\x01", 2) + (login ? '\x02' : '\x00'));
  if (socket.readExactly(2) != std::string("\x05", 1) + (login ? '\x02' : '\x00')) return RawSocket();
  if (login) {
    const std::string& user = socks5.getLogin();
    const std::string& pass = socks5.getPassphrase();
    socket.writeAll(std::string("\x01", 1) + static_cast<char>(user.size()) + user + static_cast<char>(pass.size()) +
                    pass);
    if (socket.readExactly(2) != std::string("\x01\x00", 2)) return RawSocket();
  }
  const std::string request = std::string("\x05\x01\x00\x01\x7f\x00\x00\x01", 8) + static_cast<char>(port >> 8) +
                              static_cast<char>(port & 0xff);
  socket.writeAll(request);
  const std::string reply = socket.readExactly(10);
  if (reply.size() != 10 || reply[1] != 0) return RawSocket();
  return socket;
}

class ServerConnectionEndToEnd : public service::testing::ServerConnectionTest {
protected:
  void SetUp() override
  {
    setUpServer("service_layer.netns.ServerConnection.*");
    if (IsSkipped() || HasFatalFailure()) return;
    RecordingKeepAlive::gPeriods.clear();

    mRegistry = std::make_unique<service::ServiceRepository>();
    mRegistry->registerType<ConnectionOverServerService>();
    mRegistry->registerType<RecordingKeepAlive>();
    const SmartPtr<service::Service> made = mRegistry->instance(service::NetworkConnectionService::cServiceName);
    mService = SmartPtr<ConnectionOverServerService>(static_cast<ConnectionOverServerService*>(made.get()));
    mService->changeSignal().connect(&mChanges, &ChangeCounter::onChange, hx::threading::currentThreadInfo());
    ASSERT_TRUE(waitOnMain([this] { return mService->state() != ConnectionOverServerService::INITIALIZING; }));
    ASSERT_EQ(mService->state(), ConnectionOverServerService::CLOSED);
  }
  void TearDown() override
  {
    mService.reset();
    mRegistry.reset();
    mGateway.reset();
    tearDownServer();
    sl::CACertStore::onShutdown(LAYER_RELEASE_BEGINS);
    sl::CACertStore::setServiceRootCAFile("");
    if (mServer) SshTest::TearDown();
  }

  // The service as the HTTPS and HTTP gateway on 443 and 80, its tunnel
  // destination mapped to the sshd; a closed port stands for the refused
  // direct ssh.
  void startGateway()
  {
    mPki = nsvc::test::makeTestPki(norvale::testing::testFolder(), "service", "localhost");
    sl::CACertStore::setServiceRootCAFile(mPki.caFile);
    mGateway = std::make_unique<nsvc::test::ServiceProcess>(
        NORVALE_SERVICE_EXE,
        std::vector<std::string>{"--cert", mPki.certificateFile, "--key", mPki.privateKeyFile, "--map-destination",
                                 std::string(sl::SSH_Network::cTunnelDestination) +
                                     "=127.0.0.1:" + std::to_string(mServer->port()),
                                 "--https-port", "443", "--http-port", "80"});
    ASSERT_TRUE(mGateway->started());
    ASSERT_EQ(mGateway->port("https"), 443);
  }

  sl::Url_w_SSH_Auth serverAt(unsigned port) const { return service::testing::sshServerAt(*mServer, port); }

  // Connects and waits for the answer.
  void connect(unsigned port, const ProxySettings& proxy = ProxySettings())
  {
    mConnected = 0;
    mFailed.clear();
    mService->connect(
        serverAt(port), proxy, ProxySettings(), [this] { ++mConnected; },
        [this](hx::ErrorID e) { mFailed.push_back(e); });
    EXPECT_TRUE(waitOnMain([this] { return mConnected + mFailed.size() > 0; }));
  }

  // Bytes written through a SOCKS5 CONNECT come back from the echo server.
  void expectSocks5ReachesAnEchoServer()
  {
    nsvc::test::TestDestination echo{nsvc::test::TestDestination::echo};
    const sl::Url socks5 = mService->localSocks5_IP();
    EXPECT_EQ(socks5.getServer(), "127.0.0.1");
    RawSocket socket = socks5Connect(socks5, echo.port());
    ASSERT_TRUE(socket.valid()) << socks5.toString();
    socket.writeAll("through the server\n");
    EXPECT_EQ(socket.readExactly(19), "through the server\n");
  }

  void disconnectAndExpectClosedByUser()
  {
    const sl::Url socks5 = mService->localSocks5_IP();
    const int before = mChanges.count;
    mService->disconnect();
    ASSERT_TRUE(waitOnMain([this] { return mService->isClosed(); }));
    EXPECT_EQ(mService->lastError(), hx::sl_DisconnectByUser);
    EXPECT_TRUE(waitOnMain([&] { return mChanges.count > before; }));
    EXPECT_TRUE(mService->localSocks5_IP().equals(socks5));
  }

  hx::time::LayerTimer mTimer{16};
  std::unique_ptr<service::ServiceRepository> mRegistry;
  SmartPtr<ConnectionOverServerService> mService;
  ChangeCounter mChanges;
  nsvc::test::TestPki mPki;
  std::unique_ptr<nsvc::test::ServiceProcess> mGateway;
  int mConnected = 0;
  std::vector<hx::ErrorID> mFailed;
};

TEST_F(ServerConnectionEndToEnd, DirectSshConnectsOnceTheSocks5PortStandsAndDisconnectsByUser)
{
  connect(static_cast<unsigned>(mServer->port()));
  ASSERT_EQ(mConnected, 1) << ::testing::PrintToString(mFailed);
  EXPECT_TRUE(mService->isConnected());
  EXPECT_GT(mService->localSocks5_IP().getPortAsInt(), 0);
  EXPECT_TRUE(waitOnMain([] { return !RecordingKeepAlive::gPeriods.empty(); }));
  EXPECT_EQ(RecordingKeepAlive::gPeriods, std::vector<unsigned int>{sl::SSH_Network::cDirectKeepAliveMs});
  expectSocks5ReachesAnEchoServer();
  disconnectAndExpectClosedByUser();
}

TEST_F(ServerConnectionEndToEnd, WithDirectSshRefusedTheHttpsTunnelCarriesTheConnection)
{
  startGateway();
  const unsigned closed = RawSocket::listenOn().port();
  connect(closed);
  ASSERT_EQ(mConnected, 1) << ::testing::PrintToString(mFailed);
  EXPECT_TRUE(waitOnMain([] {
    return std::find(RecordingKeepAlive::gPeriods.begin(), RecordingKeepAlive::gPeriods.end(),
                     sl::SSH_Network::cTunnelKeepAliveMs) != RecordingKeepAlive::gPeriods.end();
  }));
  EXPECT_EQ(RecordingKeepAlive::gPeriods.back(), sl::SSH_Network::cTunnelKeepAliveMs);
  expectSocks5ReachesAnEchoServer();
  disconnectAndExpectClosedByUser();
}

// The proxy and its login come from the settings of the connect; no log
// line shows the password, clear or scrambled.
TEST_F(ServerConnectionEndToEnd, ThroughTinyproxyTheLoginOfTheSettingsDecides)
{
  if (!tunneltest::TinyProxy::available()) GTEST_SKIP() << tunneltest::TinyProxy::cProgram << " is not installed";
  startGateway();
  tunneltest::TinyProxy tinyproxy(tunneltest::cProxyUser, tunneltest::cProxyPassword);
  const unsigned closed = RawSocket::listenOn().port();
  norvale::testing::LogCapture log;
  const auto settings = [&](const std::string& password) {
    ProxySettings proxy;
    proxy.mAddr = {"127.0.0.1", static_cast<std::uint16_t>(tinyproxy.port())};
    proxy.mLogin = {tunneltest::cProxyUser, "", password};
    proxy.mAutodetect = false;
    return proxy;
  };
  connect(closed, settings("wrong-pw-4417"));
  EXPECT_EQ(mFailed, std::vector<hx::ErrorID>{hx::sl_WrongProxyCredentials}) << tinyproxy.logText();
  EXPECT_TRUE(mService->isClosed());

  mService->clearRoutingCache();
  connect(closed, settings(tunneltest::cProxyPassword));
  ASSERT_EQ(mConnected, 1) << ::testing::PrintToString(mFailed) << tinyproxy.logText();
  expectSocks5ReachesAnEchoServer();
  disconnectAndExpectClosedByUser();
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.text.find("wrong-pw-4417"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(tunneltest::cProxyPassword), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(hx::cEncryptMarker), std::string::npos) << line.text;
  }
}

}  // namespace
