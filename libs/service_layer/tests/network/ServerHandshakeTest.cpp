// The server handshake over an SSH network of the test's own, whose SOCKS5
// port is the local service's recording SOCKS5 front: the two documents
// come from the service's scripted web documents through the real web
// access service. The running program's version is 2.1.0.0 (through the
// module source), and the block the server demands runs on a wall clock
// the test moves.
#include "network/NetworkConnectionService_w_ServerHandshake.h"

#include "CooperativeSleep.h"
#include "TextConversion.h"
#include "TimeTestSupport.h"
#include "io/Path.h"
#include "io/unix/ModuleSource.h"
#include "lifetime/Serialization.h"
#include "network/ServerProperties.h"
#include "network/WebAccessService.h"
#include "network/support/FakeSshNetwork.h"
#include "network/support/ServerConnectionDoubles.h"
#include "private/TiremCoreApplication.h"
#include "service/ServiceRepository.h"
#include "support/ClockSteps.h"
#include "support/ServiceProcess.h"
#include "support/WebDocumentsControl.h"
#include "threading/Post.h"
#include "transport/detection/ConnectionSettingsManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Handshake = service::NetworkConnectionService_w_ServerHandshake;
using service::ProxySettings;
using service::testing::ChangeCounter;
using service::testing::FakeSshNetwork;
using service::testing::RecordingKeepAlive;

using TestHandshake = service::testing::OnFakeSshNetwork<Handshake>;

// The running program as version 2.1.0.0.
class VersionSource : public hx::platform::ModuleSource {
public:
  std::string executablePath() override { return hx::io::Path::mProcessPathWithName; }
  bool ownEntry(const std::string& key, std::string& value) override
  {
    if (key == "CFBundleShortVersionString") value = "2.1.0";
    else if (key == "CFBundleVersion") value = "0";
    else return false;
    return true;
  }
};

// What the connects of a test were answered with, in order: "ok" or the
// error's name, each with the network's disconnect count at that moment.
struct HandshakeAnswers {
  std::vector<std::string> seen;
  std::vector<int> disconnectsSeen;
};

sl::Url_w_SSH_Auth keylessServerAt(const std::string& text) { return sl::Url_w_SSH_Auth(sl::Url(text), "", "", ""); }

class ServerHandshake : public ::testing::Test {
protected:
  void SetUp() override
  {
    mService = std::make_unique<nsvc::test::ServiceProcess>(NORVALE_SERVICE_EXE);
    ASSERT_TRUE(mService->started()) << "norvale-service did not start";
    mSavedPath = hx::io::Path::mProcessPathWithName;
    if (hx::io::Path::mProcessPathWithName.empty()) hx::io::Path::mProcessPathWithName = "/opt/norvale/norvale";
    mPreviousSource = hx::platform::setModuleSource(&mVersion);
    Handshake::teardownWaits(300, 3000);
    mApp = std::make_unique<hx::TiremCoreApplication>("service_layer_tests");
    ASSERT_EQ(sl::InitializeSerialization(), hx::NoError);
    makeRegistry();
  }
  void TearDown() override
  {
    dropRegistry();
    Handshake::teardownWaits(Handshake::cInitWaitMs, Handshake::cExitWaitMs);
    if (sl::IsSerializationInitialized()) sl::ReleaseSerialization();
    mApp.reset();
    hx::platform::setModuleSource(mPreviousSource);
    hx::io::Path::mProcessPathWithName = mSavedPath;
  }

  void makeRegistry()
  {
    mRegistry = std::make_unique<service::ServiceRepository>();
    mRegistry->registerType<TestHandshake>();
    mRegistry->registerType<RecordingKeepAlive>();
    mRegistry->registerType<service::WebAccessService>();
    const SmartPtr<service::Service> made = mRegistry->instance(service::NetworkConnectionService::cServiceName);
    mConnection = SmartPtr<TestHandshake>(static_cast<TestHandshake*>(made.get()));
    ASSERT_TRUE(mConnection);
    mConnection->changeSignal().connect(&mChanges, &ChangeCounter::onChange, hx::threading::currentThreadInfo());
    net().finishInit(hx::NoError);
    pump();
  }
  void dropRegistry()
  {
    mConnection.reset();
    mRegistry.reset();
  }

  FakeSshNetwork& net() { return *static_cast<FakeSshNetwork*>(mConnection->getSSH_Network()); }

