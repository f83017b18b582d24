// The SSH network's state machine with scripted tunnels and a scripted
// detection behind a real connection settings manager: each case gives the
// components' answers in order and expects the sequence of steps, the
// keep-alive periods, the ssh time limits and the attempt's outcome. The
// clock stands still, so the remaining budget is exact.
#include "transport/SSH_Network.h"

#include "LogCapture.h"
#include "TimeTestSupport.h"
#include "lifetime/Serialization.h"
#include "log/LogLevels.h"
#include "support/SshNetworkTesting.h"
#include "support/TransportTesting.h"
#include "threading/Post.h"
#include "transport/HTTP_Tunnel.h"
#include "transport/Url_w_SSH_Auth.h"
#include "transport/detection/DetectionInterface.h"
#include "transport/private/unix/SSH_Tunnel.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using sl::SSH_Network;
using State = SSH_Network::ConnectState;
using sl::testing::QueueThread;
using sl::testing::waitFor;

// One answer of a component. An ssh answer: `ok` (connected; a later
// `error` other than NoError then ends the connection) or the error of the
// attempt. A tunnel answer: `ok` (listening) or the error it ends with. A
// route search answer: the error, and the proxy of the route found (the
// attempt's own when `otherProxy` is false).
struct Answer {
  bool ok = false;
  hx::ErrorID error = hx::NoError;
  bool otherProxy = false;
  bool hold = false;  // a search that runs until it is stopped
};
Answer ok() { return {true}; }
Answer fails(hx::ErrorID e) { return {false, e}; }
// Connected, then the connection ends with `e`.
Answer okThenEnds(hx::ErrorID e) { return {true, e}; }
Answer found() { return {true, hx::NoError, true}; }
Answer sameProxy() { return {true}; }
Answer held() { return {false, hx::NoError, false, true}; }

sl::ProxyProperty otherProxy()
{
  sl::ProxyProperty p;
  p.mAddress.mData = {"10.0.0.8", "3128"};
  p.mBehaviour = sl::HAS_PROXY;
  return p;
}

// The answers of a case, taken in order; shared with the worker thread.
struct Script {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Answer> ssh;
  std::deque<Answer> tunnel;
  std::deque<Answer> search;
  std::vector<std::string> searches;  // "<url> <modes>"
  int cancels = 0;
  // The manager's program-wide proxy, the attempt's own.
  sl::ProxyProperty attemptProxy;

  bool take(std::deque<Answer>& from, Answer* answer)
  {
    std::lock_guard<std::mutex> hold(lock);
    if (from.empty()) return false;
    *answer = from.front();
    from.pop_front();
    return true;
  }
};
Script* gScript = nullptr;

// What the network did to its components and its owner, on the owner thread.
struct Record {
  std::vector<unsigned> keepAlive;
  std::vector<unsigned> limits;
  std::vector<std::string> sshTargets;  // "<address> proxy|direct"
  std::vector<std::string> tunnelStarts;  // "<gateway> -> <destination> proxy|direct"
  std::vector<hx::ErrorID> tunnelStops;
  std::vector<std::string> outcomes;  // "connected", "failed <error>"
  std::vector<SSH_Network::CONNECTION_STATE> mainStates;  // as the change signal saw them
  int sshDisconnects = 0;
};

std::string errorText(hx::ErrorID e)
{
  std::ostringstream text;
  text << e;
  return text.str();
}

template <class F>
void postToOwner(const SmartPtr<hx::threading::ThreadInfo>& owner, F&& call)
{
  hx::threading::post2thread(owner, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap(std::forward<F>(call))));
}

// Posts calls of a fake to its owner thread that are dropped once the fake
// is gone.
class Later {
protected:
  template <class F>
  void later(const SmartPtr<hx::threading::ThreadInfo>& owner, F call)
  {
    const std::weak_ptr<int> alive = mAlive;
    postToOwner(owner, [alive, call] {
      if (!alive.expired()) call();
    });
  }

private:
  std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};

