// The URP connection through real channels: its state table against a test
// peer's RPC server, the local route and the route through Debian's
// microsocks with the session token, the limit of a raw connect against a
// silent proxy and a silent peer, and what it logs.
#include "remoteAccess/urp/private/UrpConnection.h"

#include "support/FakeNetwork.h"
#include "support/MicroSocks.h"
#include "remoteAccess/support/UrpTestPeer.h"

#include "LogCapture.h"
#include "presentation/RPC_Server.h"
#include "service/ServiceRepository.h"
#include "time/LayerTimer.h"
#include "transport/UrpHub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using service::UrpConnection;
using service::testing::SilentListener;
using service::testing::UrpTestPeer;
using sl::testing::eventually;

// What the callers of one test were told, in the order it happened.
class CallerJournal {
public:
  struct Entry {
    std::string caller;
    bool success;
    int value;
    bool operator==(const Entry&) const = default;
  };
  UrpConnection::OnChannelId onId(const std::string& caller)
  {
    return [this, caller](int id) { add({caller, true, id}); };
  }
  UrpConnection::OnFailure onFailure(const std::string& caller)
  {
    return [this, caller](hx::ErrorID error) { add({caller, false, static_cast<int>(error)}); };
  }
  std::vector<Entry> entries() const
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mEntries;
  }
  std::size_t size() const { return entries().size(); }

private:
  void add(const Entry& entry)
  {
    std::lock_guard<std::mutex> hold(mLock);
    mEntries.push_back(entry);
  }
  mutable std::mutex mLock;
  std::vector<Entry> mEntries;
};

CallerJournal::Entry toldId(const std::string& caller, int value) { return {caller, true, value}; }
CallerJournal::Entry toldFailure(const std::string& caller, hx::ErrorID error)
{
  return {caller, false, static_cast<int>(error)};
}

// The viewer: its RPC server, and on its own thread the service registry
// with the fake server connection, the hub and the connection under test.
class UrpConnectionTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(viewerThread.run([&] {
      services = std::make_unique<service::ServiceRepository>();
      network = new service::testing::FakeNetwork;
      network->setConnected(true);
      services->registerType(service::NetworkConnectionService::cServiceName,
                             SmartPtr<service::Service>(network.get()));
      hub = std::make_unique<sl::UrpHub>(*viewer.get());
      connection = new UrpConnection(*services, *viewer.get(), *hub);
    }));
  }
  void TearDown() override
  {
    // The hub's channels may take longer to close than one run is waited for.
    std::atomic<bool> ended{false};
    viewerThread.run([&] {
      connection.reset();
      if (hub) hub->exit();
      hub.reset();
      services.reset();
      network.reset();
      ended = true;
    });
    eventually([&] { return ended.load(); }, 60000);
  }

  // Runs `fn` on the viewer's thread and waits for it.
  void onViewer(const std::function<void()>& fn) { ASSERT_TRUE(viewerThread.run(fn)); }
  void connect(const sl::Url& url, const std::string& caller)
  {
    onViewer([&] { connection->connect(url, journal.onId(caller), journal.onFailure(caller)); });
  }
  UrpConnection::State state()
  {
    UrpConnection::State now = UrpConnection::URP_IDLE;
    onViewer([&] { now = connection->state(); });
    return now;
  }
  int channelId()
  {
    int now = 0;
    onViewer([&] { now = connection->getConnectorId(); });
    return now;
  }
  // Time for anything still under way to arrive.
  void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

  hx::time::LayerTimer* timer = hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
  sl::testing::ServerOnThread viewer{"viewer"};
  sl::testing::QueueThread viewerThread{"viewer thread"};
  std::unique_ptr<service::ServiceRepository> services;
  SmartPtr<service::testing::FakeNetwork> network;
  std::unique_ptr<sl::UrpHub> hub;
  SmartPtr<UrpConnection> connection;
  CallerJournal journal;
};

sl::Url local(int port) { return sl::Url(std::string("127.0.0.1"), static_cast<unsigned>(port)); }

