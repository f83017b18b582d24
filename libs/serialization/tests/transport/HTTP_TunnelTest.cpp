// The HTTP tunnel with the real tunnel client in-process, through the local
// service's gateway over HTTP and HTTPS (its test authority in the bundle's
// service slot), with Debian's tinyproxy and the scripted proxy in front.
// The entry port 16000 is fixed, so these cases run only in network
// namespaces of their own, one per case (the ctest entries
// serialization.netns.HttpTunnel.*): a port the tunnel closed first stays
// taken for a while (no address reuse), so later starts of a case take the
// port they are given.
#include "transport/HTTP_Tunnel.h"

#include "HelperProcesses.h"
#include "LogCapture.h"
#include "SshdFixture.h"
#include "TestFolders.h"
#include "TimeTestSupport.h"
#include "support/ChildProcess.h"
#include "support/EventRecord.h"
#include "support/ServiceProcess.h"
#include "support/TestDestination.h"
#include "support/TestPki.h"
#include "support/TransportTesting.h"
#include "time/LayerTimer.h"
#include "transport/CACertStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using sl::HTTP_Tunnel;
using sl::testing::RawSocket;
using sl::testing::waitFor;
using Words = std::vector<std::string>;

sl::ProxyProperty direct()
{
  sl::ProxyProperty p;
  p.mBehaviour = sl::NO_PROXY;
  return p;
}

sl::ProxyProperty basicProxy(int port, const std::string& user, const std::string& password)
{
  sl::ProxyProperty p;
  p.mAddress.mData = {"127.0.0.1", std::to_string(port)};
  p.mLogin.mData = sl::ProxyLogin(user, "", password);
  p.mBehaviour = sl::HAS_PROXY;
  p.mAuthType = sl::AUTH_BASIC;
  return p;
}

// A port nobody listens on.
unsigned short closedPort()
{
  return RawSocket::listenOn().port();
}

// Whether bytes written to the entry come back from the echo destination.
bool echoes(unsigned port)
{
  RawSocket socket = RawSocket::connectTo(static_cast<unsigned short>(port));
  if (!socket.valid()) return false;
  socket.writeAll("ping\n");
  return socket.readExactly(5) == "ping\n";
}

class HTTP_TunnelNetns : public ::testing::Test, protected sl::testing::EventRecord {
protected:
  void SetUp() override
  {
    if (!norvale::testing::inOwnNetworkNamespace())
      GTEST_SKIP() << "takes the fixed entry port: runs in the ctest entries serialization.netns.HttpTunnel.*";
    mPki = nsvc::test::makeTestPki(norvale::testing::testFolder());
    sl::CACertStore::setServiceRootCAFile(mPki.caFile);
    mService = std::make_unique<nsvc::test::ServiceProcess>(
        NORVALE_SERVICE_EXE, Words{"--cert", mPki.certificateFile, "--key", mPki.privateKeyFile});
    ASSERT_TRUE(mService->started());
    ASSERT_TRUE(mOwner.run([this] {
      mTunnel = std::make_unique<HTTP_Tunnel>();
      mTunnel->init();
    }));
  }
  void TearDown() override
  {
    if (mTunnel) {
      onOwner([this](HTTP_Tunnel& t) { t.exit([this] { record("done"); }); });
      EXPECT_TRUE(awaitEvent("done")) << describe();
      EXPECT_TRUE(mOwner.run([this] { mTunnel.reset(); }));
    }
    HTTP_Tunnel::setStartWaitMs(0);
    // The next case writes the bundle with its own authority.
    sl::CACertStore::onShutdown(LAYER_RELEASE_BEGINS);
    sl::CACertStore::setServiceRootCAFile("");
  }

  template <class F>
  void onOwner(F fn)
  {
    ASSERT_TRUE(mOwner.run([this, fn] { fn(*mTunnel); }));
  }

  sl::Url gateway(bool secure) const
  {
    const char* listener = secure ? "https" : "http";
    return sl::Url(std::string(listener) + "://127.0.0.1:" + std::to_string(mService->port(listener)));
  }
  static sl::Url at(unsigned port) { return sl::Url::createFromServerAndPort("127.0.0.1", port); }

