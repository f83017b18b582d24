// The connection to the server with real processes: the SSH network with
// Debian's ssh (through our watchrun) against the test binary's sshd, whose
// dynamic forwarding is the SOCKS5 port, and the local service on the fixed
// ports of the server's side, 8080 (web documents) and 8123 (JSON-RPC), in
// a network namespace of its own (service_layer.netns.ServerHandshake).
// The handshake reads both documents through `ssh -D`; the RPC service and
// the services on it then reach the JSON-RPC services the same way.
//
// The layer timer ticks on a thread of the test at the pace of the real
// clock, so that a test can also hold it and let a minute of timers pass at
// once.
#include "network/NetworkConnectionService_w_ServerHandshake.h"

#include "CooperativeSleep.h"
#include "SshTesting.h"
#include "TestFolders.h"
#include "TextConversion.h"
#include "TimerSupport.h"
#include "time/LayerTimer.h"
#include "lifetime/Serialization.h"
#include "middleware/common/ConnectionOverSocks5Factory.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "network/KeepAliveService.h"
#include "network/KeyValueService.h"
#include "network/LoopbackService.h"
#include "network/WebAccessService.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "private/TiremCoreApplication.h"
#include "rpc/RpcServiceImpl.h"
#include "service/ServiceRepository.h"
#include "support/FakeNetwork.h"
#include "support/ServiceProcess.h"
#include "support/WebDocumentsControl.h"
#include "network/support/SshLogin.h"
#include "threading/Post.h"
#include "time/DateTime.h"
#include "transport/SSHClientKey.h"
#include "transport/SSH_Network.h"
#include "transport/Url_w_SSH_Auth.h"

#include <boost/scoped_ptr.hpp>

#include <gtest/gtest.h>


#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Handshake = service::NetworkConnectionService_w_ServerHandshake;
using Endpoint = service::middleware::RpcEndpointOverTransportLayer;
using Fields = service::KeyValueService::Fields;
using service::ProxySettings;

// The operating system as host "mac-1", process 0x1234.
class FakeOs : public service::OS_AbstractionServiceImpl {
public:
  std::string hostName() const override { return "mac-1"; }
  long currentProcessId() override { return 4660; }
};

// The ticks the test's layer timer has served.
std::atomic<std::uint64_t> gServedTicks{0};

// The real keep-alive, with the periods the connection hands it and the
// tick of the last change.
class PeriodRecordingKeepAlive : public service::KeepAliveService {
public:
  void enable(unsigned int periodMs) override
  {
    gPeriods.push_back(periodMs);
    gEnabledAtTick = gServedTicks.load();
    KeepAliveService::enable(periodMs);
  }
  static inline std::vector<unsigned int> gPeriods;
  static inline std::uint64_t gEnabledAtTick = 0;
};

// The layer timer of the test, ticked by a thread of its own: one tick per
// tick period unless held, plus the ticks of a jump.
class PacedLayerTimer {
public:
  static constexpr unsigned cTickMs = 16;

  PacedLayerTimer() : mThread([this] { run(); }) {}
  ~PacedLayerTimer()
  {
    mStop = true;
    mThread.join();
  }
  void hold(bool held) { mHeld = held; }
  // Serves `ticks` ticks on the timer's thread and returns once they ran.
  void jump(unsigned ticks)
  {
    mJump += ticks;
    while (mJump.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

private:
  void run()
  {
    while (!mStop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(cTickMs));
      const unsigned jumped = mJump.load();
      const unsigned n = jumped + (mHeld ? 0 : 1);
      for (unsigned i = 0; i < n; ++i) {
        mTimer.ticks(1);
        ++gServedTicks;
      }
      mJump -= jumped;
    }
  }

  hx::testsupport::DrivenLayerTimer mTimer{cTickMs};
  std::atomic<bool> mStop{false};
  std::atomic<bool> mHeld{false};
  std::atomic<unsigned> mJump{0};
  std::thread mThread;
};

// Waits on the main thread, its events running, until `done` or the limit.
template <class F>
bool waitOnMain(F done, std::chrono::milliseconds limit = std::chrono::seconds(40))
{
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    performSleepEx(5);
  }
  return true;
}