TEST_F(UrpConnectionTest, CallersGetTheChannelIdInCallOrderAndTheCloseReasonOnce)
{
  UrpTestPeer peer("unused");
  ASSERT_TRUE(peer.ready());
  EXPECT_EQ(channelId(), -2);
  onViewer([&] {
    connection->connect(local(peer.localPort), journal.onId("first"), journal.onFailure("first"));
    connection->connect(local(peer.localPort), journal.onId("second"), journal.onFailure("second"));
    EXPECT_EQ(connection->state(), UrpConnection::URP_RAW_CONNECTING);
  });
  ASSERT_TRUE(eventually([&] { return journal.size() == 2; }));
  const int bound = channelId();
  ASSERT_GE(bound, 0);
  EXPECT_EQ(journal.entries(), (std::vector<CallerJournal::Entry>{toldId("first", bound), toldId("second", bound)}));
  EXPECT_EQ(state(), UrpConnection::URP_CONNECTED);

  // Connected: the id comes at once, yet never from inside the call.
  onViewer([&] {
    connection->connect(local(peer.localPort), journal.onId("third"), journal.onFailure("third"));
    EXPECT_EQ(journal.size(), 2u);
    EXPECT_EQ(connection->closeHandlers(), 3u);
    EXPECT_EQ(connection->pendingHandlers(), 0u);
  });
  ASSERT_TRUE(eventually([&] { return journal.size() == 3; }));
  EXPECT_EQ(journal.entries().back(), toldId("third", bound));

  onViewer([&] { connection->close(); });
  ASSERT_TRUE(eventually([&] { return journal.size() == 6; }));
  settle();
  const std::vector<CallerJournal::Entry> seen = journal.entries();
  EXPECT_EQ(std::vector<CallerJournal::Entry>(seen.begin() + 3, seen.end()),
            (std::vector<CallerJournal::Entry>{toldFailure("first", hx::sl_DisconnectByUser),
                                               toldFailure("second", hx::sl_DisconnectByUser),
                                               toldFailure("third", hx::sl_DisconnectByUser)}));
  EXPECT_EQ(state(), UrpConnection::URP_CLOSED);
  EXPECT_EQ(channelId(), -2);

  // Used once: a closed connection refuses, and stays closed.
  connect(local(peer.localPort), "late");
  ASSERT_TRUE(eventually([&] { return journal.size() == 7; }));
  EXPECT_EQ(journal.entries().back(), toldFailure("late", hx::sl_WrongState));
  EXPECT_EQ(state(), UrpConnection::URP_CLOSED);
}

TEST_F(UrpConnectionTest, AnInvalidAddressIsRefusedToItsCallerAloneWithNothingQueued)
{
  UrpTestPeer peer("unused", false);
  ASSERT_TRUE(peer.ready());
  connect(local(peer.localPort), "waiting");
  ASSERT_TRUE(eventually([&] { return peer.accepted() == 1; }));
  sl::Url noPort("127.0.0.1", 0u);
  sl::Url negative = local(1);
  negative.setPortText("-5");
  sl::Url noServer = local(peer.localPort);
  noServer.setServer("");
  const struct {
    const char* caller;
    sl::Url url;
  } cases[] = {{"empty server", noServer}, {"port 0", noPort}, {"negative port", negative}};
  for (const auto& c : cases) {
    onViewer([&] {
      const std::size_t told = journal.size();
      connection->connect(c.url, journal.onId(c.caller), journal.onFailure(c.caller));
      EXPECT_EQ(connection->pendingHandlers(), 1u) << c.caller;
      EXPECT_EQ(journal.size(), told) << c.caller;
    });
  }
  ASSERT_TRUE(eventually([&] { return journal.size() == 3; }));
  settle();
  EXPECT_EQ(journal.entries(),
            (std::vector<CallerJournal::Entry>{toldFailure("empty server", hx::sl_InvalidServerAddress),
                                               toldFailure("port 0", hx::sl_InvalidServerAddress),
                                               toldFailure("negative port", hx::sl_InvalidServerAddress)}));
  EXPECT_EQ(state(), UrpConnection::URP_RAW_CONNECTED);
}