class ScriptedSshTunnel : public sl::SSH_Tunnel, private Later {
public:
  explicit ScriptedSshTunnel(Record& record) : mRecord(record) {}
  void init(const ErrorCallback& done) override
  {
    postToOwner(getThreadInfo(), [done] { done(hx::NoError); });
  }
  void exit(const boost::function<void()>& done) override
  {
    end(hx::sl_DisconnectByUser);
    postToOwner(getThreadInfo(), [done] { done(); });
  }
  void connect(const sl::Url_w_SSH_Auth& server, const sl::ProxyProperty& proxy,
               const boost::function<void()>& onConnected, const ErrorCallback& onEnd, unsigned int limitMs) override
  {
    mRecord.limits.push_back(limitMs);
    const bool viaProxy = (proxy.mBehaviour & sl::HAS_PROXY) != 0;
    mRecord.sshTargets.push_back(server.getUrl().toStringAsIP() + (viaProxy ? " proxy" : " direct") + " " +
                                 server.getUrl().getLogin());
    Answer answer;
    if (!gScript->take(gScript->ssh, &answer)) {
      // No answer scripted: the connect stays under way until a disconnect.
      mOnEnd = onEnd;
      mState = CONNECTING;
      return;
    }
    if (!answer.ok) {
      mLastError = answer.error;
      postToOwner(getThreadInfo(), [onEnd, answer] { onEnd(answer.error); });
      return;
    }
    mState = CONNECTED;
    mOnEnd = onEnd;
    postToOwner(getThreadInfo(), [onConnected] { onConnected(); });
    if (answer.error != hx::NoError) {
      later(getThreadInfo(), [this, answer] { end(answer.error); });
    }
  }
  void disconnect() override
  {
    ++mRecord.sshDisconnects;
    end(hx::sl_DisconnectByUser);
  }
  hx::ErrorID getLastError() const override { return mLastError; }
  CONNECTION_STATE getState() const override { return mState; }

private:
  void end(hx::ErrorID reason)
  {
    if (mOnEnd.empty()) return;
    const ErrorCallback onEnd = mOnEnd;
    mOnEnd.clear();
    mState = DISCONNECTED;
    mLastError = reason;
    postToOwner(getThreadInfo(), [onEnd, reason] { onEnd(reason); });
  }

  Record& mRecord;
  ErrorCallback mOnEnd;
  hx::ErrorID mLastError = hx::NoError;
  CONNECTION_STATE mState = DISCONNECTED;
};

class ScriptedHttpTunnel : public sl::HTTP_Tunnel, private Later {
public:
  explicit ScriptedHttpTunnel(Record& record) : mRecord(record) {}
  void init() override {}
  void start(const sl::Url& gateway, const sl::Url& destination, const sl::ProxyProperty& proxy,
             StartedCallback onStarted, ResultCallback onResult) override
  {
    const bool viaProxy = (proxy.mBehaviour & sl::HAS_PROXY) != 0;
    mRecord.tunnelStarts.push_back(gateway.toString() + " -> " + destination.toStringAsIP() +
                                   (viaProxy ? " proxy" : " direct"));
    Answer answer;
    const bool scripted = gScript->take(gScript->tunnel, &answer);
    mOnResult = onResult;
    if (!scripted) return;
    if (!answer.ok) {
      later(getThreadInfo(), [this, answer] { end(answer.error); });
      return;
    }
    mLastError = hx::NoError;
    postToOwner(getThreadInfo(), [onStarted] { onStarted(sl::Url::createFromServerAndPort("127.0.0.1", 16000)); });
    // Listening, then broken down by itself.
    if (answer.error != hx::NoError) later(getThreadInfo(), [this, answer] { end(answer.error); });
  }
  // As the real tunnel: a stop for any other reason than the user's ends
  // with the connect error.
  void stop(hx::ErrorID reason) override
  {
    mRecord.tunnelStops.push_back(reason);
    if (mOnResult.empty()) return;
    const hx::ErrorID result = reason == hx::sl_DisconnectByUser ? reason : hx::sl_HTTP_TunnelConnectError;
    later(getThreadInfo(), [this, result] { end(result); });
  }
  void exit(boost::function<void()> done) override
  {
    postToOwner(getThreadInfo(), [done] { done(); });
  }
  hx::ErrorID lastError() const override { return mLastError; }

private:
  void end(hx::ErrorID error)
  {
    if (mOnResult.empty()) return;
    const ResultCallback onResult = mOnResult;
    mOnResult.clear();
    mLastError = error;
    onResult(error);
  }

