// The connection wish against a scripted server connection and RPC link:
// the state each server-connection state shows, with its log line and
// whether a retry follows; the first connect, the retry timer on the real
// time-outs with the clock driven through the wall-clock seam, the
// routing-cache rule, reconnects after changed settings and a lost
// JSON-RPC link, the proxy that worked, and a server connection that is
// already up.
#include "LogCapture.h"
#include "TimeTestSupport.h"
#include "domainmodel/online/impl/DesiredConnectionImpl.h"
#include "support/ConfigurationWorld.h"
#include "support/FakeRpcService.h"
#include "support/ScriptedServerConnection.h"
#include "time/Clock.h"
#include "time/LayerTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace {

using application::dm::ConnectionReconnectService;
using application::dm::CurrentOnlineState;
using application::dm::DesiredConnection;
using application::dm::DesiredConnectionImpl;
using application::dm::Url_w_SSH_Auth;
using namespace application::dm;
using namespace application::testing;
using service::ProxySettings;

ProxySettings proxyOf(const std::string& host, bool autodetect = true)
{
  ProxySettings settings;
  settings.mAddr.mHost = host;
  settings.mAddr.mPort = host.empty() ? 0 : 3128;
  settings.mAutodetect = autodetect;
  return settings;
}

// An RPC link whose two flags the test sets.
class ScriptedRpcLink : public FakeRpcService {
public:
  ScriptedRpcLink() : FakeRpcService("home-a") { FakeRpcService::setConnected(false); }
  void set(bool connected, bool connecting)
  {
    mConnecting = connecting;
    FakeRpcService::setConnected(connected);
  }
  bool isConnecting() const override { return mConnecting; }

private:
  bool mConnecting = false;
};

// Records the wish's state at each write of the cached proxy.
class RecordingConfiguration : public CountingConfiguration {
public:
  void cachedNetworkSettings(const ProxySettings& settings) override
  {
    statesAtCaching.push_back(wish ? wish->getCurrentConnectionState() : COUNT);
    CountingConfiguration::cachedNetworkSettings(settings);
  }
  using CountingConfiguration::cachedNetworkSettings;
  const DesiredConnection* wish = nullptr;
  std::vector<CurrentOnlineState> statesAtCaching;
};

// One process's model around a wish: the configuration (wishing ONLINE
// unless told otherwise), the scripted services in the registry, and the
// wish made through the repository.
class WishWorld {
public:
  explicit WishWorld(CurrentOnlineState desired = ONLINE, bool autodetect = true)
  {
    world.facade->localRepo()->creator().registerType<RecordingConfiguration>();
    world.facade->localRepo()->creator().registerType<DesiredConnectionImpl>();
    config = world.facade->createLocalSingleton<RecordingConfiguration>(
        &world.commandLine, UserStorage::create(STORAGE_IN_REGISTRY), GlobalStorage::create(NO_STORAGE));
    world.facade->localRepo()->add(SmartPtr<DomainObject>(config.get()));
    config->setServerAddress(Url_w_SSH_Auth("https://gw.example:443"));
    config->userNetworkSettings(proxyOf("", autodetect));
    config->setDesiredOnlineState(desired);
    world.services.registerType("NetworkConnectionService", SmartPtr<service::Service>(server.get()));
    world.services.registerType("RpcService", SmartPtr<service::Service>(rpc.get()));
    world.main.drain();
  }
  ~WishWorld()
  {
    if (wish) {
      watcher.disconnect_all();
      wish->onShutdownBegin();
      wish.reset();
    }
    config->onShutdownBegin();
    config.reset();
    world.main.drain();
  }