class HandshakeEndToEnd : public sl::testing::SshTest {
protected:
  void SetUp() override
  {
    if (!norvale::testing::inOwnNetworkNamespace())
      GTEST_SKIP() << "takes fixed ports: runs in the ctest entry service_layer.netns.ServerHandshake";
    SshTest::SetUp();
    mServer = sshd();
    if (!mServer) GTEST_SKIP();
    service::testing::prepareSshLogin(*mServer);
    PeriodRecordingKeepAlive::gPeriods.clear();
    mApp = std::make_unique<hx::TiremCoreApplication>("service_layer_tests");
    ASSERT_EQ(sl::InitializeSerialization(), hx::NoError);

    mService = std::make_unique<nsvc::test::ServiceProcess>(
        NORVALE_SERVICE_EXE, std::vector<std::string>{"--web-port", "8080", "--rpc-port", "8123"});
    ASSERT_TRUE(mService->started());
    ASSERT_EQ(mService->port("web"), 8080);
    ASSERT_EQ(mService->port("rpc"), 8123);
  }
  void TearDown() override
  {
    mTimer.hold(false);
    if (mSecond) {
      mSecondNetwork->setConnected(false);
      waitOnMain([this] { return !mSecond->isConnected(); }, std::chrono::seconds(5));
      mSecond.reset();
      mSecondNetwork.reset();
    }
    mRpc.reset();
    mEndpoint.reset();
    mConnection.reset();
    mRegistry.reset();
    mService.reset();
    if (sl::IsSerializationInitialized()) sl::ReleaseSerialization();
    mApp.reset();
    sl::SSHClientKey::setPath("");
    if (mServer) SshTest::TearDown();
  }

  // The registry with the connection (and the web access) only, or with
  // the RPC service and the services on it as well.
  void makeRegistry(bool withRpc)
  {
    mRegistry = std::make_unique<service::ServiceRepository>();
    mRegistry->registerType<Handshake>();
    mRegistry->registerType<service::WebAccessService>();
    mRegistry->registerType<PeriodRecordingKeepAlive>();
    const SmartPtr<service::Service> made = mRegistry->instance(service::NetworkConnectionService::cServiceName);
    mConnection = SmartPtr<Handshake>(static_cast<Handshake*>(made.get()));
    ASSERT_TRUE(mConnection);
    ASSERT_TRUE(waitOnMain([this] { return mConnection->state() != Handshake::INITIALIZING; }));
    if (!withRpc) return;
    const SmartPtr<service::NetworkConnectionService> network(mConnection.get());
    boost::scoped_ptr<service::middleware::JSON_ChannelFactory> factory(
        new service::middleware::ConnectionOverSocks5Factory(sl::Url("127.0.0.1", 8123), network));
    mEndpoint = new Endpoint(network, factory, service::RpcServiceImpl::cDefaultTimeOutMs);
    const SmartPtr<service::middleware::RpcEndpoint> given(mEndpoint.get());
    mRegistry->registerType<FakeOs>();
    mRegistry->registerType<service::RpcServiceImpl>([given](service::Service* service) {
      service::RpcServiceImpl::configure(service, given, service::RpcServiceImpl::cDefaultTimeOutMs);
    });
    mRegistry->registerType<service::LoopbackService>();
    mRegistry->registerType<service::KeyValueService>();
    mRpc = SmartPtr<service::RpcServiceImpl>(
        static_cast<service::RpcServiceImpl*>(mRegistry->instance<service::RpcService>().get()));
    ASSERT_TRUE(mRpc);
  }

  sl::Url_w_SSH_Auth server() const
  {
    return service::testing::sshServerAt(*mServer, static_cast<unsigned>(mServer->port()));
  }

  // Connects and waits for the one answer: "ok" or the error's name.
  std::string connect()
  {
    std::string answer;
    mConnection->connect(
        server(), ProxySettings(), ProxySettings(), [&answer] { answer = "ok"; },
        [&answer](hx::ErrorID e) { answer = hx::toString(e); });
    EXPECT_TRUE(waitOnMain([&] { return !answer.empty(); }));
    return answer;
  }