  Record& mRecord;
  ResultCallback mOnResult;
  hx::ErrorID mLastError = hx::NoError;
};

// The detection of every job: one search answer per job.
class ScriptedDetection : public sl::DetectionInterface {
public:
  ScriptedDetection() { gScript->take(gScript->search, &mAnswer); }
  sl::Route detect(const sl::Route& request) override
  {
    std::unique_lock<std::mutex> hold(gScript->lock);
    gScript->searches.push_back(request.mUrl.toString() + " " + std::to_string(request.mMode));
    sl::Route route = request;
    if (mAnswer.hold) {
      gScript->changed.wait_for(hold, sl::testing::cLimit, [this] { return mCancelled; });
      route.mLastError = hx::hx_UserCanceldAction;
      return route;
    }
    route.mLastError = mAnswer.error;
    route.mMode = sl::DIRECT_SSL;
    route.mProxy = mAnswer.otherProxy ? otherProxy() : gScript->attemptProxy;
    return route;
  }
  void cancel() override
  {
    std::lock_guard<std::mutex> hold(gScript->lock);
    ++gScript->cancels;
    mCancelled = true;
    gScript->changed.notify_all();
  }
  void checkRoute(sl::Route&) override {}

private:
  Answer mAnswer;
  bool mCancelled = false;
};

sl::DetectionInterface::Pointer createScripted() { return sl::DetectionInterface::Pointer(new ScriptedDetection()); }

sl::Url_w_SSH_Auth sshServer()
{
  sl::Url url(std::string("127.0.0.1"), 2222);
  url.setLogin("tirem");
  return sl::Url_w_SSH_Auth(url, "", "* ssh-ed25519 AAAA", "");
}

class SSH_NetworkTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    sl::InitializeSerialization();
    gScript = &mScript;
    sl::DetectionInterface::pushCreateDetectionMethod(&createScripted);
    mManager = std::make_unique<sl::ConnectionSettingsManager>();
    mScript.attemptProxy = mManager->getAppWideProxy();
    ASSERT_TRUE(mOwner.run([this] {
      mNetwork = std::make_unique<SSH_Network>(std::make_unique<ScriptedSshTunnel>(mRecord),
                                               std::make_unique<ScriptedHttpTunnel>(mRecord));
      mNetwork->notifyChangeSignal().connect(this, &SSH_NetworkTest::onMainState, mNetwork->getThreadInfo());
      mNetwork->init(
          *mManager, [this](unsigned ms) { mRecord.keepAlive.push_back(ms); }, [](hx::ErrorID) {});
    }));
  }
  void TearDown() override
  {
    if (mNetwork) {
      EXPECT_TRUE(mOwner.run([this] { mNetwork.reset(); }));
    }
    mManager.reset();
    sl::DetectionInterface::popCreateDetectionMethod();
    gScript = nullptr;
    sl::ReleaseSerialization();
  }

  // The emission queued before a deletion still reaches this receiver.
  void onMainState()
  {
    if (mNetwork) mRecord.mainStates.push_back(mNetwork->state());
  }

  void connect(unsigned budgetMs = 120000)
  {
    ASSERT_TRUE(mOwner.run([this, budgetMs] {
      mNetwork->connect(
          sshServer(), sl::Url("http://gateway.example:80"), sl::Url("https://gateway.example:443"),
          [this] { mRecord.outcomes.push_back("connected"); },
          [this](hx::ErrorID e) { mRecord.outcomes.push_back("failed " + errorText(e)); }, budgetMs);
    }));
  }
  // Waits until the owner saw `n` outcomes, then lets the owner's queue run
  // dry of what they caused.
  bool awaitOutcomes(size_t n)
  {
    const bool reached = waitFor([&] {
      size_t seen = 0;
      mOwner.run([&] { seen = mRecord.outcomes.size(); });
      return seen >= n;
    });
    for (int i = 0; i < 3; ++i) mOwner.run([] {});
    return reached;
  }
  std::vector<State> steps()
  {
    std::vector<State> out;
    mOwner.run([&] { out = sl::testing::stepsOf(*mNetwork); });
    return out;
  }
  template <class F>
  void onOwner(F fn)
  {
    ASSERT_TRUE(mOwner.run([this, fn] { fn(*mNetwork); }));
  }

  hx::time::testing::FakeWallClock mClock;
  Script mScript;
  Record mRecord;
  QueueThread mOwner{"ssh network owner"};
  std::unique_ptr<sl::ConnectionSettingsManager> mManager;
  std::unique_ptr<SSH_Network> mNetwork;
};

