// Subscriptions across three processes through the local service's SOCKS5
// front: the peer program plays the root R behind a session-token check,
// a second peer program B and this process's server A reach it through the
// front. B hands A a weak reference to its Meter home in a call that travels
// through R; A's proxy subscribes through it, R creates the relay between
// them, and the home's state and events reach A; the relay lets go of the
// home after its delay once the proxy is gone, a killed B reaches A as the
// reason R relays, and a killed R takes both default roots with it.
#include "presentation/IExternizable.h"
#include "presentation/LifeCycleCfg.h"
#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "presentation/WeakReferenceData.h"
#include "support/InboxObjects.h"
#include "support/MeterObjects.h"
#include "support/PeerLink.h"
#include "support/PeerProcess.h"
#include "support/RpcServerTesting.h"
#include "support/ServiceProcess.h"
#include "support/ThreadSupport.h"

#include <boost/bind/bind.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using sl::SourceSinkChannelFactory;
using sl::testing::InboxServer;
using sl::testing::MeterProxy;
using sl::testing::PeerLink;
using sl::testing::PeerProcess;
using S = sl::IExternizable::SubscribtionState;

// How long R's relay keeps its home once its last client root left, as the
// proxy asks it to: long enough to tell "after the delay" from "at once".
constexpr std::uint32_t cRelayDelayMs = 1500;

std::string randomWord(unsigned seed)
{
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::mt19937 random(seed ^ static_cast<unsigned>(::getpid()));
  std::string word;
  for (int i = 0; i < 24; ++i) word += letters[random() % 36];
  return word;
}

SmartPtr<sl::TypeRepository> typesOfA()
{
  SmartPtr<sl::TypeRepository> types = sl::testing::meterTypes();
  sl::testing::addInboxTypes(*types);
  return types;
}

std::atomic<int> gRootChangesOfA{0};
void countRootChange(const sl::NameResolution*)
{
  ++gRootChangesOfA;
}

// "object PATH BEHAVIOUR STATE SUBSCRIBERS ERROR" read into numbers.
struct ObjectReport {
  bool present = false;
  int behaviour = 0;
  unsigned state = 0;
  int subscribers = 0;
  int error = 0;
};

ObjectReport reportOf(PeerProcess& peer, const std::string& path)
{
  const std::vector<std::string> w = PeerProcess::wordsOf(peer.ask("object " + path, "object " + path + " "));
  ObjectReport report;
  if (w.size() != 6) return report;
  report.present = true;
  report.behaviour = std::stoi(w[2]);
  report.state = static_cast<unsigned>(std::stoul(w[3]));
  report.subscribers = std::stoi(w[4]);
  report.error = std::stoi(w[5]);
  return report;
}