  std::size_t fetches(const std::string& path) { return service::testing::documentFetches(*mService, path); }
  // The requests of the call log that contain `match`.
  std::size_t logged(const std::string& match)
  {
    const std::string answer =
        mService->command(R"({"cmd":"log.wait","direction":"in","count":1,"timeoutMs":0,"match":)" +
                          service::testing::jsonQuoted(match) + "}");
    std::size_t count = 0;
    for (std::size_t at = answer.find("\"text\":"); at != std::string::npos; at = answer.find("\"text\":", at + 1))
      ++count;
    return count;
  }

  // A second client of the JSON-RPC services, straight to port 8123, its
  // name bound.
  void startSecondClient()
  {
    mSecondNetwork = new service::testing::FakeNetwork;
    boost::scoped_ptr<service::middleware::JSON_ChannelFactory> factory(
        new service::middleware::LocalConnectionFactory(sl::Url("127.0.0.1", 8123), mSecondNetwork));
    mSecond = new Endpoint(mSecondNetwork, factory, 5000);
    mSecond->home("second");
    mSecondNetwork->setConnected(true);
    ASSERT_TRUE(waitOnMain([this] { return mSecond->isConnected(); }));
    const auto bound = std::make_shared<bool>(false);
    mSecond->rpc(
        service::middleware::Addr("server/auth::bindEndpoint"), R"(["second","uid-2"])",
        [bound](const std::string&) { *bound = true; }, [](hx::ErrorID) {});
    ASSERT_TRUE(waitOnMain([&] { return *bound; }));
  }

  PacedLayerTimer mTimer;
  // What the callbacks of the services deliver; they may still come while
  // the registry is torn down.
  std::vector<std::string> mErrors;
  std::vector<Fields> mGot;
  std::vector<Fields> mPushed;
  norvale::testing::Sshd* mServer = nullptr;
  std::unique_ptr<hx::TiremCoreApplication> mApp;
  std::unique_ptr<nsvc::test::ServiceProcess> mService;
  std::unique_ptr<service::ServiceRepository> mRegistry;
  SmartPtr<Handshake> mConnection;
  SmartPtr<Endpoint> mEndpoint;
  SmartPtr<service::RpcServiceImpl> mRpc;
  SmartPtr<service::testing::FakeNetwork> mSecondNetwork;
  SmartPtr<Endpoint> mSecond;
};

TEST_F(HandshakeEndToEnd, ConnectReadsBothDocumentsThroughSshAndRefusedVersionClosesTheTunnel)
{
  makeRegistry(false);
  ASSERT_EQ(connect(), "ok");
  EXPECT_TRUE(mConnection->isConnected());
  EXPECT_EQ(mConnection->handshakeState(), Handshake::CONNECTED);
  EXPECT_EQ(fetches("/alive/check.json"), 1u);
  EXPECT_EQ(fetches("/services.json"), 1u);
  // The local service's own documents name its bucket and its addresses.
  EXPECT_FALSE(mConnection->getS3BucketName().empty());
  EXPECT_EQ(mConnection->getPortalBaseUrl().getPortAsInt(), 8080);
  EXPECT_EQ(mConnection->getJumpLinkBaseUrl().getServer(), "127.0.0.1");

  mConnection->disconnect();
  ASSERT_TRUE(waitOnMain([this] { return mConnection->isClosed(); }));
  ASSERT_TRUE(service::testing::serveDocument(*mService, "/alive/check.json", R"(["ok",["9999","*"]])"));
  EXPECT_EQ(connect(), hx::toString(hx::sl_ProtocollVersionToOld));
  EXPECT_EQ(fetches("/alive/check.json"), 2u);
  EXPECT_EQ(fetches("/services.json"), 1u);
  EXPECT_FALSE(mConnection->isConnected());
  EXPECT_EQ(mConnection->lastError(), hx::sl_ProtocollVersionToOld);
  EXPECT_TRUE(waitOnMain([this] { return mConnection->isClosed(); }, std::chrono::seconds(10)))
      << "the tunnel is closed after a refusal";
}