std::string stepsText(const std::vector<State>& steps)
{
  std::ostringstream text;
  for (State s : steps) text << s << ",";
  return text.str();
}

constexpr State Main = SSH_Network::ConnectMain, Ssh = SSH_Network::ConnectOverSSH_Tunnel,
                SshFailed = SSH_Network::OnConnectOverSSH_TunnelFailure,
                TryHttps = SSH_Network::TryStartHTTPS_Detection, FindHttps = SSH_Network::FindAlternativeHTTPS_Route,
                FoundHttps = SSH_Network::OnFoundAlternativeHTTPS_Route,
                NoHttps = SSH_Network::OnFoundNoAlternativeHTTPS_Route,
                TryHttpsTunnel = SSH_Network::TryEstablishHTTPS_Tunnel,
                HttpsTunnel = SSH_Network::EstablishHTTPS_Tunnel, TryHttp = SSH_Network::TryEtablishHTTP_Tunnel,
                FindHttp = SSH_Network::FindAlternativeHTTP_Route, NoHttp = SSH_Network::OnFoundNoAlternativeHTTP_Route,
                HttpTunnel = SSH_Network::EstablishHTTP_Tunnel, Started = SSH_Network::OnTunnelStarted,
                TunnelSshFailed = SSH_Network::OnStartSSH_TunnelFinallyFailed,
                HttpsFailed = SSH_Network::OnStartHTTPS_TunnelFinallyFailed,
                HttpFailed = SSH_Network::OnStartHTTP_TunnelFinallyFailed, Retry = SSH_Network::RetryConnect,
                Success = SSH_Network::OnConnectSuccess, Failed = SSH_Network::OnConnectFailed,
                Disconnected = SSH_Network::OnDisconnected;

struct Case {
  const char* name;
  int modes;
  unsigned budgetMs;
  std::vector<Answer> ssh, tunnel, search;
  std::vector<State> steps;
  std::vector<unsigned> keepAlive, limits;
  std::vector<std::string> outcomes;
  SSH_Network::CONNECTION_STATE finalState;
};

// The HTTP tunnel fails every time: three retries, then the end.
std::vector<State> fourHttpFailures()
{
  std::vector<State> steps;
  for (int i = 0; i < 4; ++i) steps.insert(steps.end(), {Main, TryHttp, FindHttp, NoHttp, HttpTunnel, HttpFailed, Retry});
  steps.back() = Failed;
  return steps;
}

const hx::ErrorID cTunnelError = hx::sl_HTTP_TunnelConnectError;