  DesiredConnectionImpl& make()
  {
    const SmartPtr<DesiredConnection> made = world.facade->instance<DesiredConnection>();
    wish = SmartPtr<DesiredConnectionImpl>(dynamic_cast<DesiredConnectionImpl*>(made.get()));
    config->wish = wish.get();
    wish->changeSignal().connect(&watcher, &ChangeCounter::changed);
    return *wish;
  }
  // Runs the calls queued now, not those they queue.
  void turn()
  {
    for (std::size_t n = world.main.pending(); n > 0; --n) world.main.runOne();
  }
  void drain() { world.main.drain(); }
  // A wish that has asked for its first connect and shows CONNECTING.
  DesiredConnectionImpl& started()
  {
    DesiredConnectionImpl& made = make();
    drain();
    return made;
  }
  std::string state() const
  {
    std::ostringstream text;
    text << wish->getCurrentConnectionState() << " " << wish->lastError();
    return text.str();
  }

  ConfigurationWorld world;
  SmartPtr<ScriptedServerConnection> server{new ScriptedServerConnection};
  SmartPtr<ScriptedRpcLink> rpc{new ScriptedRpcLink};
  SmartPtr<RecordingConfiguration> config;
  SmartPtr<DesiredConnectionImpl> wish;
  ChangeCounter watcher;
};

// The retry runs on the real time-outs; the clock moves only when the test
// says, in steps below a second (larger ones are dropped as a clock set).
class WishTiming : public ::testing::Test {
protected:
  void pass(int ms)
  {
    while (ms > 0) {
      const int step = ms > 900 ? 900 : ms;
      clock.advance(std::int64_t{step} * 1000);
      hx::time::time_qs();
      ms -= step;
    }
  }
  // Runs the queue until `done` holds, for a few seconds at most.
  bool until(WishWorld& w, const std::function<bool()>& done)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      w.drain();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // Lets a retry due by now come (several timer ticks), and runs it.
  void settleTimer(WishWorld& w)
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    w.drain();
  }
  // Fails the pending connect, passes `ms` and waits for the retry's
  // connect; the routing-cache clearings that came with it.
  int failAndRetry(WishWorld& w, hx::ErrorID error, int ms)
  {
    const std::size_t before = w.server->connects.size();
    const int clears = w.server->cacheClears;
    w.server->fail(error);
    w.drain();
    EXPECT_TRUE(w.wish->isReconnectPending());
    pass(ms);
    EXPECT_TRUE(until(w, [&] { return w.server->connects.size() == before + 1; })) << "no retry";
    return w.server->cacheClears - clears;
  }

  hx::time::testing::FakeWallClock clock;
  hx::time::LayerTimer timer{16};
};