  static void pump()
  {
    for (int i = 0; i < 20; ++i) performSleepEx(1);
  }
  template <class F>
  static bool waitFor(F done, std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
  {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      performSleepEx(2);
    }
    return true;
  }

  void connect(HandshakeAnswers& answers, const std::string& url = "http://srv.example:2222",
               const std::string& tag = "")
  {
    mConnection->connect(
        keylessServerAt(url), ProxySettings(), ProxySettings(),
        [this, &answers, tag] {
          answers.seen.push_back(tag + "ok");
          answers.disconnectsSeen.push_back(net().mDisconnects);
        },
        [this, &answers, tag](hx::ErrorID e) {
          answers.seen.push_back(tag + hx::toString(e));
          answers.disconnectsSeen.push_back(net().mDisconnects);
        });
  }
  // The fake's ssh and SOCKS5 port come up; the SOCKS5 port is the front.
  void bringUp()
  {
    net().sshUp();
    pump();
    ASSERT_GE(net().mSocks5Requests, 1);
    net().socks5Up(sl::Url("127.0.0.1", mService->port("socks5")));
  }
  // The underlying connection ends, as after the disconnect of a refusal.
  void closeUnderlying() { net().end(hx::sl_DisconnectByUser); pump(); }

  void serve(const std::string& path, const std::string& body)
  {
    ASSERT_TRUE(service::testing::serveDocument(*mService, path, body));
  }
  std::size_t fetches(const std::string& path) { return service::testing::documentFetches(*mService, path); }
  // One full attempt with the two documents; the answer it got.
  std::string attempt(const std::string& state, const std::string& properties, const std::string& url = "http://srv.example:2222")
  {
    serve("/alive/check.json", state);
    serve("/services.json", properties);
    const int attemptsBefore = net().mAttempts;
    mLast = HandshakeAnswers();
    HandshakeAnswers& answers = mLast;
    connect(answers, url);
    pump();
    if (net().mAttempts == attemptsBefore) return answers.seen.empty() ? "no attempt" : answers.seen.front();
    bringUp();
    EXPECT_TRUE(waitFor([&] { return !answers.seen.empty(); }));
    return answers.seen.empty() ? "no answer" : answers.seen.front();
  }

  // The answers of the last attempt().
  HandshakeAnswers mLast;
  VersionSource mVersion;
  hx::platform::ModuleSource* mPreviousSource = nullptr;
  std::string mSavedPath;
  hx::time::testing::FakeWallClock mClock;
  std::unique_ptr<nsvc::test::ServiceProcess> mService;
  std::unique_ptr<hx::TiremCoreApplication> mApp;
  std::unique_ptr<service::ServiceRepository> mRegistry;
  SmartPtr<TestHandshake> mConnection;
  ChangeCounter mChanges;
};

constexpr const char* kProperties = R"(["s3BucketName","bucket-1"])";

struct StateCase {
  const char* name;
  std::string state;
  std::string properties;
  hx::ErrorID expected;
  // The state document let the attempt go on to the properties.
  bool readsProperties;
};