TEST_F(SSH_NetworkTest, ScriptedComponentsLeadThroughTheExpectedSteps)
{
  const int all = sl::ALL_CONNECTION_MODI;
  const int httpOnly = sl::HTTP_POST;
  const auto S = SSH_Network::CONNECTED;
  const auto D = SSH_Network::DISCONNECTED;
  const Case cases[] = {
      // First: the SSH tunnel has no last error yet either.
      {"neither tunnel allowed: no network activity", sl::DIRECT_CONNECTION, 120000, {}, {}, {},
       {Main, TryHttp, Failed}, {}, {}, {"failed NoError"}, D},
      {"direct", all, 120000, {ok()}, {}, {}, {Main, Ssh, Success}, {60000}, {4000}, {"connected"}, S},
      {"a short budget caps the direct ssh", all, 2500, {ok()}, {}, {}, {Main, Ssh, Success}, {60000}, {2500},
       {"connected"}, S},
      {"a spent budget gives a limit of 0", all, 0, {ok()}, {}, {}, {Main, Ssh, Success}, {60000}, {0},
       {"connected"}, S},
      {"closed by proxy, no other route: HTTPS tunnel", all, 120000, {fails(hx::sl_ConnectionClosedByProxy), ok()},
       {ok()}, {sameProxy()},
       {Main, Ssh, SshFailed, TryHttps, FindHttps, NoHttps, TryHttpsTunnel, HttpsTunnel, Started, Success},
       {60000, 5000}, {4000, 12000}, {"connected"}, S},
      {"the tunnel's ssh gets what is left of the budget", all, 5000, {fails(hx::sl_ConnectionRefused), ok()},
       {ok()}, {sameProxy()},
       {Main, Ssh, SshFailed, TryHttps, FindHttps, NoHttps, TryHttpsTunnel, HttpsTunnel, Started, Success},
       {60000, 5000}, {4000, 5000}, {"connected"}, S},
      {"another proxy: direct again, then the tunnel without a second search", all, 120000,
       {fails(hx::sl_ConnectionRefused), fails(hx::sl_UnsupportedProxyAuthType), ok()}, {ok()}, {found()},
       {Main, Ssh, SshFailed, TryHttps, FindHttps, FoundHttps, Main, Ssh, SshFailed, TryHttps, TryHttpsTunnel,
        HttpsTunnel, Started, Success},
       {60000, 60000, 5000}, {4000, 4000, 12000}, {"connected"}, S},
      {"no internet for either search", all, 120000, {fails(hx::sl_ConnectionRefused)}, {},
       {fails(hx::sl_NotConnectedToInternet), fails(hx::sl_NotConnectedToInternet)},
       {Main, Ssh, SshFailed, TryHttps, FindHttps, NoHttps, TryHttp, FindHttp, NoHttp, Failed}, {60000}, {4000},
       {"failed sl_NotConnectedToInternet"}, D},
      {"wrong ssh credentials end at once", all, 120000, {fails(hx::sl_WrongSSHTunnelCredentials)}, {}, {},
       {Main, Ssh, SshFailed, Failed}, {60000}, {4000}, {"failed sl_WrongSSHTunnelCredentials"}, D},
      {"an invalid server certificate ends at once", all, 120000, {fails(hx::sl_InvalidServerCertificate)}, {}, {},
       {Main, Ssh, SshFailed, Failed}, {60000}, {4000}, {"failed sl_InvalidServerCertificate"}, D},
      {"the HTTPS search needs a proxy login", all, 120000, {fails(hx::sl_ConnectionRefused)}, {},
       {fails(hx::sl_WrongProxyCredentials)}, {Main, Ssh, SshFailed, TryHttps, FindHttps, NoHttps, Failed},
       {60000}, {4000}, {"failed sl_WrongProxyCredentials"}, D},
      {"the HTTPS tunnel fails: the HTTP tunnel next", all, 120000, {fails(hx::sl_ConnectionRefused), ok()},
       {fails(cTunnelError), ok()}, {sameProxy(), sameProxy()},
       {Main, Ssh, SshFailed, TryHttps, FindHttps, NoHttps, TryHttpsTunnel, HttpsTunnel, HttpsFailed, TryHttp,
        FindHttp, NoHttp, HttpTunnel, Started, Success},
       {60000, 5000}, {4000, 12000}, {"connected"}, S},
      {"a proxy refusing the tunnel's login ends the attempt", all, 120000, {fails(hx::sl_ConnectionRefused)},
       {fails(hx::sl_WrongProxyCredentials)}, {sameProxy()},
       {Main, Ssh, SshFailed, TryHttps, FindHttps, NoHttps, TryHttpsTunnel, HttpsTunnel, HttpsFailed, Failed},
       {60000}, {4000}, {"failed sl_WrongProxyCredentials"}, D},
      {"the HTTP tunnel fails four times", httpOnly, 120000, {},
       {fails(cTunnelError), fails(cTunnelError), fails(cTunnelError), fails(cTunnelError)},
       {sameProxy(), sameProxy(), sameProxy(), sameProxy()}, fourHttpFailures(), {}, {},
       {"failed sl_UnknownNetworkProperties"}, D},
      {"the ssh through the HTTPS tunnel fails first: the tunnel's end decides", all, 120000,
       {fails(hx::sl_ConnectionRefused), fails(hx::sl_TimeOut), ok()}, {ok(), ok()}, {sameProxy(), sameProxy()},
       {Main, Ssh, SshFailed, TryHttps, FindHttps, NoHttps, TryHttpsTunnel, HttpsTunnel, Started, TunnelSshFailed,
        HttpsFailed, TryHttp, FindHttp, NoHttp, HttpTunnel, Started, Success},
       {60000, 5000, 5000}, {4000, 12000, 12000}, {"connected"}, S},
      {"the ssh through the HTTP tunnel fails: a retry", httpOnly, 120000, {fails(hx::sl_TimeOut), ok()},
       {ok(), ok()}, {sameProxy(), sameProxy()},
       {Main, TryHttp, FindHttp, NoHttp, HttpTunnel, Started, TunnelSshFailed, HttpFailed, Retry, Main, TryHttp,
        FindHttp, NoHttp, HttpTunnel, Started, Success},
       {5000, 5000}, {12000, 12000}, {"connected"}, S},
      {"the HTTPS tunnel breaks down before its ssh ends: the HTTP tunnel next", all, 120000,
       {fails(hx::sl_ConnectionRefused), fails(hx::sl_ConnectionClosed), ok()},
       {okThenEnds(cTunnelError), ok()}, {sameProxy(), sameProxy()},
       {Main, Ssh, SshFailed, TryHttps, FindHttps, NoHttps, TryHttpsTunnel, HttpsTunnel, Started, HttpsFailed,
        TunnelSshFailed, TryHttp, FindHttp, NoHttp, HttpTunnel, Started, Success},
       {60000, 5000, 5000}, {4000, 12000, 12000}, {"connected"}, S},
      {"a direct connection lost", all, 120000, {okThenEnds(hx::sl_DisconnectByServer)}, {}, {},
       {Main, Ssh, Success, SshFailed, Disconnected}, {60000}, {4000}, {"connected", "failed sl_DisconnectByServer"},
       D},
      {"a connection through the HTTPS tunnel lost: again through the HTTP tunnel", all, 120000,
       {fails(hx::sl_ConnectionRefused), okThenEnds(hx::sl_DisconnectByServer), ok()}, {ok(), ok()},
       {sameProxy(), sameProxy()},
       {Main, Ssh, SshFailed, TryHttps, FindHttps, NoHttps, TryHttpsTunnel, HttpsTunnel, Started, Success,
        TunnelSshFailed, HttpsFailed, TryHttp, FindHttp, NoHttp, HttpTunnel, Started, Success},
       {60000, 5000, 5000}, {4000, 12000, 12000}, {"connected", "connected"}, S},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mScript.ssh.assign(c.ssh.begin(), c.ssh.end());
    mScript.tunnel.assign(c.tunnel.begin(), c.tunnel.end());
    mScript.search.assign(c.search.begin(), c.search.end());
    onOwner([&c, this](SSH_Network& network) {
      mRecord = Record();
      network.resetTransitionHistory();
      mManager->setAppWideModi(static_cast<sl::CONNECTION_MODI>(c.modes));
      mManager->clearCache();
    });
    connect(c.budgetMs);
    ASSERT_TRUE(awaitOutcomes(c.outcomes.size())) << stepsText(steps());
    EXPECT_EQ(stepsText(steps()), stepsText(c.steps));
    onOwner([&c, this](SSH_Network& network) {
      EXPECT_EQ(mRecord.outcomes, c.outcomes);
      EXPECT_EQ(mRecord.keepAlive, c.keepAlive);
      EXPECT_EQ(mRecord.limits, c.limits);
      EXPECT_EQ(network.state(), c.finalState);
      EXPECT_TRUE(mScript.ssh.empty() && mScript.tunnel.empty() && mScript.search.empty()) << "answers left";
    });
    // An attempt that ended leaves nothing running behind.
    if (c.finalState == SSH_Network::CONNECTED) {
      onOwner([](SSH_Network& network) { network.disconnect(); });
      awaitOutcomes(c.outcomes.size() + 1);
    }
  }
}