class RelayAcrossProcesses : public ::testing::Test {
protected:
  void SetUp() override
  {
    gRootChangesOfA = 0;
    a->getNameResolution()->getRootChangedSignal().connect(&countRootChange);
    ASSERT_TRUE(service.started());
    ASSERT_EQ(service.command(R"({"cmd":"socks.login","user":"joe","password":")" + password + R"("})"),
              R"({"ok":true})");
    r = std::make_unique<PeerProcess>(std::vector<std::string>{"--name", "R", "--root", "listen", "token"},
                                      std::vector<std::string>{token});
    const unsigned short rPort = r->listeningPort();
    ASSERT_NE(rPort, 0);
    const std::string front = "127.0.0.1:" + std::to_string(service.port("socks5"));
    const std::string behind = "127.0.0.1:" + std::to_string(rPort);
    b = std::make_unique<PeerProcess>(
        std::vector<std::string>{"--name", "B", "--user", "joe", "--target", behind, "connect", "socks-token", front},
        std::vector<std::string>{password, token});
    channel = link->connectAndGrant(
        *r, sl::testing::loopbackUrl(service.port("socks5")),
        SourceSinkChannelFactory::StackBuilder(boost::bind(
            &SourceSinkChannelFactory::createTcpIpStackOverSocks5WithSessionToken, boost::placeholders::_1,
            boost::placeholders::_2, sl::testing::loopbackUrl(rPort), std::string("joe"), password, token)));
    ASSERT_TRUE(channel) << r->allOutput();

    // Every channel granted on both of its sides.
    const std::string granted = std::to_string(sl::CONNECTOR_GRANTED);
    ASSERT_TRUE(b->waitFor("^route [0-9]+ " + granted + " ", nullptr, limit)) << b->allOutput() << "\nR:\n"
                                                                              << r->allOutput();
    // At the root the granting step may be the neighbour's answer, which
    // reports no route event: its state of both channels tells.
    ASSERT_TRUE(PeerLink::until(*r, [&] {
      const std::vector<std::string> accepted = r->linesMatching("^accepted ");
      if (accepted.size() != 2) return false;
      for (const std::string& line : accepted) {
        const std::string id = line.substr(line.find(' ') + 1);
        if (r->ask("channel " + id, "channel " + id + " ") != "channel " + id + " " + granted) return false;
      }
      return true;
    })) << r->allOutput();
    // A and B take R as their default root.
    ASSERT_TRUE(PeerLink::until(*r, [this] { return a->getRootRpcServerNetworkAddress() == "R/"; }));
    ASSERT_TRUE(b->waitFor("^root R/$", nullptr, limit)) << b->allOutput();
    EXPECT_GE(gRootChangesOfA.load(), 1);

    ASSERT_TRUE(hx::testsupport::runOn(a.thread(), [this] {
      inbox = new InboxServer(std::string("inbox"));
      inbox->setWorkBehaviour(sl::IS_SERVER);
      a->assignObject(inbox.get());
    }));
  }
  void TearDown() override
  {
    a->getNameResolution()->getRootChangedSignal().disconnect_all();
    hx::testsupport::runOn(a.thread(), [this] {
      proxy.reset();
      inbox.reset();
    });
    link.reset();
  }

  // B hands A a weak reference to its home "meter" (level 9) through R:
  // B's inbox proxy, subscribed by path through R's relay, takes the call.
  SmartPtr<sl::presentation::WeakReferenceData> referenceFromB()
  {
    EXPECT_EQ(b->ask("meter meter 9", "meter"), "meter meter");
    EXPECT_EQ(b->ask("inbox R/A/inbox", "inbox-path"), "inbox-path R/A/inbox");
    EXPECT_TRUE(b->waitFor("^inbox 0$", nullptr, limit)) << b->allOutput();
    EXPECT_EQ(b->ask("pass meter", "passed"), "passed meter R/B/meter");
    if (!PeerLink::until(*b, [this] { return inbox->received().size() == 1; })) return {};
    return inbox->received()[0];
  }
  // A new proxy on A subscribed through `reference`, with the relay delay.
  void subscribeThrough(const SmartPtr<sl::presentation::WeakReferenceData>& reference)
  {
    ASSERT_TRUE(hx::testsupport::runOn(a.thread(), [&] {
      proxy = new MeterProxy(std::string("p"));
      proxy->setWorkBehaviour(static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY | sl::IS_CLIENT));
      a->assignObject(proxy.get());
      sl::LifeCycleCfg settings;
      settings.mShutDownDelayAfterClientDisconnectMs = cRelayDelayMs;
      EXPECT_EQ(proxy->subscribe(reference, settings), hx::NoError);
    }));
    ASSERT_TRUE(PeerLink::until(*b, [this] { return proxy->getSubscribtionState() == (S::ROOT | S::SUBSCRIBED); }))
        << "state " << proxy->getSubscribtionState() << ", error " << proxy->getSubscribtionError() << "\n"
        << r->allOutput();
  }

  const std::chrono::milliseconds limit{PeerLink::cLimitMs};
  const std::string password = "pw-" + randomWord(21);
  const std::string token = "tk-" + randomWord(22);
  nsvc::test::ServiceProcess service{NORVALE_SERVICE_EXE};
  std::unique_ptr<PeerProcess> r;
  std::unique_ptr<PeerProcess> b;
  sl::testing::ServerOnThread a{"A", false, false, typesOfA()};
  std::unique_ptr<PeerLink> link = std::make_unique<PeerLink>(*a.get());
  PeerLink::Channel channel;
  SmartPtr<InboxServer> inbox;
  SmartPtr<MeterProxy> proxy;
};