TEST_F(ServerHandshake, StateDocumentsDecideTheAttempt)
{
  const std::vector<StateCase> cases = {
      {"bounds inclusive, missing parts 0", R"(["ok",["2.1","3"]])", kProperties, hx::NoError, true},
      {"upper bound inclusive", R"(["ok",["1","2.1.0.0"]])", kProperties, hx::NoError, true},
      {"both any", R"(["ok",["*","*"]])", kProperties, hx::NoError, true},
      {"no bounds", R"(["ok",[]])", kProperties, hx::NoError, true},
      {"strings beyond the second unread", R"(["ok",["2","3",7]])", kProperties, hx::NoError, true},
      {"any lower, high too low", R"(["ok",["*","2.0"]])", kProperties, hx::sl_ProtocollVersionToNew, false},
      {"too old", R"(["ok",["2.2","3"]])", kProperties, hx::sl_ProtocollVersionToOld, false},
      {"too new", R"(["ok",["1","2.0.9"]])", kProperties, hx::sl_ProtocollVersionToNew, false},
      {"try again", R"(["try again within seconds",0,"busy"])", kProperties, hx::sl_ServerOverload, false},
      {"another status", R"(["maintenance"])", kProperties, hx::hx_CouldNotReadFile, false},
      {"empty state", "", kProperties, hx::hx_CouldNotReadFile, false},
      {"state not an array", R"({"status":"ok"})", kProperties, hx::sl_DataContentError, false},
      {"state not JSON", "ok", kProperties, hx::sl_DataContentError, false},
      {"status a number", R"([5,[]])", kProperties, hx::sl_DataContentError, false},
      {"ok without bounds", R"(["ok"])", kProperties, hx::sl_DataContentError, false},
      {"bounds as numbers", R"(["ok",[2,3]])", kProperties, hx::sl_DataContentError, false},
      {"one bound only", R"(["ok",["2"]])", kProperties, hx::sl_DataContentError, false},
      {"empty properties", R"(["ok",[]])", "", hx::hx_CouldNotReadFile, true},
      {"properties not an array", R"(["ok",[]])", R"({"s3BucketName":"b"})", hx::sl_DataContentError, true},
      {"property value a number", R"(["ok",[]])", R"(["s3BucketName",7])", hx::sl_DataContentError, true},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    dropRegistry();
    makeRegistry();
    const std::size_t propertiesBefore = fetches("/services.json");
    const std::string got = attempt(c.state, c.properties);
    if (c.expected == hx::NoError) {
      EXPECT_EQ(got, "ok");
      EXPECT_TRUE(mConnection->isConnected());
      EXPECT_EQ(mConnection->handshakeState(), Handshake::CONNECTED);
      EXPECT_EQ(net().mDisconnects, 0);
      EXPECT_EQ(mConnection->getS3BucketName(), "bucket-1");
    } else {
      EXPECT_EQ(got, hx::toString(c.expected));
      EXPECT_FALSE(mConnection->isConnected());
      EXPECT_EQ(mConnection->handshakeState(), Handshake::IDLE);
      EXPECT_EQ(mConnection->lastError(), c.expected);
      EXPECT_EQ(mLast.disconnectsSeen, std::vector<int>{1}) << "the underlying connection is closed before the failure";
      EXPECT_EQ(mConnection->getS3BucketName(), "");
    }
    // A refusing state document ends the attempt before the properties.
    EXPECT_EQ(fetches("/services.json") - propertiesBefore, c.readsProperties ? 1u : 0u);
  }
}

TEST_F(ServerHandshake, TheStateDocumentIsAskedThroughTheSocks5PortForTheServersOwnWebService)
{
  ASSERT_EQ(attempt(R"(["ok",[]])", kProperties), "ok");
  const std::string sessions = mService->command(R"({"cmd":"socks.sessions"})");
  EXPECT_NE(sessions.find("127.0.0.1:8080"), std::string::npos) << sessions;
  EXPECT_EQ(fetches("/alive/check.json"), 1u);
}

TEST_F(ServerHandshake, ConcurrentConnectsShareOneAttemptAndGetOnePostedResultEach)
{
  serve("/alive/check.json", R"(["ok",[]])");
  serve("/services.json", kProperties);
  HandshakeAnswers answers;
  connect(answers, "http://srv.example:2222", "1:");
  connect(answers, "http://srv.example:2222", "2:");
  connect(answers, "http://other.example:2222", "3:");
  EXPECT_TRUE(answers.seen.empty()) << "never from inside connect";
  pump();
  EXPECT_EQ(net().mAttempts, 1);
  EXPECT_TRUE(mConnection->isConnecting());
  bringUp();
  ASSERT_TRUE(waitFor([&] { return answers.seen.size() >= 3; }));
  pump();
  EXPECT_EQ(answers.seen, (std::vector<std::string>{"1:ok", "2:ok", "3:ok"}));
  EXPECT_EQ(fetches("/alive/check.json"), 1u);

  // Connected: answered without a new attempt or download.
  HandshakeAnswers again;
  connect(again);
  EXPECT_TRUE(again.seen.empty());
  pump();
  EXPECT_EQ(again.seen, std::vector<std::string>{"ok"});
  EXPECT_EQ(net().mAttempts, 1);
  EXPECT_EQ(fetches("/alive/check.json"), 1u);
}