TEST_F(SSH_NetworkTest, TunnelledSshGoesToTheTunnelsLocalEndWithTheCredentialsAndNoProxy)
{
  mScript.ssh = {fails(hx::sl_ConnectionRefused), fails(hx::sl_UnsupportedProxyAuthType), ok()};
  mScript.tunnel = {ok()};
  mScript.search = {found()};
  connect();
  ASSERT_TRUE(awaitOutcomes(1));
  onOwner([this](SSH_Network& network) {
    const std::vector<std::string> targets = {"127.0.0.1:2222 direct tirem", "127.0.0.1:2222 proxy tirem",
                                              "127.0.0.1:16000 direct tirem"};
    EXPECT_EQ(mRecord.sshTargets, targets);
    // The tunnel goes through the proxy the search found, to the fixed
    // destination behind the HTTPS gateway.
    const std::vector<std::string> starts = {"https://gateway.example:443/ -> 127.0.0.1:443 proxy"};
    EXPECT_EQ(mRecord.tunnelStarts, starts);
    EXPECT_EQ(network.lastConnectionProperties().mTunnelUrl.toStringAsIP(), "127.0.0.1:16000");
    EXPECT_TRUE(network.lastConnectionProperties().mProxy.equals(otherProxy()));
  });
  std::lock_guard<std::mutex> hold(mScript.lock);
  ASSERT_EQ(mScript.searches.size(), 1u);
  EXPECT_EQ(mScript.searches[0], "https://gateway.example:443/ " + std::to_string(sl::MODI_FOR_HTTPS));
}

