// The server connection against an SSH network of the test's own: how each
// connect is answered in each state, the addresses it derives, the proxy
// settings it writes into its connection settings manager, its change
// notifications, the keep-alive period it hands on and its teardown. The
// service runs on the main thread of an application object, whose Qt event
// loop the waits keep going.
#include "network/ConnectionOverServerService.h"

#include "CooperativeSleep.h"
#include "Encrypt.h"
#include "LogCapture.h"
#include "lifetime/Serialization.h"
#include "network/support/FakeSshNetwork.h"
#include "network/support/ServerConnectionDoubles.h"
#include "private/TiremCoreApplication.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"
#include "transport/detection/ConnectionSettingsManager.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using service::ConnectionOverServerService;
using service::ProxySettings;
using service::testing::ChangeCounter;
using service::testing::RecordingKeepAlive;
using service::testing::FakeSshNetwork;

using TestConnection = service::testing::OnFakeSshNetwork<ConnectionOverServerService>;

// What one connect was answered with.
struct ConnectAnswers {
  int connected = 0;
  std::vector<hx::ErrorID> failed;
  int total() const { return connected + static_cast<int>(failed.size()); }
};

sl::Url_w_SSH_Auth serverWithKeysAt(const std::string& text)
{
  return sl::Url_w_SSH_Auth(sl::Url(text), "fingerprint", "host key line", "private key text");
}

sl::Url_w_SSH_Auth serverWith(const std::string& host, const std::string& port)
{
  sl::Url url;
  url.setServer(host);
  url.setPortText(port);
  return sl::Url_w_SSH_Auth(url, "", "", "");
}

ProxySettings proxyOf(const std::string& host, std::uint16_t port, bool autodetect, bool rugwise = false)
{
  ProxySettings p;
  p.mAddr = {host, port};
  p.mLogin = {"proxyuser", "", "proxy-pw-7781"};
  p.mBehaviour.mRugwise = rugwise;
  p.mAutodetect = autodetect;
  return p;
}

class ServerConnection : public ::testing::Test {
public:
  void SetUp() override
  {
    RecordingKeepAlive::gPeriods.clear();
    TestConnection::gExitCompletes = true;
    // A service left initialising would hold each teardown for the full wait.
    ConnectionOverServerService::teardownWaits(300, 3000);
    mApp = std::make_unique<hx::TiremCoreApplication>("service_layer_tests");
    ASSERT_EQ(sl::InitializeSerialization(), hx::NoError);
    makeRegistry();
  }
  void TearDown() override
  {
    mService.reset();
    mRegistry.reset();
    ConnectionOverServerService::teardownWaits(ConnectionOverServerService::cInitWaitMs,
                                              ConnectionOverServerService::cExitWaitMs);
    sl::ReleaseSerialization();
    mApp.reset();
  }

  void makeRegistry()
  {
    mRegistry = std::make_unique<service::ServiceRepository>();
    mRegistry->registerType<TestConnection>();
    mRegistry->registerType<RecordingKeepAlive>();
    const SmartPtr<service::Service> made = mRegistry->instance(service::NetworkConnectionService::cServiceName);
    mService = SmartPtr<TestConnection>(static_cast<TestConnection*>(made.get()));
    mService->changeSignal().connect(&mChanges, &ChangeCounter::onChange, hx::threading::currentThreadInfo());
  }

  FakeSshNetwork& net() { return *static_cast<FakeSshNetwork*>(mService->getSSH_Network()); }
  sl::ConnectionSettingsManager& manager() { return *mService->getSettingsManager(); }

  // A few rounds of the main thread's events and queued calls.
  static void pump()
  {
    for (int i = 0; i < 20; ++i) performSleepEx(1);
  }
  void initialised(hx::ErrorID error = hx::NoError)
  {
    net().finishInit(error);
    pump();
  }