TEST_F(ServerHandshake, ConcurrentConnectsAllGetTheUnderlyingFailureInOrder)
{
  HandshakeAnswers answers;
  connect(answers, "http://srv.example:2222", "1:");
  connect(answers, "http://srv.example:2222", "2:");
  pump();
  net().end(hx::sl_ConnectionRefused);
  ASSERT_TRUE(waitFor([&] { return answers.seen.size() >= 2; }));
  pump();
  const std::string refused = hx::toString(hx::sl_ConnectionRefused);
  EXPECT_EQ(answers.seen, (std::vector<std::string>{"1:" + refused, "2:" + refused}));
  EXPECT_EQ(mConnection->lastError(), hx::sl_ConnectionRefused);
  EXPECT_EQ(mConnection->handshakeState(), Handshake::IDLE);
  EXPECT_EQ(fetches("/alive/check.json"), 0u);
}

TEST_F(ServerHandshake, ConnectsBeforeTheUnderlyingNetworkIsReadyStillShareOneAttempt)
{
  dropRegistry();
  mRegistry = std::make_unique<service::ServiceRepository>();
  mRegistry->registerType<TestHandshake>();
  mRegistry->registerType<RecordingKeepAlive>();
  mRegistry->registerType<service::WebAccessService>();
  mConnection = SmartPtr<TestHandshake>(
      static_cast<TestHandshake*>(mRegistry->instance(service::NetworkConnectionService::cServiceName).get()));
  serve("/alive/check.json", R"(["ok",[]])");
  serve("/services.json", kProperties);
  HandshakeAnswers answers;
  connect(answers, "http://srv.example:2222", "1:");
  connect(answers, "http://srv.example:2222", "2:");
  pump();
  net().finishInit(hx::NoError);
  pump();
  EXPECT_EQ(net().mAttempts, 1);
  bringUp();
  ASSERT_TRUE(waitFor([&] { return answers.seen.size() >= 2; }));
  pump();
  EXPECT_EQ(answers.seen, (std::vector<std::string>{"1:ok", "2:ok"}));
}

TEST_F(ServerHandshake, TryAgainWithZeroBlocksTheSameUrlForTenSeconds)
{
  const std::string busy = hx::toString(hx::sl_ServerOverload);
  ASSERT_EQ(attempt(R"(["try again within seconds",0,"later"])", kProperties), busy);
  closeUnderlying();
  EXPECT_EQ(mConnection->blockedUntilMs() - hx::time::time_ms(), 10000u);

  service::testing::passSeconds(mClock, 9);
  HandshakeAnswers blocked;
  connect(blocked);
  EXPECT_TRUE(blocked.seen.empty());
  pump();
  EXPECT_EQ(blocked.seen, std::vector<std::string>{busy});
  EXPECT_EQ(net().mAttempts, 1) << "refused without an attempt";

  // Another server is not blocked.
  EXPECT_EQ(attempt(R"(["ok",[]])", kProperties, "http://other.example:2222"), "ok");
  EXPECT_EQ(net().mAttempts, 2);
  mConnection->disconnect();
  closeUnderlying();

  service::testing::passSeconds(mClock, 1);
  EXPECT_EQ(attempt(R"(["ok",[]])", kProperties), "ok");
  EXPECT_EQ(net().mAttempts, 3);
}

TEST_F(ServerHandshake, TryAgainWithFiveBlocksBetweenTenAndFourteenSeconds)
{
  ASSERT_EQ(attempt(R"(["try again within seconds",5,"later"])", kProperties), hx::toString(hx::sl_ServerOverload));
  closeUnderlying();
  const std::uint64_t wait = mConnection->blockedUntilMs() - hx::time::time_ms();
  EXPECT_GE(wait, 10000u);
  EXPECT_LE(wait, 14000u);
  EXPECT_EQ(wait % 1000, 0u);

  service::testing::passSeconds(mClock, 9);
  HandshakeAnswers blocked;
  connect(blocked);
  pump();
  EXPECT_EQ(blocked.seen, std::vector<std::string>{hx::toString(hx::sl_ServerOverload)});
  service::testing::passSeconds(mClock, 5);
  EXPECT_EQ(attempt(R"(["ok",[]])", kProperties), "ok");
}

TEST(ServerHandshakeBlock, DelayIsTenSecondsPlusWholeSecondsBelowN)
{
  struct Case {
    std::uint32_t n;
    unsigned long r;
    std::uint64_t ms;
  };
  const Case cases[] = {
      {0, 12345, 10000},
      {5, 0, 10000},
      {5, 4, 14000},
      {5, 5, 10000},
      {5, 2147483646, 11000},
      // Beyond 32 bits of milliseconds.
      {4294967295u, 4294967294ul, 10000ull + 4294967294ull * 1000ull},
  };
  for (const Case& c : cases) EXPECT_EQ(Handshake::blockDelayMs(c.n, c.r), c.ms) << c.n << " " << c.r;
}