TEST_F(SSH_NetworkTest, DisconnectWhileConnectingEndsInOnDisconnectedWithTheUsersCode)
{
  // The ssh gets no answer: it is still connecting when the user ends it.
  connect();
  onOwner([this](SSH_Network& network) {
    EXPECT_TRUE(network.isConnecting());
    network.disconnect();
  });
  ASSERT_TRUE(awaitOutcomes(1));
  const std::vector<State> expected = {Main, Ssh, Disconnected};
  EXPECT_EQ(stepsText(steps()), stepsText(expected));
  onOwner([this](SSH_Network& network) {
    EXPECT_EQ(mRecord.outcomes, std::vector<std::string>{"failed sl_DisconnectByUser"});
    EXPECT_EQ(network.state(), SSH_Network::DISCONNECTED);
    EXPECT_EQ(network.lastError(), hx::sl_DisconnectByUser);
    EXPECT_EQ(mRecord.tunnelStops, std::vector<hx::ErrorID>{hx::sl_DisconnectByUser});
    // Nothing of the attempt runs any more: a second disconnect reports nothing.
    network.disconnect();
  });
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(mOwner.run([] {}));
  onOwner([this](SSH_Network&) { EXPECT_EQ(mRecord.outcomes.size(), 1u); });
}

TEST_F(SSH_NetworkTest, DisconnectDuringARouteSearchStopsItOnTheNetworksOwnManager)
{
  mScript.ssh = {fails(hx::sl_ConnectionRefused)};
  mScript.search = {held()};
  connect();
  ASSERT_TRUE(waitFor([this] {
    std::lock_guard<std::mutex> hold(mScript.lock);
    return !mScript.searches.empty();
  }));
  onOwner([](SSH_Network& network) { network.disconnect(); });
  ASSERT_TRUE(awaitOutcomes(1));
  {
    std::lock_guard<std::mutex> hold(mScript.lock);
    EXPECT_EQ(mScript.cancels, 1);
  }
  const std::vector<State> expected = {Main, Ssh, SshFailed, TryHttps, FindHttps, Disconnected};
  EXPECT_EQ(stepsText(steps()), stepsText(expected));
  onOwner([this](SSH_Network&) {
    EXPECT_EQ(mRecord.outcomes, std::vector<std::string>{"failed sl_DisconnectByUser"});
  });
}