TEST(WishStates, EachServerConnectionStateShowsItsStateErrorAndRetryWithItsLogLine)
{
  enum Server { Connecting, Connected, Neither };
  struct Case {
    CurrentOnlineState desired;
    Server server;
    hx::ErrorID error;
    bool autodetect;
    CurrentOnlineState shown;
    hx::ErrorID shownError;
    bool retry;
  };
  const Case cases[] = {
      {ONLINE, Connecting, hx::NoError, true, CONNECTING, hx::NoError, false},
      {ONLINE, Connecting, hx::sl_TimeOut, true, CONNECTING, hx::sl_TimeOut, false},
      {ONLINE, Connected, hx::NoError, true, ONLINE, hx::NoError, false},
      {ONLINE, Neither, hx::sl_WrongCredentials, true, NEED_USER_INPUT, hx::sl_WrongCredentials, false},
      {ONLINE, Neither, hx::sl_WrongCredentials, false, NEED_USER_INPUT, hx::sl_WrongCredentials, false},
      {ONLINE, Neither, hx::sl_WrongProxyCredentials, true, NEED_USER_INPUT, hx::sl_WrongProxyCredentials, false},
      {ONLINE, Neither, hx::sl_WrongSSHTunnelCredentials, false, NEED_USER_INPUT, hx::sl_WrongSSHTunnelCredentials,
       false},
      {ONLINE, Neither, hx::sl_UnknownNetworkProperties, true, NEED_USER_INPUT, hx::sl_UnknownNetworkProperties, true},
      {ONLINE, Neither, hx::sl_UnknownNetworkProperties, false, NEED_USER_INPUT, hx::sl_UnknownNetworkProperties,
       false},
      {ONLINE, Neither, hx::sl_ServerVersionMismatch, true, OFFLINE, hx::sl_ServerVersionMismatch, false},
      {ONLINE, Neither, hx::NoError, true, OFFLINE, hx::NoError, false},
      {ONLINE, Neither, hx::sl_ServerOverload, true, OFFLINE, hx::sl_ServerOverload, true},
      {ONLINE, Neither, hx::sl_ConnectionClosed, false, OFFLINE, hx::sl_ConnectionClosed, true},
      {OFFLINE, Neither, hx::sl_ServerOverload, true, OFFLINE, hx::NoError, false},
      {OFFLINE, Connected, hx::NoError, true, OFFLINE, hx::NoError, false},
      // Waiting for the user: the wish leaves its state alone.
      {CONNECTING, Neither, hx::sl_ServerOverload, true, OFFLINE, hx::NoError, false},
      {NEED_USER_INPUT, Connected, hx::NoError, true, OFFLINE, hx::NoError, false},
  };
  hx::time::LayerTimer timer{16};
  for (const Case& c : cases) {
    std::ostringstream name;
    name << c.desired << " " << c.server << " " << c.error << " autodetect " << c.autodetect;
    SCOPED_TRACE(name.str());
    WishWorld w(c.desired, c.autodetect);
    w.started();
    norvale::testing::LogCapture log;
    switch (c.server) {
    case Connecting:
      w.server->connecting(c.error);
      break;
    case Connected:
      w.server->succeed();
      break;
    case Neither:
      w.server->fail(c.error);
      break;
    }
    w.drain();
    std::ostringstream expected;
    expected << c.shown << " " << c.shownError;
    EXPECT_EQ(w.state(), expected.str());
    EXPECT_EQ(w.wish->isReconnectPending(), c.retry);
    std::ostringstream line;
    line << "onConnectionChanged - desired state: " << c.desired << " error: " << c.error;
    const auto lines = log.linesWith(line.str());
    ASSERT_FALSE(lines.empty()) << line.str();
    EXPECT_EQ(lines.front().level, hx::LogProfile);
  }
}

TEST(WishStates, TheErrorTablesHoldTheirCodesInOrder)
{
  const std::vector<hx::ErrorID> input{hx::sl_WrongProxyCredentials, hx::sl_WrongCredentials,
                                       hx::sl_UnknownNetworkProperties, hx::sl_WrongSSHTunnelCredentials};
  const std::vector<hx::ErrorID> noReconnect{hx::sl_ServerVersionMismatch, hx::NoError, hx::sl_WrongCredentials};
  EXPECT_EQ(DesiredConnectionImpl::cErrorMeansNeedUserInputOrDecision, input);
  EXPECT_EQ(DesiredConnectionImpl::cErrorMeansNoReconnect, noReconnect);
}

TEST_F(WishTiming, ANewWishConnectsWithinOneTurnAndAnEqualWishDoesNothing)
{
  WishWorld w;
  DesiredConnectionImpl& wish = w.make();
  EXPECT_TRUE(w.server->connects.empty()) << "connected inside the creation";
  w.turn();
  ASSERT_EQ(w.server->connects.size(), 1u);
  EXPECT_EQ(w.server->connects[0].url, "https://gw.example:443/");
  EXPECT_EQ(w.server->connects[0].proxy, w.config->networkSettings());
  EXPECT_EQ(w.server->connects[0].cached, w.config->cachedNetworkSettings());
  EXPECT_EQ(wish.getCurrentConnectionState(), CONNECTING);
  EXPECT_EQ(wish.getDesiredConnectionState(), ONLINE);
  w.drain();
  w.watcher.deliveries = 0;

  wish.setDesiredConnectionState(ONLINE);
  w.drain();
  EXPECT_EQ(w.watcher.deliveries, 0);
  EXPECT_EQ(w.server->connects.size(), 1u);
  EXPECT_EQ(w.server->disconnects, 0);

  // A wished OFFLINE disconnects, shows OFFLINE and ends the retries.
  w.server->fail(hx::sl_ServerOverload);
  w.drain();
  ASSERT_TRUE(wish.isReconnectPending());
  w.config->setDesiredOnlineState(OFFLINE);
  w.drain();
  EXPECT_EQ(w.state(), "OFFLINE NoError");
  EXPECT_EQ(w.server->disconnects, 1);
  EXPECT_FALSE(wish.isReconnectPending());
  pass(600);
  settleTimer(w);
  EXPECT_EQ(w.server->connects.size(), 1u) << "a retry after OFFLINE was wished";
}