TEST_F(RelayAcrossProcesses, AReferenceFromBSubscribesAThroughTheRootsRelay)
{
  const SmartPtr<sl::presentation::WeakReferenceData> reference = referenceFromB();
  ASSERT_TRUE(reference);
  EXPECT_EQ(reference->mResourcePath, "R/B/meter");
  EXPECT_EQ(reference->mType, "Meter");

  subscribeThrough(reference);
  EXPECT_EQ(proxy->getUrpPath(), "R/B/meter");
  EXPECT_EQ(proxy->mSeen.load(), 9) << "the home's state";
  EXPECT_EQ(proxy->mCopies.load(), 1);
  // R made the relay between them, subscribed to B's home.
  const ObjectReport relay = reportOf(*r, "B/meter");
  ASSERT_TRUE(relay.present);
  EXPECT_EQ(relay.behaviour, sl::IS_PROXY);
  EXPECT_EQ(relay.state & S::SUBSCRIBED, static_cast<unsigned>(S::SUBSCRIBED));
  EXPECT_EQ(relay.subscribers, 1);
  EXPECT_EQ(reportOf(*b, "meter").subscribers, 1) << "R's relay";

  // B's events come through R.
  for (int level : {10, 11})
    EXPECT_EQ(b->ask("announce meter " + std::to_string(level), "announced"),
              "announced meter " + std::to_string(level));
  EXPECT_TRUE(PeerLink::until(*b, [this] { return proxy->mEvents.load() == 2 && proxy->mSeen.load() == 11; }))
      << proxy->mEvents.load() << " events, last " << proxy->mSeen.load();

  // The proxy goes: R's relay keeps the home for its delay, then lets go.
  const auto gone = std::chrono::steady_clock::now();
  ASSERT_TRUE(hx::testsupport::runOn(a.thread(), [this] { proxy.reset(); }));
  ASSERT_TRUE(PeerLink::until(
      *b, [this] { return reportOf(*b, "meter").subscribers == 0; }, 4 * cRelayDelayMs))
      << b->allOutput();
  EXPECT_GE(std::chrono::steady_clock::now() - gone, std::chrono::milliseconds(cRelayDelayMs * 9 / 10));
  const ObjectReport after = reportOf(*r, "B/meter");
  EXPECT_TRUE(!after.present || (after.state & S::SUBSCRIBED) == 0) << after.state;
}

TEST_F(RelayAcrossProcesses, KillingBLeavesAsProxyUnsubscribedWithTheReasonRRelays)
{
  subscribeThrough(referenceFromB());
  ASSERT_TRUE(proxy);
  b->kill();
  ASSERT_TRUE(PeerLink::until(*r, [this] { return proxy->getSubscribtionState() == (S::ROOT | S::UNSUBSCRIBED); }))
      << proxy->getSubscribtionState();
  EXPECT_EQ(proxy->getSubscribtionError(), hx::sl_ConnectionClosed);
  // A's own channel, to R, still stands: the reason came from R.
  EXPECT_EQ(a->channelState(channel->getId()), sl::CONNECTOR_GRANTED);
  EXPECT_FALSE(channel->isClosed());
  EXPECT_EQ(a->getRootRpcServerNetworkAddress(), "R/");
}

TEST_F(RelayAcrossProcesses, KillingRClearsBothDefaultRootsAndSignalsTheChange)
{
  const int changesBefore = gRootChangesOfA.load();
  r->kill();
  EXPECT_TRUE(PeerLink::until(*b, [this] { return a->getRootRpcServerNetworkAddress().empty(); }));
  // The root-change signal may come just after the address is cleared.
  EXPECT_TRUE(PeerLink::until(*b, [&] { return gRootChangesOfA.load() > changesBefore; }));
  EXPECT_TRUE(b->waitFor("^root -$", nullptr, limit)) << b->allOutput();
}

}  // namespace