TEST_F(UrpConnectionTest, OnlyTheGrantedRouteOfItsOwnChannelConnects)
{
  // The peer never joins the channel, so only the events the test sends
  // can grant its route.
  UrpTestPeer peer("unused", false);
  ASSERT_TRUE(peer.ready());
  connect(local(peer.localPort), "caller");
  ASSERT_TRUE(eventually([&] { return state() == UrpConnection::URP_RAW_CONNECTED; }));
  const int own = channelId();
  ASSERT_GE(own, 0);
  auto& route = viewer->getOnChangedRouteEvent();
  route(own + 100, "other", sl::CONNECTOR_GRANTED);
  route(own, "own", sl::CONNECTOR_REMOVED);
  route(own, "own", sl::CONNECTOR_ADDED);
  settle();
  EXPECT_EQ(state(), UrpConnection::URP_RAW_CONNECTED);
  EXPECT_EQ(journal.size(), 0u);

  route(own, "own", sl::CONNECTOR_GRANTED);
  ASSERT_TRUE(eventually([&] { return journal.size() == 1; }));
  EXPECT_EQ(journal.entries(), (std::vector<CallerJournal::Entry>{toldId("caller", own)}));
  EXPECT_EQ(state(), UrpConnection::URP_CONNECTED);
}

TEST_F(UrpConnectionTest, WithoutAChannelCloseDoesNothingAndExitAndDestructionCallNobody)
{
  onViewer([&] { connection->close(); });
  settle();
  EXPECT_EQ(state(), UrpConnection::URP_IDLE);
  EXPECT_EQ(journal.size(), 0u);

  UrpTestPeer peer("unused", false);
  ASSERT_TRUE(peer.ready());
  connect(local(peer.localPort), "queued");
  ASSERT_TRUE(eventually([&] { return state() == UrpConnection::URP_RAW_CONNECTED; }));
  onViewer([&] {
    connection->exit();
    EXPECT_EQ(connection->pendingHandlers(), 1u);
  });
  // The route granted after exit reaches nobody.
  viewer->getOnChangedRouteEvent()(channelId(), "own", sl::CONNECTOR_GRANTED);
  settle();
  EXPECT_EQ(journal.size(), 0u);

  // A second connection is destroyed with a caller queued.
  SmartPtr<UrpConnection> second;
  onViewer([&] {
    second = new UrpConnection(*services, *viewer.get(), *hub);
    second->connect(local(peer.localPort), journal.onId("dropped"), journal.onFailure("dropped"));
  });
  ASSERT_TRUE(eventually([&] { return peer.accepted() == 2; }));
  onViewer([&] { second.reset(); });
  settle();
  EXPECT_EQ(journal.size(), 0u);
}

TEST_F(UrpConnectionTest, LocalhostTakesTheLocalRouteAndKeepsItsText)
{
  UrpTestPeer peer("unused");
  ASSERT_TRUE(peer.ready());
  const sl::Url url("urp://localhost:" + std::to_string(peer.localPort.load()));
  ASSERT_EQ(url.getServer(), "localhost");
  connect(url, "caller");
  ASSERT_TRUE(eventually([&] { return journal.size() == 1; }));
  EXPECT_TRUE(journal.entries()[0].success) << journal.entries()[0].value;
  EXPECT_EQ(network->socks5Queries(), 0);
}

// The route through the server connection's SOCKS5 port: microsocks with a
// login, the peer's token check behind it.
class UrpConnectionOverSocks5Test : public UrpConnectionTest {
protected:
  static constexpr const char* cSocksUser = "socks-user";
  static constexpr const char* cSocksPassword = "socks-pw-7351";
  static constexpr const char* cToken = "token-4412-secret";

  void useProxy(int port, const std::string& password)
  {
    sl::Url socks(std::string("127.0.0.1"), static_cast<unsigned>(port));
    socks.setLogin(cSocksUser);
    socks.setPassphrase(password);
    network->setSocks5(socks);
  }
  static sl::Url destination(int port, const std::string& passphrase)
  {
    sl::Url url("urp://127.0.0.2:" + std::to_string(port));
    url.setPassphrase(passphrase);
    return url;
  }
};

TEST_F(UrpConnectionOverSocks5Test, AnotherAddressGoesThroughTheProxyWithLoginAndToken)
{
  norvale::testing::LogCapture log;
  sl::testing::MicroSocks socks(cSocksUser, cSocksPassword);
  ASSERT_TRUE(socks.ready());
  UrpTestPeer peer(cToken);
  ASSERT_TRUE(peer.ready());
  useProxy(socks.port(), cSocksPassword);
  connect(destination(peer.tokenPort, cToken), "first");
  connect(destination(peer.tokenPort, cToken), "second");
  ASSERT_TRUE(eventually([&] { return journal.size() == 2; }));
  const int bound = channelId();
  EXPECT_EQ(journal.entries(), (std::vector<CallerJournal::Entry>{toldId("first", bound), toldId("second", bound)}));
  EXPECT_GT(network->socks5Queries(), 0);

  onViewer([&] { connection->close(); });
  ASSERT_TRUE(eventually([&] { return journal.size() == 4; }));
  EXPECT_FALSE(log.linesWith("onLogicalConnect( " + std::to_string(bound) + ", ").empty());
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.text.find(cToken), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(cSocksPassword), std::string::npos) << line.text;
  }
}