TEST_F(WishTiming, OneRetryIsPendingAtATimeAndEachComesAfterTheRetryPeriod)
{
  WishWorld w;
  DesiredConnectionImpl& wish = w.started();
  w.server->fail(hx::sl_ServerOverload);
  w.drain();
  ASSERT_TRUE(wish.isReconnectPending());
  // A second failure report while the timer runs starts no second timer.
  w.server->notifyChange();
  w.drain();
  pass(ConnectionReconnectService::cReconnectTimeoutMs - 100);
  settleTimer(w);
  EXPECT_EQ(w.server->connects.size(), 1u) << "retried before the period";
  pass(200);
  ASSERT_TRUE(until(w, [&] { return w.server->connects.size() == 2; }));
  settleTimer(w);
  EXPECT_EQ(w.server->connects.size(), 2u) << "more than one retry was pending";
  EXPECT_EQ(wish.getCurrentConnectionState(), CONNECTING);
  EXPECT_EQ(w.server->cacheClears, 0);

  // Reaching ONLINE ends the series.
  w.server->succeed();
  w.drain();
  EXPECT_EQ(w.state(), "ONLINE NoError");
  EXPECT_FALSE(wish.isReconnectPending());
}

TEST_F(WishTiming, TheRoutingCacheIsClearedMoreThanAMinuteIntoASeriesAndAtMostOnceAMinute)
{
  WishWorld w;
  w.started();
  // The series begins with this failure.
  EXPECT_EQ(failAndRetry(w, hx::sl_ServerOverload, 600), 0);
  EXPECT_EQ(failAndRetry(w, hx::sl_ServerOverload, 59'000), 0) << "at 59.6 s";
  EXPECT_EQ(failAndRetry(w, hx::sl_ServerOverload, 1'000), 1) << "at 60.6 s";
  EXPECT_EQ(failAndRetry(w, hx::sl_ServerOverload, 600), 0);
  EXPECT_EQ(failAndRetry(w, hx::sl_ServerOverload, 58'800), 0) << "59.4 s after the clearing";
  EXPECT_EQ(failAndRetry(w, hx::sl_ServerOverload, 1'000), 1) << "60.4 s after the clearing";

  // ONLINE ends the series: the next one measures its minute afresh.
  w.server->succeed();
  w.drain();
  w.server->disconnect();
  w.drain();
  EXPECT_EQ(failAndRetry(w, hx::sl_ConnectionClosed, 600), 0);
  EXPECT_EQ(failAndRetry(w, hx::sl_ConnectionClosed, 58'000), 0) << "at 58.6 s of the new series";

  // So does a wished OFFLINE.
  w.config->setDesiredOnlineState(OFFLINE);
  w.drain();
  pass(2'000);
  w.config->setDesiredOnlineState(ONLINE);
  w.drain();
  EXPECT_EQ(failAndRetry(w, hx::sl_ConnectionClosed, 600), 0) << "a new series after OFFLINE";
}

TEST_F(WishTiming, ChangedSettingsReconnectOnlyWhenOnlineIsWished)
{
  WishWorld w;
  DesiredConnectionImpl& wish = w.started();
  w.server->succeed();
  w.drain();
  struct Case {
    const char* what;
    std::function<void(RecordingConfiguration&)> change;
    CurrentOnlineState desired;
    bool reconnects;
  };
  const Case cases[] = {
      {"nothing", [](RecordingConfiguration&) {}, ONLINE, false},
      {"the cached proxy only", [](RecordingConfiguration& c) { c.cachedNetworkSettings(proxyOf("cache.lan")); },
       ONLINE, false},
      {"the URL", [](RecordingConfiguration& c) { c.setServerAddress(Url_w_SSH_Auth("https://gw2.example:443")); },
       ONLINE, true},
      {"the proxy", [](RecordingConfiguration& c) { c.userNetworkSettings(proxyOf("proxy.lan")); }, ONLINE, true},
      {"auto-detection", [](RecordingConfiguration& c) { c.userNetworkSettings(proxyOf("proxy.lan", false)); }, ONLINE,
       true},
      {"the URL while OFFLINE is wished",
       [](RecordingConfiguration& c) { c.setServerAddress(Url_w_SSH_Auth("https://gw3.example:443")); }, OFFLINE,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.config->setDesiredOnlineState(c.desired);
    w.drain();
    c.change(*w.config);
    w.drain();
    const std::size_t connects = w.server->connects.size();
    const int disconnects = w.server->disconnects;
    EXPECT_EQ(wish.reconnectIfSettingsChanged(), c.reconnects);
    EXPECT_EQ(w.server->disconnects - disconnects, c.reconnects ? 1 : 0);
    EXPECT_EQ(w.server->connects.size() - connects, c.reconnects ? 1u : 0u);
    if (c.reconnects) EXPECT_EQ(w.server->connects.back().proxy, w.config->networkSettings());
  }
}

TEST_F(WishTiming, ALostRpcLinkReconnectsOnlyUnderOnline)
{
  struct Case {
    const char* what;
    std::function<void(WishWorld&)> reach;
    CurrentOnlineState before;
    bool reconnects;
  };
  const Case cases[] = {
      {"online", [](WishWorld& w) { w.server->succeed(); }, ONLINE, true},
      {"connecting", [](WishWorld& w) { w.server->connecting(); }, CONNECTING, false},
      {"waiting for the user", [](WishWorld& w) { w.server->fail(hx::sl_WrongCredentials); }, NEED_USER_INPUT,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WishWorld w;
    DesiredConnectionImpl& wish = w.started();
    w.rpc->set(false, true);
    w.drain();
    w.rpc->set(true, false);
    w.drain();
    c.reach(w);
    w.drain();
    ASSERT_EQ(wish.getCurrentConnectionState(), c.before);
    const std::size_t connects = w.server->connects.size();
    const int disconnects = w.server->disconnects;
    w.rpc->set(false, false);
    w.drain();
    EXPECT_EQ(w.server->disconnects - disconnects, c.reconnects ? 1 : 0);
    EXPECT_EQ(w.server->connects.size() - connects, c.reconnects ? 1u : 0u);
    if (c.reconnects) EXPECT_EQ(wish.getCurrentConnectionState(), CONNECTING);
  }
}

TEST_F(WishTiming, TheWorkingProxyIsCachedBeforeOnlineShows)
{
  WishWorld w;
  w.started();
  w.server->succeed(proxyOf("found.lan"));
  w.drain();
  EXPECT_EQ(w.state(), "ONLINE NoError");
  EXPECT_EQ(w.config->cachedNetworkSettings(), proxyOf("found.lan"));
  ASSERT_FALSE(w.config->statesAtCaching.empty());
  EXPECT_NE(w.config->statesAtCaching.front(), ONLINE) << "cached only after ONLINE showed";
  EXPECT_EQ(w.wish->lastUsedProxy(), proxyOf("found.lan"));
}

TEST_F(WishTiming, AServerConnectionThatIsAlreadyUpLeadsToOnline)
{
  WishWorld w(OFFLINE);
  DesiredConnectionImpl& wish = w.started();
  ASSERT_TRUE(w.server->connects.empty());
  // Another part of the program connected; nobody was told.
  w.server->upSilently();
  w.config->setDesiredOnlineState(ONLINE);
  w.drain();
  ASSERT_EQ(w.server->connects.size(), 1u);
  EXPECT_TRUE(w.server->connects[0].hadSuccessFunction);
  EXPECT_EQ(w.state(), "ONLINE NoError");
  EXPECT_FALSE(wish.isReconnectPending());
}

}  // namespace