  void connect(ConnectAnswers& answers, const sl::Url_w_SSH_Auth& server = serverWithKeysAt("http://srv.example:2222"),
               const ProxySettings& proxy = ProxySettings(), const ProxySettings& secondary = ProxySettings())
  {
    mService->connect(
        server, proxy, secondary, [&answers] { ++answers.connected; },
        [&answers](hx::ErrorID e) { answers.failed.push_back(e); });
  }
  // Connected through the fake: ssh, then the SOCKS5 port.
  void bringUp(const sl::Url& socks5 = sl::Url("socks5://user:pass@127.0.0.1:1080"))
  {
    net().sshUp();
    pump();
    ASSERT_GE(net().mSocks5Requests, 1);
    net().socks5Up(socks5);
    pump();
  }
  void connectAndBringUp()
  {
    initialised();
    ConnectAnswers answers;
    connect(answers);
    bringUp();
    ASSERT_EQ(answers.connected, 1);
    ASSERT_TRUE(mService->isConnected());
  }

  std::unique_ptr<hx::TiremCoreApplication> mApp;
  std::unique_ptr<service::ServiceRepository> mRegistry;
  SmartPtr<TestConnection> mService;
  ChangeCounter mChanges;
};

// Connects answered at once (posted, never inside the call) without any
// attempt of the network.
TEST_F(ServerConnection, ConnectsThatCannotStartAreAnsweredLaterAndChangeNothing)
{
  struct Case {
    const char* name;
    std::function<void(ServerConnection&)> arrange;
    sl::Url_w_SSH_Auth server;
    int connected;
    hx::ErrorID failed;
    ConnectionOverServerService::STATE state;
  };
  const Case cases[] = {
      {"empty host", [](ServerConnection& t) { t.initialised(); }, serverWith("", "22"), 0,
       hx::sl_InvalidServerAddress, ConnectionOverServerService::CLOSED},
      {"port 0", [](ServerConnection& t) { t.initialised(); }, serverWith("srv", "0"), 0,
       hx::sl_InvalidServerAddress, ConnectionOverServerService::CLOSED},
      {"negative port", [](ServerConnection& t) { t.initialised(); }, serverWith("srv", "-22"), 0,
       hx::sl_InvalidServerAddress, ConnectionOverServerService::CLOSED},
      {"no port", [](ServerConnection& t) { t.initialised(); }, serverWith("srv", ""), 0,
       hx::sl_InvalidServerAddress, ConnectionOverServerService::CLOSED},
      {"initialisation failed", [](ServerConnection& t) { t.initialised(hx::hx_AccessDenied); },
       serverWithKeysAt("https://srv:22"), 0, hx::hx_AccessDenied, ConnectionOverServerService::UNINITIALIZED},
      {"connected, even to another server", [](ServerConnection& t) { t.connectAndBringUp(); },
       serverWithKeysAt("https://other.example:2022"), 1, hx::NoError, ConnectionOverServerService::CONNECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mService.reset();
    mRegistry.reset();
    makeRegistry();
    c.arrange(*this);
    const int attempts = net().mAttempts;
    const hx::ErrorID before = mService->lastError();
    ConnectAnswers answers;
    connect(answers, c.server);
    EXPECT_EQ(answers.total(), 0) << "answered inside the call";
    pump();
    EXPECT_EQ(answers.connected, c.connected);
    if (c.failed == hx::NoError)
      EXPECT_TRUE(answers.failed.empty());
    else
      EXPECT_EQ(answers.failed, std::vector<hx::ErrorID>{c.failed});
    EXPECT_EQ(net().mAttempts, attempts);
    EXPECT_EQ(mService->state(), c.state);
    EXPECT_EQ(mService->lastError(), before);
    EXPECT_FALSE(mService->hasPendingConnect());
  }
}

TEST_F(ServerConnection, AServiceNeverCreatedAnswersNotInitialized)
{
  const SmartPtr<TestConnection> lone(new TestConnection);
  ConnectAnswers answers;
  lone->connect(
      serverWithKeysAt("https://srv:22"), ProxySettings(), ProxySettings(), [&answers] { ++answers.connected; },
      [&answers](hx::ErrorID e) { answers.failed.push_back(e); });
  std::vector<hx::ErrorID> forwarding;
  lone->addLocalPortForwarding(
      sl::Url("127.0.0.1", 5900), {}, [&forwarding](hx::ErrorID e) { forwarding.push_back(e); });
  pump();
  EXPECT_EQ(answers.failed, std::vector<hx::ErrorID>{hx::hx_NotInitialized});
  EXPECT_EQ(forwarding, std::vector<hx::ErrorID>{hx::hx_NotInitialized});
  EXPECT_EQ(lone->state(), ConnectionOverServerService::UNINITIALIZED);
}

TEST_F(ServerConnection, ASecondConnectWhileOneWaitsIsRefusedAndTheFirstStillAnswered)
{
  initialised();
  ConnectAnswers first;
  ConnectAnswers second;
  connect(first);
  EXPECT_TRUE(mService->isConnecting());
  connect(second, serverWithKeysAt("https://other:22"));
  pump();
  EXPECT_EQ(second.failed, std::vector<hx::ErrorID>{hx::sl_WrongState});
  EXPECT_EQ(first.total(), 0);
  bringUp();
  EXPECT_EQ(first.connected, 1);
  EXPECT_TRUE(first.failed.empty());
  EXPECT_EQ(second.total(), 1);
  EXPECT_EQ(net().mAttempts, 1);
}

TEST_F(ServerConnection, DuringInitialisationTheConnectWaitsForItsOutcome)
{
  ConnectAnswers answers;
  connect(answers);
  pump();
  EXPECT_EQ(net().mAttempts, 0);
  EXPECT_EQ(answers.total(), 0);
  initialised();
  EXPECT_EQ(net().mAttempts, 1);
  bringUp();
  EXPECT_EQ(answers.connected, 1);
  EXPECT_TRUE(mService->isConnected());
}

TEST_F(ServerConnection, DuringInitialisationTheConnectGetsTheInitialisationErrorAndSoDoLaterOnes)
{
  ConnectAnswers answers;
  connect(answers);
  initialised(hx::hx_AccessDenied);
  EXPECT_EQ(answers.failed, std::vector<hx::ErrorID>{hx::hx_AccessDenied});
  EXPECT_EQ(mService->state(), ConnectionOverServerService::UNINITIALIZED);
  ConnectAnswers later;
  connect(later);
  pump();
  EXPECT_EQ(later.failed, std::vector<hx::ErrorID>{hx::hx_AccessDenied});
  EXPECT_EQ(net().mAttempts, 0);
}

TEST_F(ServerConnection, ConnectedOnlyOnceTheSocks5PortStandsAndItsAddressOutlivesTheConnection)
{
  initialised();
  ConnectAnswers answers;
  connect(answers);
  net().sshUp();
  pump();
  EXPECT_FALSE(mService->isConnected());
  EXPECT_EQ(answers.total(), 0);
  const sl::Url socks5("socks5://user:pass@127.0.0.1:1080");
  net().socks5Up(socks5);
  EXPECT_FALSE(mService->isConnected()) << "the port's report is delivered later";
  pump();
  EXPECT_TRUE(mService->isConnected());
  EXPECT_EQ(answers.connected, 1);
  EXPECT_TRUE(mService->localSocks5_IP().equals(socks5));

  mService->disconnect();
  EXPECT_EQ(net().mDisconnects, 1);
  net().end(hx::sl_DisconnectByUser);
  pump();
  EXPECT_TRUE(mService->isClosed());
  EXPECT_EQ(mService->lastError(), hx::sl_DisconnectByUser);
  EXPECT_TRUE(mService->localSocks5_IP().equals(socks5));
  EXPECT_EQ(answers.total(), 1);
}

TEST_F(ServerConnection, AFailingSocks5PortDisconnectsTheNetworkAndKeepsItsError)
{
  initialised();
  ConnectAnswers answers;
  connect(answers);
  net().sshUp();
  pump();
  net().socks5Fails(hx::sl_ConnectionRefused);
  pump();
  EXPECT_EQ(answers.failed, std::vector<hx::ErrorID>{hx::sl_ConnectionRefused});
  EXPECT_EQ(net().mDisconnects, 1);
  EXPECT_EQ(mService->state(), ConnectionOverServerService::CLOSED);

  // The next connect waits until the network is down, then starts.
  ConnectAnswers next;
  connect(next);
  pump();
  EXPECT_EQ(net().mAttempts, 1);
  EXPECT_EQ(net().mRefused, 0);
  net().end(hx::sl_DisconnectByUser);
  pump();
  EXPECT_EQ(net().mAttempts, 2);
  EXPECT_EQ(next.total(), 0);
  bringUp();
  EXPECT_EQ(next.connected, 1);
}

TEST_F(ServerConnection, TheEndReportAfterTheSocks5DisconnectDoesNotReplaceItsError)
{
  initialised();
  ConnectAnswers answers;
  connect(answers);
  net().sshUp();
  pump();
  net().socks5Fails(hx::sl_ConnectionRefused);
  pump();
  net().end(hx::sl_DisconnectByUser);
  pump();
  EXPECT_EQ(mService->lastError(), hx::sl_ConnectionRefused);
  EXPECT_EQ(answers.total(), 1);
  ConnectAnswers next;
  connect(next);
  EXPECT_EQ(net().mAttempts, 2);
  net().sshUp();
  pump();
  net().end(hx::sl_TimeOut);
  pump();
  EXPECT_EQ(next.failed, std::vector<hx::ErrorID>{hx::sl_TimeOut});
  EXPECT_EQ(mService->lastError(), hx::sl_TimeOut);
}

TEST_F(ServerConnection, TheNetworkGetsAddressesDerivedFromTheServersHostAndPort)
{
  struct Case {
    std::string server;
    std::string ssh;
    std::string login;
    std::string http;
    std::string https;
  };
  const Case cases[] = {
      {"srv.example:2222", "https://srv.example:2222/", "deploy", "http://srv.example:80/",
       "https://srv.example:443/"},
      {"http://carl:secret@10.1.2.3:22", "https://10.1.2.3:22/", "carl", "http://10.1.2.3:80/", "https://10.1.2.3:443/"},
      {"https://h:8443/some/path", "https://h:8443/", "deploy", "http://h:80/", "https://h:443/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    mService.reset();
    mRegistry.reset();
    makeRegistry();
    initialised();
    ConnectAnswers answers;
    connect(answers, serverWithKeysAt(c.server));
    ASSERT_EQ(net().mAttempts, 1);
    const sl::Url& ssh = net().mSshServer.getUrl();
    EXPECT_EQ(ssh.toString(), c.ssh);
    EXPECT_EQ(ssh.getLogin(), c.login);
    EXPECT_EQ(ssh.getPassphrase(), sl::Url(c.server).getPassphrase());
    EXPECT_EQ(ssh.getDomain(), "");
    EXPECT_EQ(net().mSshServer.getFingerprint(), "fingerprint");
    EXPECT_EQ(net().mSshServer.getServerPublicKey(), "host key line");
    EXPECT_EQ(net().mSshServer.getClientPrivateKey(), "private key text");
    EXPECT_EQ(net().mHttpGateway.toString(), c.http);
    EXPECT_EQ(net().mHttpsGateway.toString(), c.https);
    EXPECT_EQ(net().mBudgetMs, ConnectionOverServerService::cConnectBudgetMs);
  }
}

TEST_F(ServerConnection, ProxySettingsReachTheManagerWithTheirModesAndStrategy)
{
  using Manager = sl::ConnectionSettingsManager;
  struct Case {
    const char* name;
    ProxySettings proxy;
    sl::CONNECTION_MODI modes;
    int strategy;
    sl::PROXY_PROPERTIES behaviour;
  };
  const Case cases[] = {
      {"autodetect", proxyOf("", 0, true), sl::ALL_CONNECTION_MODI, Manager::STRATEGY_ALL, sl::UNKNOWN_PROPERTIES},
      {"autodetect, rugwise", proxyOf("", 0, true, true), sl::MODI_FOR_HTTP, 7, sl::UNKNOWN_PROPERTIES},
      {"named proxy", proxyOf("proxy", 3128, false), sl::ALL_CONNECTION_MODI, 7, sl::HAS_PROXY},
      {"named proxy, rugwise", proxyOf("proxy", 3128, false, true), sl::MODI_FOR_HTTP, 7, sl::HAS_PROXY},
      {"no proxy", proxyOf("", 0, false), sl::ALL_CONNECTION_MODI, 7, sl::NO_PROXY},
  };
  initialised();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mService->set(c.proxy, ProxySettings());
    EXPECT_EQ(manager().getAppWideModi(), c.modes);
    EXPECT_EQ(manager().getDefaultStrategy(), c.strategy);
    const sl::ProxyProperty appWide = manager().getAppWideProxy();
    EXPECT_EQ(appWide.mBehaviour, c.behaviour);
    EXPECT_EQ(appWide.mAddress.mData.mProxyAddress, c.proxy.mAddr.mHost);
    EXPECT_EQ(appWide.mLogin.mData.mPassword, c.proxy.mLogin.mPassword);
    // Rugwise with autodetect reads back as no detection: the modes are not all five.
    ProxySettings expected = c.proxy;
    if (c.proxy.mBehaviour.mRugwise) expected.mAutodetect = false;
    EXPECT_EQ(mService->queryConfiguredConnectionSettings(), expected);
  }
}

TEST_F(ServerConnection, EqualSettingsWriteNothingButASecondaryProxyIsWrittenWithAutodetect)
{
  initialised();
  ChangeCounter configured;
  manager().mCachedRouteChanged.connect(&configured, &ChangeCounter::onChange, hx::threading::currentThreadInfo());
  const ProxySettings proxy = proxyOf("", 0, true);
  const ProxySettings secondary = proxyOf("second", 8888, false);
  mService->set(proxy, ProxySettings());
  pump();
  const int afterFirst = configured.count;
  EXPECT_GE(afterFirst, 1);
  manager().setDefaultStrategy(sl::ConnectionSettingsManager::STRATEGY_NO_PROXY);

  mService->set(proxy, ProxySettings());
  pump();
  EXPECT_EQ(configured.count, afterFirst);
  EXPECT_EQ(manager().getDefaultStrategy(), sl::ConnectionSettingsManager::STRATEGY_NO_PROXY);

  mService->set(proxy, secondary);
  pump();
  EXPECT_EQ(configured.count, afterFirst + 1);
  EXPECT_EQ(manager().getSecondaryProxy().mAddress.mData.mProxyAddress, "second");
  EXPECT_EQ(manager().getSecondaryProxy().mAddress.mData.mProxyPort, "8888");

  // Without autodetect, or without host and port, it is not written.
  mService->set(proxyOf("", 0, false), proxyOf("third", 1, false));
  mService->set(proxyOf("", 0, true), proxyOf("", 0, false));
  EXPECT_EQ(manager().getSecondaryProxy().mAddress.mData.mProxyAddress, "second");
}

TEST_F(ServerConnection, AConnectAppliesItsProxySettingsAndTheConnectionRecordsTheProxyThatWorked)
{
  initialised();
  ConnectAnswers answers;
  connect(answers, serverWithKeysAt("https://srv:22"), proxyOf("proxy", 3128, false), ProxySettings());
  EXPECT_EQ(manager().getAppWideProxy().mAddress.mData.mProxyAddress, "proxy");
  EXPECT_EQ(manager().getDefaultStrategy(), 7);

  // The route that worked went through the detected proxy.
  sl::Route found;
  found.mMode = sl::PROXY_SSL;
  found.mProxy.mAddress.mData = {"detected", "8080"};
  found.mProxy.mLogin.mData = sl::ProxyLogin("who", "", "detected-pw");
  found.mProxy.mBehaviour = sl::HAS_PROXY;
  manager().setCachedProxyFromRoutes({found});
  bringUp();
  const ProxySettings used = mService->queryLastUsedProxy();
  EXPECT_EQ(used.mAddr, (ProxySettings::Addr{"detected", 8080}));
  EXPECT_EQ(used.mLogin.mPassword, "detected-pw");
  EXPECT_EQ(mService->lastUsedProxy(), used);
}

TEST_F(ServerConnection, ObserversHearEachRealChangeOnceAndIdenticalReportsNotAtAll)
{
  pump();
  int seen = mChanges.count;
  const auto changed = [&] {
    pump();
    const int now = mChanges.count - seen;
    seen = mChanges.count;
    return now;
  };
  initialised();
  EXPECT_EQ(changed(), 1) << "CLOSED";
  ConnectAnswers answers;
  connect(answers);
  EXPECT_EQ(changed(), 1) << "CONNECTING";
  net().sshUp();
  EXPECT_EQ(changed(), 0) << "ssh alone";
  net().socks5Up(sl::Url("socks5://127.0.0.1:1080"));
  EXPECT_EQ(changed(), 1) << "CONNECTED";
  net().end(hx::sl_ConnectionClosed);
  EXPECT_EQ(changed(), 1) << "CLOSED with the error";
  net().end(hx::sl_ConnectionClosed);
  EXPECT_EQ(changed(), 0) << "the same end again";
  net().end(hx::sl_TimeOut);
  EXPECT_EQ(changed(), 1) << "another error";
  sl::Route found;
  found.mProxy.mAddress.mData = {"learned", "1"};
  found.mProxy.mBehaviour = sl::HAS_PROXY;
  manager().setCachedProxyFromRoutes({found});
  net().end(hx::sl_TimeOut);
  EXPECT_EQ(changed(), 1) << "another proxy";
}

TEST_F(ServerConnection, TheKeepAlivePeriodOfTheNetworkReachesTheKeepAliveServiceLater)
{
  initialised();
  net().askKeepAlive(60000);
  EXPECT_TRUE(RecordingKeepAlive::gPeriods.empty());
  pump();
  net().askKeepAlive(5000);
  pump();
  EXPECT_EQ(RecordingKeepAlive::gPeriods, (std::vector<unsigned int>{60000, 5000}));
}

TEST_F(ServerConnection, PortForwardingsPassToTheNetworkUnchanged)
{
  connectAndBringUp();
  std::vector<std::string> heard;
  mService->addLocalPortForwarding(
      sl::Url("127.0.0.1", 5900), [&](const sl::Url& u) { heard.push_back(u.toString()); }, {});
  mService->addRemotePortForwarding(
      sl::Url("127.0.0.1", 22), "0.0.0.0", [&](const sl::Url& u) { heard.push_back(u.toString()); }, {});
  EXPECT_EQ(net().mForwarded, (std::vector<std::string>{"127.0.0.1:5900/", "127.0.0.1:22/ at 0.0.0.0"}));
  EXPECT_EQ(heard.size(), 2u);
}

TEST_F(ServerConnection, NoProxyPasswordReachesALogLine)
{
  norvale::testing::LogCapture log;
  initialised();
  ConnectAnswers answers;
  ProxySettings secondary = proxyOf("second", 8888, false);
  secondary.mLogin.mPassword = "secondary-pw-5512";
  connect(answers, serverWithKeysAt("https://srv:22"), proxyOf("", 0, true), secondary);
  net().sshUp();
  pump();
  net().socks5Fails(hx::sl_ConnectionRefused);
  pump();
  mService.reset();
  mRegistry.reset();
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.text.find("proxy-pw-7781"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("secondary-pw-5512"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(hx::cEncryptMarker), std::string::npos) << line.text;
  }
}

// Teardown: the initialisation and the exit both finish through Qt events,
// which the waits let in.
TEST_F(ServerConnection, TeardownWaitsForInitialisationAndExitWhileQtEventsFlow)
{
  FakeSshNetwork* network = &net();
  FakeSshNetwork::gEvents.clear();
  QTimer::singleShot(30, [network] { network->finishInit(hx::NoError); });
  mService.reset();
  mRegistry.reset();
  EXPECT_EQ(FakeSshNetwork::gEvents, (std::vector<std::string>{"init done", "exit", "exit done", "deleted"}));
}

TEST_F(ServerConnection, ANetworkThatNeverExitsIsLoggedAndLeftAlive)
{
  ConnectionOverServerService::teardownWaits(50, 50);
  mService.reset();
  mRegistry.reset();
  TestConnection::gExitCompletes = false;
  makeRegistry();
  initialised();
  FakeSshNetwork::gEvents.clear();
  std::unique_ptr<FakeSshNetwork> network(&net());
  std::unique_ptr<sl::ConnectionSettingsManager> kept(&manager());
  norvale::testing::LogCapture log;
  mService.reset();
  mRegistry.reset();
  EXPECT_EQ(network->mExits, 1);
  EXPECT_EQ(log.linesWith("could not delete SSH_Network").size(), 1u);
  EXPECT_EQ(std::count(FakeSshNetwork::gEvents.begin(), FakeSshNetwork::gEvents.end(), "deleted"), 0);
}

}  // namespace