  HTTP_Tunnel::StartedCallback startedAs(const std::string& tag)
  {
    return [this, tag](const sl::Url& url) { record("started " + tag, hx::NoError, url); };
  }
  HTTP_Tunnel::ResultCallback resultAs(const std::string& tag)
  {
    return [this, tag](hx::ErrorID e) { record("result " + tag, e); };
  }
  void start(const std::string& tag, const sl::Url& gatewayUrl, const sl::Url& destinationUrl,
             const sl::ProxyProperty& proxy = direct())
  {
    onOwner([=, this](HTTP_Tunnel& t) {
      t.start(gatewayUrl, destinationUrl, proxy, startedAs(tag), resultAs(tag));
    });
  }
  // Starts towards the echo destination and waits until it listens; the
  // entry port, 0 when it did not.
  unsigned startAndWait(const std::string& tag, bool secure = false, const sl::ProxyProperty& proxy = direct())
  {
    start(tag, gateway(secure), at(mEcho.port()), proxy);
    if (!waitFor([&] { return count("started " + tag) > 0 || count("result " + tag) > 0; })) return 0;
    return static_cast<unsigned>(first("started " + tag).url.getPortAsInt());
  }

  int state()
  {
    int s = -1;
    onOwner([&s](HTTP_Tunnel& t) { s = t.state(); });
    return s;
  }
  hx::ErrorID lastError()
  {
    hx::ErrorID e = hx::NoError;
    onOwner([&e](HTTP_Tunnel& t) { e = t.lastError(); });
    return e;
  }

  norvale::testing::LogCapture mLog;
  hx::time::LayerTimer mTimer{16};
  sl::testing::QueueThread mOwner{"http tunnel owner"};
  nsvc::test::TestPki mPki;
  std::unique_ptr<nsvc::test::ServiceProcess> mService;
  nsvc::test::TestDestination mEcho{nsvc::test::TestDestination::echo};
  std::unique_ptr<HTTP_Tunnel> mTunnel;
};

TEST_F(HTTP_TunnelNetns, CarriesDataThroughTheGatewayOverHttpAndHttps)
{
  for (const bool secure : {false, true}) {
    const std::string tag = secure ? "https" : "http";
    SCOPED_TRACE(tag);
    EXPECT_EQ(startAndWait(tag, secure), 16000u) << describe();
    EXPECT_EQ(first("started " + tag).url.toStringAsIP(), "127.0.0.1:16000");
    EXPECT_EQ(state(), 2);
    EXPECT_TRUE(echoes(16000));
    onOwner([](HTTP_Tunnel& t) { t.stop(hx::sl_DisconnectByUser); });
    ASSERT_TRUE(awaitEvent("result " + tag)) << describe();
    EXPECT_EQ(first("result " + tag).error, hx::sl_DisconnectByUser);
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(lastError(), hx::sl_DisconnectByUser);
  }
}

TEST_F(HTTP_TunnelNetns, ABusyEntryPortMovesTheTunnelUpSilently)
{
  const RawSocket busy = RawSocket::listenOn(16000);
  ASSERT_TRUE(busy.valid());
  EXPECT_EQ(startAndWait("a"), 16001u) << describe();
  EXPECT_EQ(count("result a"), 0u);
  EXPECT_TRUE(echoes(16001));
  onOwner([](HTTP_Tunnel& t) { t.stop(hx::sl_DisconnectByUser); });
  ASSERT_TRUE(awaitEvent("result a"));
  EXPECT_EQ(count("result a"), 1u);
}

TEST_F(HTTP_TunnelNetns, RestartsEndAtTheLastPortWithAddrInUse)
{
  const RawSocket below = RawSocket::listenOn(65534);
  const RawSocket last = RawSocket::listenOn(65535);
  ASSERT_TRUE(below.valid() && last.valid());
  SmartPtr<HTTP_Tunnel::TunnelProperties> properties(
      new HTTP_Tunnel::TunnelProperties(gateway(false), at(mEcho.port()), direct()));
  properties->mEntry.setPort(65534);
  onOwner([&](HTTP_Tunnel& t) { t.start(properties, startedAs("a"), resultAs("a")); });
  ASSERT_TRUE(awaitEvent("result a"));
  EXPECT_EQ(first("result a").error, hx::sl_AddrInUse);
  EXPECT_EQ(count("started a"), 0u);
  EXPECT_EQ(properties->mEntry.getPortAsInt(), 65535);
  onOwner([](HTTP_Tunnel&) {});
  EXPECT_EQ(count("result a"), 1u);
}