TEST_F(ServerHandshake, PropertiesKeepTheirFirstValueAndDropATrailingKey)
{
  ASSERT_EQ(attempt(R"(["ok",[]])", R"(["s3BucketName","bucket-1","s3BucketUrl","s3.example","s3BucketUrl","s3.other","portalBaseUrl"])"),
            "ok");
  EXPECT_EQ(mConnection->getS3BucketName(), "bucket-1");
  EXPECT_EQ(mConnection->serverProperty("portalBaseUrl"), "");
  EXPECT_EQ(mConnection->getPortalBaseUrl().toString(), sl::Url("").toString());
  EXPECT_EQ(mConnection->serverProperty("never sent"), "");
  const sl::Url bucket = mConnection->getS3BucketUrl();
  EXPECT_EQ(bucket.getScheme(), sl::URL_SCHEME_HTTP);
  EXPECT_EQ(bucket.getServer(), "s3.example");

  // A second handshake adds keys but changes none.
  mConnection->disconnect();
  closeUnderlying();
  ASSERT_EQ(attempt(R"(["ok",[]])",
                    R"(["s3BucketName","bucket-2","jumpLinkBaseUrl","http://jump.example:81/j","customKey","v"])"),
            "ok");
  EXPECT_EQ(mConnection->getS3BucketName(), "bucket-1");
  EXPECT_EQ(mConnection->getJumpLinkBaseUrl().getServer(), "jump.example");
  EXPECT_EQ(mConnection->getJumpLinkBaseUrl().getPortAsInt(), 81);
  EXPECT_EQ(mConnection->serverProperty("customKey"), "v");
}

TEST_F(ServerHandshake, StateChangesAreNotifiedAndLostUnderlyingConnectionEndsConnected)
{
  serve("/alive/check.json", R"(["ok",[]])");
  serve("/services.json", kProperties);
  std::vector<Handshake::STATE> states;
  struct Recorder : hx::delegate::CallBack {
    void onChange() { states->push_back(connection->handshakeState()); }
    std::vector<Handshake::STATE>* states = nullptr;
    TestHandshake* connection = nullptr;
  } recorder;
  recorder.states = &states;
  recorder.connection = mConnection.get();
  mConnection->changeSignal().connect(&recorder, &Recorder::onChange, hx::threading::currentThreadInfo());
  HandshakeAnswers answers;
  connect(answers);
  pump();
  bringUp();
  ASSERT_TRUE(waitFor([&] { return !answers.seen.empty(); }));
  pump();
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), Handshake::CONNECTED);
  EXPECT_NE(std::find(states.begin(), states.end(), Handshake::CHECKING_SERVER), states.end());

  // The underlying connection lost: no longer connected, and the next
  // connect makes a new attempt.
  closeUnderlying();
  EXPECT_FALSE(mConnection->isConnected());
  EXPECT_FALSE(mConnection->isConnecting());
  EXPECT_EQ(mConnection->lastError(), hx::sl_DisconnectByUser);
  HandshakeAnswers again;
  connect(again);
  pump();
  EXPECT_EQ(net().mAttempts, 2);
  recorder.disconnect_all();
}

TEST(ServerPropertiesNames, PrintAndReadByName)
{
  using service::ServerProperties;
  const std::pair<ServerProperties, const char*> names[] = {{service::jumpLinkBaseUrl, "jumpLinkBaseUrl"},
                                                            {service::s3BucketUrl, "s3BucketUrl"},
                                                            {service::s3BucketName, "s3BucketName"},
                                                            {service::portalBaseUrl, "portalBaseUrl"}};
  for (const auto& [value, name] : names) {
    EXPECT_EQ(hx::toString(value), name);
    std::istringstream in(name);
    ServerProperties read = static_cast<ServerProperties>(99);
    in >> read;
    EXPECT_EQ(read, value);
  }
  EXPECT_EQ(hx::toString(static_cast<ServerProperties>(7)), "unknown ServerProperties id (7)");
  std::istringstream bad("s3bucketname");
  ServerProperties unchanged = service::portalBaseUrl;
  bad >> unchanged;
  EXPECT_TRUE(bad.fail());
  EXPECT_EQ(unchanged, service::portalBaseUrl);
}

}  // namespace