TEST_F(SSH_NetworkTest, ASecondConnectWhileConnectingIsRefusedAndTheFirstGoesOn)
{
  norvale::testing::LogCapture log;
  connect();
  int refusedCalls = 0;
  onOwner([&refusedCalls](SSH_Network& network) {
    network.connect(
        sshServer(), sl::Url("http://other.example"), sl::Url("https://other.example"), [&] { ++refusedCalls; },
        [&](hx::ErrorID) { ++refusedCalls; }, 1000);
  });
  const auto lines = log.linesWith("SSH_Network is in wrong state for calling connect.");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, hx::LogError);
  onOwner([](SSH_Network& network) {
    EXPECT_TRUE(network.isConnecting());
    network.disconnect();
  });
  ASSERT_TRUE(awaitOutcomes(1));
  EXPECT_EQ(refusedCalls, 0);
  onOwner([this](SSH_Network&) {
    EXPECT_EQ(mRecord.sshTargets.size(), 1u);
    EXPECT_EQ(mRecord.outcomes, std::vector<std::string>{"failed sl_DisconnectByUser"});
  });
}

TEST_F(SSH_NetworkTest, TheMainStateSignalIsAlwaysQueued)
{
  mScript.ssh = {ok()};
  onOwner([this](SSH_Network& network) {
    network.connect(sshServer(), sl::Url("http://g"), sl::Url("https://g"), [] {}, [](hx::ErrorID) {}, 1000);
    // Changed, but not told inside the call.
    EXPECT_EQ(network.state(), SSH_Network::CONNECTING);
    EXPECT_TRUE(mRecord.mainStates.empty());
  });
  ASSERT_TRUE(waitFor([this] {
    size_t n = 0;
    mOwner.run([&] { n = mRecord.mainStates.size(); });
    return n >= 2;
  }));
  onOwner([this](SSH_Network& network) {
    // Each emission reads the state when it runs.
    const std::vector<SSH_Network::CONNECTION_STATE> seen = {SSH_Network::CONNECTING, SSH_Network::CONNECTED};
    EXPECT_EQ(mRecord.mainStates, seen);
    EXPECT_EQ(network.state(), SSH_Network::CONNECTED);
    EXPECT_TRUE(network.isSSH_TunnelConnected());
    const size_t before = mRecord.mainStates.size();
    // No change, no emission.
    network.set(SSH_Network::CONNECTED);
    network.set(SSH_Network::DISCONNECTED);
    EXPECT_EQ(mRecord.mainStates.size(), before);
  });
  onOwner([this](SSH_Network&) { EXPECT_EQ(mRecord.mainStates.back(), SSH_Network::DISCONNECTED); });
}

TEST_F(SSH_NetworkTest, CallbacksQueuedWhenTheNetworkIsDeletedAreDropped)
{
  mScript.ssh = {ok()};
  onOwner([this](SSH_Network& network) {
    network.connect(
        sshServer(), sl::Url("http://g"), sl::Url("https://g"), [this] { mRecord.outcomes.push_back("connected"); },
        [this](hx::ErrorID) { mRecord.outcomes.push_back("failed"); }, 1000);
    // The ssh's answer is queued behind this call.
    mNetwork.reset();
  });
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(mOwner.run([] {}));
  EXPECT_TRUE(mRecord.outcomes.empty());
}

TEST_F(SSH_NetworkTest, ExitEndsTheSshTunnelThenTheHttpTunnel)
{
  bool done = false;
  onOwner([&done](SSH_Network& network) { network.exit([&done] { done = true; }); });
  ASSERT_TRUE(waitFor([&] {
    bool seen = false;
    mOwner.run([&] { seen = done; });
    return seen;
  }));
}

TEST_F(SSH_NetworkTest, TheHistoryOfADirectSuccessIsDumpedWithItsRoute)
{
  norvale::testing::LogCapture log;
  mScript.ssh = {ok()};
  connect();
  ASSERT_TRUE(awaitOutcomes(1));
  const auto lines = log.linesWith("SSH_Network::dumpTransitionHistory");
  ASSERT_EQ(lines.size(), 1u);
  const std::string& text = lines[0].text;
  EXPECT_NE(text.find("    step: ConnectMain, id: 0, duration: 0 ms, result: NoError\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    step: ConnectOverSSH_Tunnel, id: 1, duration: 0 ms, result: NoError, last used route: "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("    step: OnConnectSuccess, id: 2"), std::string::npos) << text;
  EXPECT_EQ(text.find("OnConnectSuccess, id: 2, duration"), std::string::npos) << text;
}

}  // namespace