TEST_F(HTTP_TunnelNetns, AStopTakesEffectHalfASecondAfterListeningAndKeepsItsReason)
{
  hx::time::testing::FakeWallClock clock;
  // Asked for while starting: the stop waits until the tunnel listens.
  onOwner([this](HTTP_Tunnel& t) {
    t.start(gateway(false), at(mEcho.port()), direct(), startedAs("a"), resultAs("a"));
    t.stop(hx::sl_ConnectionClosed);
  });
  EXPECT_EQ(count("started a"), 1u);
  clock.advance(499'000);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(count("result a"), 0u);
  EXPECT_EQ(state(), 2);
  EXPECT_TRUE(echoes(16000));
  // A second stop while the first is pending changes nothing.
  onOwner([](HTTP_Tunnel& t) { t.stop(hx::sl_DisconnectByUser); });
  clock.advance(2'000);
  ASSERT_TRUE(awaitEvent("result a")) << describe();
  EXPECT_EQ(first("result a").error, hx::sl_HTTP_TunnelConnectError);
  onOwner([](HTTP_Tunnel&) {});
  EXPECT_EQ(count("result a"), 1u);
}

TEST_F(HTTP_TunnelNetns, AStartWhileRunningWaitsThenRefusesAndLeavesTheTunnelAlone)
{
  HTTP_Tunnel::setStartWaitMs(300);
  ASSERT_EQ(startAndWait("a"), 16000u) << describe();
  start("b", gateway(false), at(mEcho.port()));
  ASSERT_TRUE(awaitEvent("result b"));
  EXPECT_EQ(first("result b").error, hx::sl_WrongState);
  EXPECT_EQ(count("started b"), 0u);
  EXPECT_EQ(state(), 2);
  EXPECT_TRUE(echoes(16000));
  onOwner([](HTTP_Tunnel& t) { t.stop(hx::sl_DisconnectByUser); });
  ASSERT_TRUE(awaitEvent("result a"));
  // The refusal is the refused start's own: the running tunnel ends with
  // its own reason.
  EXPECT_EQ(first("result a").error, hx::sl_DisconnectByUser);
}

TEST_F(HTTP_TunnelNetns, AStartWhileAStopIsPendingWaitsForTheEndAndTakesTheEntryPortAgain)
{
  ASSERT_EQ(startAndWait("a"), 16000u) << describe();
  onOwner([this](HTTP_Tunnel& t) {
    t.stop(hx::sl_DisconnectByUser);
    t.start(gateway(true), at(mEcho.port()), direct(), startedAs("b"), resultAs("b"));
  });
  ASSERT_TRUE(awaitEvent("started b")) << describe();
  const std::vector<Event> seen = events();
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[1].what, "result a");
  EXPECT_EQ(seen[1].error, hx::sl_DisconnectByUser);
  EXPECT_EQ(seen[2].what, "started b");
  EXPECT_EQ(seen[2].url.getPortAsInt(), 16000);
  EXPECT_TRUE(echoes(16000));
}

TEST_F(HTTP_TunnelNetns, ExitReportsTheRunsEndBeforeDone)
{
  ASSERT_EQ(startAndWait("a", true), 16000u) << describe();
  onOwner([this](HTTP_Tunnel& t) { t.exit([this] { record("done"); }); });
  ASSERT_TRUE(awaitEvent("done")) << describe();
  const std::vector<Event> seen = events();
  ASSERT_EQ(seen.size(), 3u) << describe();
  EXPECT_EQ(seen[1].what, "result a");
  EXPECT_EQ(seen[1].error, hx::sl_DisconnectByUser);
  EXPECT_EQ(state(), 0);
  EXPECT_FALSE(RawSocket::connectTo(16000).valid());
  EXPECT_TRUE(mOwner.run([this] { mTunnel.reset(); }));
}

TEST_F(HTTP_TunnelNetns, ExitWithoutATunnelOnlyHandsBack)
{
  onOwner([this](HTTP_Tunnel& t) { t.exit([this] { record("done"); }); });
  ASSERT_TRUE(awaitEvent("done"));
  EXPECT_EQ(events().size(), 1u) << describe();
  EXPECT_TRUE(mOwner.run([this] { mTunnel.reset(); }));
}

TEST_F(HTTP_TunnelNetns, DestroyedWithoutExitTheTunnelEndsSilently)
{
  ASSERT_EQ(startAndWait("a"), 16000u) << describe();
  EXPECT_TRUE(mOwner.run([this] { mTunnel.reset(); }));
  // The ended client goes with the report queued for the owner, dropped.
  EXPECT_TRUE(mOwner.run([] {}));
  EXPECT_FALSE(RawSocket::connectTo(16000).valid());
  EXPECT_EQ(count("result a"), 0u) << describe();
}

TEST_F(HTTP_TunnelNetns, UnreachablePeersEndTheTunnelWithTheirCodes)
{
  struct Case {
    const char* name;
    bool gatewayUp;
    hx::ErrorID expected;
  };
  for (const Case& c : {Case{"gateway", false, hx::sl_HTTP_TunnelConnectError},
                        Case{"destination", true, hx::sl_ServerNotFound}}) {
    SCOPED_TRACE(c.name);
    const sl::Url gatewayUrl = c.gatewayUp ? gateway(false) : sl::Url("http://127.0.0.1:" + std::to_string(closedPort()));
    start(c.name, gatewayUrl, at(c.gatewayUp ? closedPort() : mEcho.port()));
    ASSERT_TRUE(awaitEvent(std::string("started ") + c.name)) << describe();
    // The tunnel reaches out only for a connection.
    const int entry = first(std::string("started ") + c.name).url.getPortAsInt();
    const RawSocket client = RawSocket::connectTo(static_cast<unsigned short>(entry));
    ASSERT_TRUE(awaitEvent(std::string("result ") + c.name)) << describe();
    EXPECT_EQ(first(std::string("result ") + c.name).error, c.expected);
  }
}

TEST_F(HTTP_TunnelNetns, TinyproxyLetsTheRightLoginThroughAndRefusesOthers)
{
  if (!tunneltest::TinyProxy::available()) GTEST_SKIP() << tunneltest::TinyProxy::cProgram << " is not installed";
  tunneltest::TinyProxy tinyproxy(tunneltest::cProxyUser, tunneltest::cProxyPassword);
  for (const tunneltest::ProxyLogin& c : tunneltest::cProxyLogins) {
    for (const bool secure : {false, true}) {
      const std::string tag = std::string(c.name) + (secure ? " https" : " http");
      SCOPED_TRACE(tag);
      const unsigned entry = startAndWait(tag, secure, basicProxy(tinyproxy.port(), c.user, c.password));
      ASSERT_GE(entry, 16000u) << describe();
      if (c.through) {
        EXPECT_TRUE(echoes(entry)) << tinyproxy.logText();
        onOwner([](HTTP_Tunnel& t) { t.stop(hx::sl_DisconnectByUser); });
        ASSERT_TRUE(awaitEvent("result " + tag));
        EXPECT_EQ(first("result " + tag).error, hx::sl_DisconnectByUser);
      } else {
        const RawSocket client = RawSocket::connectTo(static_cast<unsigned short>(entry));
        ASSERT_TRUE(awaitEvent("result " + tag)) << describe();
        EXPECT_EQ(first("result " + tag).error, hx::sl_WrongProxyCredentials) << tinyproxy.logText();
      }
    }
  }
}

TEST_F(HTTP_TunnelNetns, APasswordWithUrlSeparatorsReachesTheProxyIntact)
{
  // Debian's tinyproxy takes no "@", ":" or "%" in a password; the scripted
  // proxy checks the Basic login byte for byte.
  const std::string password = "p@ss:w%rd";
  const std::string passwordFile = norvale::testing::testFolder() + "/proxy-password";
  std::ofstream(passwordFile) << password;
  nsvc::test::ChildProcess proxyProcess(
      {NORVALE_SCRIPTED_PROXY_EXE, "--basic-user", "norvale", "--basic-password-file", passwordFile});
  std::vector<std::string> groups;
  ASSERT_TRUE(proxyProcess.waitForLine(nsvc::test::ChildProcess::Output, std::regex("^proxy 127\\.0\\.0\\.1:([0-9]+)$"),
                                       &groups));
  const int port = std::stoi(groups[1]);
  for (const bool secure : {false, true}) {
    const std::string tag = secure ? "https" : "http";
    SCOPED_TRACE(tag);
    const unsigned entry = startAndWait(tag, secure, basicProxy(port, "norvale", password));
    ASSERT_GE(entry, 16000u) << describe();
    EXPECT_TRUE(echoes(entry)) << proxyProcess.text(nsvc::test::ChildProcess::Output);
    onOwner([](HTTP_Tunnel& t) { t.stop(hx::sl_DisconnectByUser); });
    ASSERT_TRUE(awaitEvent("result " + tag));
  }
  for (const auto& line : mLog.lines()) {
    EXPECT_EQ(line.text.find(password), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("p%40ss"), std::string::npos) << line.text;
  }
}

}  // namespace