TEST_F(UrpConnectionOverSocks5Test, RefusalsOfProxyAndPeerReachEveryCaller)
{
  sl::testing::MicroSocks socks(cSocksUser, cSocksPassword);
  ASSERT_TRUE(socks.ready());
  UrpTestPeer peer(cToken);
  ASSERT_TRUE(peer.ready());
  struct Case {
    const char* what;
    const char* socksPassword;
    const char* token;
  };
  const Case cases[] = {{"wrong SOCKS5 password", "not-the-password", cToken},
                        {"wrong passphrase", cSocksPassword, "not-the-token"}};
  for (const Case& c : cases) {
    CallerJournal told;
    SmartPtr<UrpConnection> attempt;
    onViewer([&] {
      useProxy(socks.port(), c.socksPassword);
      attempt = new UrpConnection(*services, *viewer.get(), *hub);
      for (const char* caller : {"a", "b"})
        attempt->connect(destination(peer.tokenPort, c.token), told.onId(caller), told.onFailure(caller));
    });
    ASSERT_TRUE(eventually([&] { return told.size() == 2; })) << c.what;
    const std::vector<CallerJournal::Entry> seen = told.entries();
    EXPECT_FALSE(seen[0].success) << c.what;
    EXPECT_EQ(seen[1], (CallerJournal::Entry{"b", false, seen[0].value})) << c.what;
    if (std::string(c.token) != cToken) {
      EXPECT_EQ(seen[0].value, static_cast<int>(hx::sl_ConnectionRefused)) << c.what;
    }
    onViewer([&] {
      EXPECT_TRUE(attempt->isClosed()) << c.what;
      attempt.reset();
    });
  }
}

TEST_F(UrpConnectionOverSocks5Test, ASilentProxyOrPeerEndsInATimeOutAtTheLimit)
{
  const unsigned previous = UrpConnection::setRawConnectLimitMs(400);
  sl::testing::MicroSocks socks(cSocksUser, cSocksPassword);
  ASSERT_TRUE(socks.ready());
  SilentListener silentProxy("127.0.0.1");
  SilentListener silentPeer("127.0.0.2");
  ASSERT_GT(silentProxy.port(), 0);
  ASSERT_GT(silentPeer.port(), 0);
  struct Case {
    const char* what;
    int proxyPort;
    const SilentListener* silent;
  };
  const Case cases[] = {{"silent proxy", silentProxy.port(), &silentProxy},
                        {"silent peer", socks.port(), &silentPeer}};
  for (const Case& c : cases) {
    CallerJournal told;
    SmartPtr<UrpConnection> attempt;
    onViewer([&] {
      useProxy(c.proxyPort, cSocksPassword);
      attempt = new UrpConnection(*services, *viewer.get(), *hub);
      for (const char* caller : {"a", "b"})
        attempt->connect(destination(silentPeer.port(), cToken), told.onId(caller), told.onFailure(caller));
    });
    ASSERT_TRUE(eventually([&] { return told.size() == 2; }, 3000)) << c.what;
    EXPECT_EQ(told.entries(),
              (std::vector<CallerJournal::Entry>{toldFailure("a", hx::sl_TimeOut), toldFailure("b", hx::sl_TimeOut)}))
        << c.what;
    // The stalled channel was closed, not left open.
    EXPECT_TRUE(eventually([&] { return c.silent->closedByPeer(); })) << c.what;
    onViewer([&] { attempt.reset(); });
  }
  // What reached the silent peer through the proxy is the token line of
  // the destination's passphrase, and nothing else.
  EXPECT_EQ(silentPeer.received(), std::string("STOKEN ") + cToken + "\n");
  UrpConnection::setRawConnectLimitMs(previous);
}

}  // namespace