TEST_F(HandshakeEndToEnd, RpcServicesRunThroughTheHandshakenConnection)
{
  const long dayMs = 86'400'000;
  ASSERT_EQ(mService->command(R"({"cmd":"clock","offsetMs":)" + std::to_string(dayMs) + "}").rfind(R"({"ok":true)", 0),
            0u);
  makeRegistry(true);
  ASSERT_EQ(connect(), "ok");

  // Bound under the name of host and process, and the server's clock read.
  ASSERT_TRUE(waitOnMain([this] { return mRpc->isConnected(); }));
  EXPECT_EQ(mRpc->home(), "mac-1.$1234");
  EXPECT_EQ(logged(R"("method":"server/auth::bindEndpoint","params":["mac-1.$1234")"), 1u);
  const std::int64_t ahead = mRpc->currentServerTime().seconds() - hx::time::DateTime::Current().seconds();
  EXPECT_NEAR(static_cast<double>(ahead), dayMs / 1000.0, 5.0);

  // The key/value store: a combine, then a get of the fields.
  const SmartPtr<service::KeyValueService> kvs = mRegistry->instance<service::KeyValueService>();
  ASSERT_TRUE(kvs);
  std::vector<std::string>& errors = mErrors;
  const auto onError = [this](hx::ErrorID e) { mErrors.push_back(hx::toString(e)); };
  const auto combined = std::make_shared<bool>(false);
  kvs->combine("e2e-key", {{"b", "2"}, {"a", "1"}}, [combined] { *combined = true; }, onError);
  ASSERT_TRUE(waitOnMain([&] { return *combined || !errors.empty(); }));
  std::vector<Fields>& got = mGot;
  kvs->get("e2e-key", [this](const Fields& f) { mGot.push_back(f); }, onError);
  ASSERT_TRUE(waitOnMain([&] { return !got.empty() || !errors.empty(); }));
  ASSERT_EQ(got.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_EQ(got[0], (Fields{{"a", "1"}, {"b", "2"}}));

  // A subscription sees what a second client writes.
  std::vector<Fields>& pushed = mPushed;
  kvs->subscribe("e2e-key", [this](const Fields& f) { mPushed.push_back(f); }, onError);
  ASSERT_TRUE(waitOnMain([&] { return !pushed.empty() || !errors.empty(); }));
  startSecondClient();
  mSecond->rpc(
      service::middleware::Addr("server/kvs::combine"), R"(["e2e-key",[["c","3"]]])",
      [](const std::string&) {}, onError);
  ASSERT_TRUE(waitOnMain([&] { return pushed.size() >= 2 || !errors.empty(); }));
  EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
  EXPECT_EQ(pushed.back().at("c"), "3");

  // Keep-alive: the direct ssh asks for its period, which sends an echo at
  // once (lost when the link is not up yet) and then one each period,
  // counted from the change. The layer timer is held and moved on in steps,
  // noting the tick at which each echo reached the service.
  EXPECT_EQ(PeriodRecordingKeepAlive::gPeriods, std::vector<unsigned int>{sl::SSH_Network::cDirectKeepAliveMs});
  const std::string echo = R"("method":"server/loopback::echo","params":[])";
  mTimer.hold(true);
  const std::uint64_t enabled = PeriodRecordingKeepAlive::gEnabledAtTick;
  const std::uint64_t period = hx::time::LayerTimer::getTicksFromPeriodMs(sl::SSH_Network::cDirectKeepAliveMs);
  const std::uint64_t step = hx::time::LayerTimer::getTicksFromPeriodMs(2000);
  ASSERT_LT(gServedTicks.load() + step, enabled + period) << "the connect took most of a period";
  // The ticks at which echoes were seen; those a period or more after the
  // change are the periodic ones.
  std::vector<std::uint64_t> seenAt;
  std::vector<std::uint64_t> periodic;
  for (std::size_t count = logged(echo); periodic.size() < 2 && gServedTicks.load() < enabled + 2 * period + 8 * step;) {
    mTimer.jump(static_cast<unsigned>(step));
    waitOnMain([] { return false; }, std::chrono::milliseconds(30));
    for (const std::size_t now = logged(echo); count < now; ++count) {
      seenAt.push_back(gServedTicks.load());
      if (seenAt.back() + step >= enabled + period) periodic.push_back(seenAt.back());
    }
  }
  mTimer.hold(false);
  EXPECT_LE(seenAt.size() - periodic.size(), 1u) << "only the echo at the change comes early";
  ASSERT_EQ(periodic.size(), 2u) << ::testing::PrintToString(seenAt) << " from " << enabled;
  EXPECT_NEAR(static_cast<double>(periodic[1] - periodic[0]), static_cast<double>(period), 2.0 * step);
}

}  // namespace
