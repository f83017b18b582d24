// The subscription protocol between a proxy and its home: the home's
// answers seen by a capturing peer, the proxy's answers written into its
// server by hand, and proxies, relays and homes on servers joined through
// the real multiplexer.
#include "presentation/IExternizable.h"
#include "presentation/LocalMessage.h"
#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "support/LogCapture.h"
#include "support/MeterBench.h"
#include "support/RpcServerTesting.h"
#include "support/TimerSupport.h"
#include "time/LayerTimer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using norvale::testing::LogCapture;
using sl::AddressLabel;
using sl::IExternizable;
using sl::RPC_Server;
using sl::testing::CapturePeer;
using sl::testing::DrivenWallClock;
using sl::testing::eventually;
using sl::testing::MeterProxy;
using sl::testing::MeterServer;
using S = sl::IExternizable::SubscribtionState;

std::string boolCall(const std::string& ref, const std::string& method, bool value)
{
  return "<Cmd ref=\"" + ref + "\" foo=\"" + method + "\"><Val type=\"xs:boolean\" val=\"" +
         (value ? "true" : "false") + "\"/></Cmd>";
}

std::string errorCall(const std::string& ref, const std::string& method, hx::ErrorID error)
{
  return "<Cmd ref=\"" + ref + "\" foo=\"" + method + "\"><Val type=\"xs:int\" val=\"" +
         std::to_string(static_cast<int>(error)) + "\"/></Cmd>";
}

std::string code(hx::ErrorID error) { return "val=\"" + std::to_string(static_cast<int>(error)) + "\""; }

// The methods of the packages a peer received, in order.
std::vector<std::string> methods(const CapturePeer& peer)
{
  std::vector<std::string> found;
  for (const auto& p : peer.packages()) {
    for (std::size_t at = p.xml.find("foo=\""); at != std::string::npos; at = p.xml.find("foo=\"", at + 1)) {
      const std::size_t end = p.xml.find('"', at + 5);
      found.push_back(p.xml.substr(at + 5, end - at - 5));
    }
  }
  return found;
}

std::vector<std::string> withoutNaming(const std::vector<std::string>& all)
{
  std::vector<std::string> rest;
  for (const std::string& m : all)
    if (m != "OnRegistrationEvent" && m != "OnRegistrationResponse" && m != "timingRequest" &&
        m != "onTimingResponse" && m != "OnUpdateRouteEvent")
      rest.push_back(m);
  return rest;
}

using Bench = sl::testing::MeterBench;

// ---- the home ------------------------------------------------------------------

TEST(SubscriptionHome, AnswersWithTheStateThenTheConfirmationAndOnlyOnce)
{
  Bench b;
  CapturePeer peer;
  ASSERT_TRUE(b.add(peer));
  SmartPtr<MeterServer> home = b.object<MeterServer>("meter", sl::IS_SERVER);
  home->mLevel = 12;
  peer.clear();
  peer.inject(sl::testing::xmlBody(boolCall("meter", "SubscribeRequest", false)), b.server->getId());
  ASSERT_EQ(methods(peer), (std::vector<std::string>{"Copy", "OnSubscribeResponse"}));
  const auto packages = peer.packages();
  EXPECT_NE(packages[0].xml.find("val=\"12\""), std::string::npos) << packages[0].xml;
  EXPECT_NE(packages[1].xml.find(code(hx::NoError)), std::string::npos) << packages[1].xml;
  // The state reached the channel: it is a synchronized subscriber.
  EXPECT_EQ(home->getNumberSubscribers(), 1);
  EXPECT_EQ(home->getNumberRootSubscribers(), 1);
  EXPECT_EQ(home->getNumberWeakRootSubscribers(), 0);
  EXPECT_FALSE(home->hasClientRootSubscriber());

  peer.clear();
  peer.inject(sl::testing::xmlBody(boolCall("meter", "SubscribeRequest", false)), b.server->getId());
  EXPECT_TRUE(methods(peer).empty());
  home->announce(13);
  ASSERT_EQ(methods(peer), (std::vector<std::string>{"OnLevelEvent"}));
  EXPECT_NE(peer.packages()[0].xml.find("ref=\"srv/meter\""), std::string::npos);
}

TEST(SubscriptionHome, ClientRootsComeAndGoWithTheirRequests)
{
  Bench b;
  CapturePeer peer;
  ASSERT_TRUE(b.add(peer));
  SmartPtr<MeterServer> home = b.object<MeterServer>("meter", sl::IS_SERVER);
  peer.inject(sl::testing::xmlBody(boolCall("meter", "SubscribeRequest", true)), b.server->getId());
  EXPECT_TRUE(home->hasClientRootSubscriber(peer.getId()));
  peer.inject(sl::testing::xmlBody(boolCall("meter", "UpdateSubscribeStateRequest", false)), b.server->getId());
  EXPECT_FALSE(home->hasClientRootSubscriber());
  EXPECT_EQ(home->getNumberSubscribers(), 1);
  home->asyncUpdateSubscribeState(peer.getId(), true);
  EXPECT_TRUE(home->hasClientRootSubscriber(peer.getId()));
  home->asyncUnsubscribe(peer.getId(), hx::NoError);
  EXPECT_EQ(home->getNumberSubscribers(), 0);
  EXPECT_FALSE(home->hasClientRootSubscriber());
}

TEST(SubscriptionHome, LosingItsOwnHomeTellsWaitingAndSynchronizedSubscribersApart)
{
  Bench b;
  CapturePeer waiting(sl::CB_TRANSPORT_CHANNEL, "waiting");
  CapturePeer synced(sl::CB_TRANSPORT_CHANNEL, "synced");
  ASSERT_TRUE(b.add(waiting));
  ASSERT_TRUE(b.add(synced));
  SmartPtr<MeterProxy> relay = b.object<MeterProxy>("relay", sl::IS_PROXY);
  relay->setSubscribtionState(S::ROOT | S::SUBSCRIBED, -2, false, hx::NoError);
  relay->mSubscribers.Set(waiting.getId(), sl::WEAK_ROOT_SUBSCRIBERS);
  relay->mSubscribers.Set(synced.getId(), sl::SUBSCRIBERS);
  relay->mSubscribers.Set(synced.getId(), sl::ROOT_SUBSCRIBERS);
  waiting.clear();
  synced.clear();
  relay->onObjectHomeDisconnecting(hx::sl_TimeOut, false, true);
  ASSERT_EQ(methods(waiting), (std::vector<std::string>{"OnSubscribeResponse"}));
  EXPECT_NE(waiting.packages()[0].xml.find(code(hx::sl_TimeOut)), std::string::npos);
  ASSERT_EQ(methods(synced), (std::vector<std::string>{"OnUnsubscribeEvent"}));
  EXPECT_NE(synced.packages()[0].xml.find(code(hx::sl_TimeOut)), std::string::npos);
  EXPECT_EQ(relay->getSubscribtionState(), S::ROOT | S::UNSUBSCRIBED);
  EXPECT_EQ(relay->getNumberSubscribers(), 0);
}

TEST(SubscriptionHome, SetRootSubscribedByMakesAConnectedChannelAClientRoot)
{
  Bench b;
  CapturePeer peer;
  ASSERT_TRUE(b.add(peer));
  SmartPtr<MeterServer> home = b.object<MeterServer>("meter", sl::IS_SERVER);
  home->setRootSubscribedBy(peer.getId() + 40);  // no such channel
  EXPECT_EQ(home->getNumberSubscribers(), 0);
  home->setRootSubscribedBy(peer.getId());
  EXPECT_EQ(home->getNumberSubscribers(), 1);
  EXPECT_EQ(home->getNumberRootSubscribers(), 1);
  EXPECT_EQ(home->getNumberWeakRootSubscribers(), 0);
  EXPECT_TRUE(home->hasClientRootSubscriber(peer.getId()));
}

// ---- the proxy -----------------------------------------------------------------

TEST(SubscriptionProxy, RefusedAttemptsChangeNothing)
{
  Bench b;
  CapturePeer peer;
  ASSERT_TRUE(b.add(peer));
  struct Case {
    const char* what;
    unsigned behaviour;
    bool onServer;
    std::uint32_t state;
    int channel;
    hx::ErrorID result;
    std::uint32_t after;
  };
  const Case cases[] = {
      {"a server object", sl::IS_SERVER, true, S::UNSUBSCRIBED, peer.getId(), hx::sl_InsufficientRights,
       S::UNSUBSCRIBED},
      {"already subscribing", sl::IS_PROXY, true, S::ROOT | S::SUBSCRIBING, peer.getId(), hx::sl_WrongState,
       S::ROOT | S::SUBSCRIBING},
      {"no server", sl::IS_PROXY, false, S::UNSUBSCRIBED, peer.getId(), hx::sl_ServerNotFound, S::UNSUBSCRIBED},
      {"no route to the first segment", sl::IS_PROXY, true, S::UNSUBSCRIBED, -2, hx::sl_ServerNotFound,
       S::ROOT | S::UNSUBSCRIBED},
  };
  for (const Case& c : cases) {
    SmartPtr<MeterProxy> proxy(new MeterProxy(std::string("nowhere/meter")));
    proxy->setWorkBehaviour(static_cast<sl::BehaviourTraitsConstants>(c.behaviour));
    if (c.onServer) b.server->assignObject(proxy.get());
    if (c.state != S::UNSUBSCRIBED) proxy->setSubscribtionState(c.state, -2, false, hx::NoError);
    peer.clear();
    EXPECT_EQ(proxy->subscribe(c.channel, sl::LifeCycleCfg()), c.result) << c.what;
    EXPECT_EQ(proxy->getSubscribtionState(), c.after) << c.what;
    EXPECT_TRUE(withoutNaming(methods(peer)).empty()) << c.what;
    b.server->removeObject(proxy.get());
  }
  // A path whose first segment is this server leads nowhere else.
  SmartPtr<MeterProxy> local = b.object<MeterProxy>("srv/meter", sl::IS_PROXY);
  EXPECT_EQ(local->subscribe(sl::LifeCycleCfg()), hx::sl_NoDirectConnectionPossible);
  EXPECT_EQ(local->getSubscribtionError(), hx::sl_NoDirectConnectionPossible);
}

TEST(SubscriptionProxy, StateThenConfirmationThenEvents)
{
  Bench b;
  CapturePeer home;
  ASSERT_TRUE(b.add(home));
  SmartPtr<MeterProxy> proxy = b.object<MeterProxy>("meter", sl::IS_PROXY | sl::IS_CLIENT);
  home.clear();
  ASSERT_EQ(proxy->subscribe(home.getId(), sl::LifeCycleCfg()), hx::NoError);
  EXPECT_EQ(proxy->getSubscribtionState(), S::ROOT | S::SUBSCRIBING);
  EXPECT_EQ(proxy->getHomeChannel(), home.getId());
  const auto sent = home.with("foo=\"SubscribeRequest\"");
  ASSERT_EQ(sent.size(), 1u);
  // A client is an end consumer itself.
  EXPECT_NE(sent[0].xml.find("val=\"true\""), std::string::npos) << sent[0].xml;

  LogCapture log;
  home.inject(sl::testing::xmlBody(errorCall("srv/meter", "OnSubscribeResponse", hx::NoError)), b.server->getId());
  EXPECT_FALSE(log.linesWith("received a OnSubscribe for an wrong state (10)").empty());
  EXPECT_EQ(proxy->getSubscribtionState(), S::ROOT | S::SUBSCRIBING);

  home.inject(sl::testing::xmlBody("<Cmd ref=\"srv/meter\" foo=\"Copy\"><Val type=\"Meter\" isComplex=\"true\">"
                   "<Val type=\"xs:string\" val=\"meter\"/><Val type=\"xs:int\" val=\"12\"/></Val></Cmd>"),
              b.server->getId());
  EXPECT_EQ(proxy->getSubscribtionState(), S::ROOT | S::SUBSCRIBED);
  EXPECT_EQ(proxy->mLevel, 12);
  EXPECT_EQ(proxy->mCopies, 1);
  home.inject(sl::testing::xmlBody("<Cmd ref=\"srv/meter\" foo=\"OnLevelEvent\"><Val type=\"xs:int\" val=\"13\"/></Cmd>"),
              b.server->getId());
  EXPECT_EQ(proxy->mSeen, 13);

  home.clear();
  EXPECT_EQ(proxy->unsubscribe(hx::sl_DisconnectByOtherUsersRequest), hx::NoError);
  const auto left = home.with("foo=\"UnsubscribeRequest\"");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0].xml.find(code(hx::sl_DisconnectByOtherUsersRequest)), std::string::npos);
  EXPECT_EQ(proxy->getSubscribtionState(), S::ROOT | S::UNSUBSCRIBED);
  EXPECT_EQ(proxy->unsubscribe(hx::NoError), hx::sl_WrongState);
}

TEST(SubscriptionProxy, ARefusalEndsTheAttemptWithItsCode)
{
  Bench b;
  CapturePeer home;
  ASSERT_TRUE(b.add(home));
  SmartPtr<MeterProxy> proxy = b.object<MeterProxy>("meter", sl::IS_PROXY);
  ASSERT_EQ(proxy->subscribe(home.getId(), sl::LifeCycleCfg()), hx::NoError);
  home.inject(sl::testing::xmlBody(errorCall("srv/meter", "OnSubscribeResponse", hx::sl_UnknownType)), b.server->getId());
  EXPECT_EQ(proxy->getSubscribtionState(), S::ROOT | S::UNSUBSCRIBED);
  EXPECT_EQ(proxy->getSubscribtionError(), hx::sl_UnknownType);
  // Unsubscribed again, it may try once more.
  EXPECT_EQ(proxy->subscribe(home.getId(), sl::LifeCycleCfg()), hx::NoError);
}

// ---- relays --------------------------------------------------------------------

// A relay on `srv` for the home "meter" behind the neighbour "home/", and a
// peer that subscribes the relay.
struct RelayBench : Bench {
  RelayBench()
  {
    joined = add(home) && add(peer);
    relay = object<MeterProxy>("home/meter", sl::IS_PROXY);
  }
  void subscribeFromPeer(bool clientRoot)
  {
    peer.inject(sl::testing::xmlBody(boolCall("home/meter", "SubscribeRequest", clientRoot)), server->getId());
  }
  void homeAnswers(int level)
  {
    home.inject(sl::testing::xmlBody("<Cmd ref=\"home/meter\" foo=\"Copy\"><Val type=\"Meter\" isComplex=\"true\">"
                     "<Val type=\"xs:string\" val=\"meter\"/><Val type=\"xs:int\" val=\"" +
                     std::to_string(level) + "\"/></Val></Cmd>" + errorCall("home/meter", "OnSubscribeResponse", hx::NoError)),
                server->getId());
  }
  std::size_t requestsAtHome() const { return home.with("foo=\"SubscribeRequest\"").size(); }
  CapturePeer home{sl::CB_TRANSPORT_CHANNEL, "home"};
  CapturePeer peer{sl::CB_TRANSPORT_CHANNEL, "peer"};
  SmartPtr<MeterProxy> relay;
  bool joined = false;
};

TEST(SubscriptionRelay, SubscribesForItsWaitingPeerAndForwardsTheStateOnceConfirmed)
{
  RelayBench r;
  ASSERT_TRUE(r.joined);
  r.registerAs(r.home, "home/");
  r.home.clear();
  r.peer.clear();
  r.subscribeFromPeer(false);
  // The peer waits; the relay asked its home through name resolution.
  EXPECT_TRUE(withoutNaming(methods(r.peer)).empty());
  const auto asked = r.home.with("foo=\"SubscribeRequest\"");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].xml.find("ref=\"NameResolution\""), std::string::npos) << asked[0].xml;
  EXPECT_NE(asked[0].xml.find("val=\"home/meter\""), std::string::npos) << asked[0].xml;
  EXPECT_EQ(r.relay->getSubscribtionState(), S::ROOT | S::SUBSCRIBING);
  EXPECT_EQ(r.relay->getNumberWeakRootSubscribers(), 1);

  r.homeAnswers(21);
  EXPECT_EQ(r.relay->getSubscribtionState(), S::ROOT | S::SUBSCRIBED);
  ASSERT_EQ(withoutNaming(methods(r.peer)), (std::vector<std::string>{"Copy", "OnSubscribeResponse"}));
  EXPECT_NE(r.peer.packages().back().xml.find(code(hx::NoError)), std::string::npos);
  EXPECT_NE(r.peer.with("foo=\"Copy\"")[0].xml.find("val=\"21\""), std::string::npos);
  EXPECT_EQ(r.relay->getNumberRootSubscribers(), 1);
  EXPECT_EQ(r.relay->getNumberWeakRootSubscribers(), 0);
  // The home's events travel on to the peer.
  r.peer.clear();
  r.home.inject(sl::testing::xmlBody("<Cmd ref=\"home/meter\" foo=\"OnLevelEvent\"><Val type=\"xs:int\" val=\"22\"/></Cmd>"),
                r.server->getId());
  EXPECT_EQ(withoutNaming(methods(r.peer)), (std::vector<std::string>{"OnLevelEvent"}));
}

struct RelayOnTheClock : ::testing::Test {
  DrivenWallClock clock;
  bool timerFree = [] {
    if (hx::time::LayerTimer::IsDynamicSingleton()) hx::time::LayerTimer::ReleaseSingleton();
    return hx::time::LayerTimer::GetSingletonPtr() == nullptr;
  }();
  hx::testsupport::DrivenLayerTimer timer{16};
  void SetUp() override { ASSERT_EQ(hx::time::LayerTimer::GetSingletonPtr(), &timer); }
  // Moves the clock in layer ticks, as the timer thread would.
  void run(std::int64_t ms)
  {
    for (; ms > 0; ms -= 48) {
      clock.advanceMs(48);
      timer.ticks(3);
    }
  }
};

TEST_F(RelayOnTheClock, SixtySecondsUnansweredEndInATimeOut)
{
  RelayBench r;
  ASSERT_TRUE(r.joined);
  r.registerAs(r.home, "home/");
  r.subscribeFromPeer(false);
  ASSERT_EQ(r.relay->getSubscribtionState(), S::ROOT | S::SUBSCRIBING);
  r.peer.clear();
  r.home.clear();
  run(59'000);
  EXPECT_EQ(r.relay->getSubscribtionState(), S::ROOT | S::SUBSCRIBING);
  run(1'200);
  EXPECT_EQ(r.relay->getSubscribtionState(), S::ROOT | S::UNSUBSCRIBED);
  EXPECT_EQ(r.relay->getSubscribtionError(), hx::sl_TimeOut);
  const auto told = r.peer.with("foo=\"OnSubscribeResponse\"");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].xml.find(code(hx::sl_TimeOut)), std::string::npos);
  EXPECT_EQ(r.home.with("foo=\"UnsubscribeRequest\"").size(), 1u);
}

TEST_F(RelayOnTheClock, AFailedRelayRetriesOnlyWhilePeersWaitAndNotBeforeItsPause)
{
  RelayBench r;
  ASSERT_TRUE(r.joined);
  r.relay->setSubscribeRetry(5'000);
  // No neighbour is called "home/" yet: the relay's own attempt fails at once.
  r.subscribeFromPeer(false);
  EXPECT_EQ(r.relay->getSubscribtionError(), hx::sl_ServerNotFound);
  ASSERT_EQ(r.peer.with("foo=\"OnSubscribeResponse\"").size(), 1u);
  r.registerAs(r.home, "home/");
  r.home.clear();
  // A peer that asks again within the pause waits for the retry.
  run(1'000);
  r.subscribeFromPeer(false);
  EXPECT_EQ(r.requestsAtHome(), 0u);
  run(3'700);
  EXPECT_EQ(r.requestsAtHome(), 0u);
  run(500);
  EXPECT_EQ(r.requestsAtHome(), 1u);
  EXPECT_EQ(r.relay->getSubscribtionState(), S::ROOT | S::SUBSCRIBING);

  // Without a waiting peer the retry does nothing.
  r.home.inject(sl::testing::xmlBody(errorCall("home/meter", "OnSubscribeResponse", hx::sl_UnknownObject)), r.server->getId());
  r.home.clear();
  r.subscribeFromPeer(false);
  r.peer.inject(sl::testing::xmlBody(errorCall("home/meter", "UnsubscribeRequest", hx::NoError)), r.server->getId());
  ASSERT_EQ(r.relay->getNumberWeakRootSubscribers(), 0);
  run(6'000);
  EXPECT_EQ(r.requestsAtHome(), 0u);
}

TEST_F(RelayOnTheClock, TheLastClientRootGoneTheRelayLeavesAfterItsDelay)
{
  struct Case {
    unsigned delayMs;
    std::int64_t stillSubscribedAtMs;
  };
  for (const Case& c : {Case{0, -1}, Case{2'000, 1'500}}) {
    RelayBench r;
    ASSERT_TRUE(r.joined);
    r.relay->setAutoLifeCycle(false, c.delayMs);
    r.registerAs(r.home, "home/");
    r.subscribeFromPeer(true);
    // The relay's own request names it a client root too.
    const auto asked = r.home.with("foo=\"SubscribeRequest\"");
    ASSERT_EQ(asked.size(), 1u) << c.delayMs;
    EXPECT_NE(asked[0].xml.find("type=\"xs:boolean\" val=\"true\""), std::string::npos) << asked[0].xml;
    r.homeAnswers(5);
    ASSERT_EQ(r.relay->getSubscribtionState(), S::ROOT | S::SUBSCRIBED) << c.delayMs;
    r.home.clear();
    r.peer.inject(sl::testing::xmlBody(boolCall("home/meter", "UpdateSubscribeStateRequest", false)), r.server->getId());
    if (c.stillSubscribedAtMs >= 0) {
      EXPECT_EQ(r.home.with("foo=\"UpdateSubscribeStateRequest\"").size(), 1u) << c.delayMs;
      run(c.stillSubscribedAtMs);
      EXPECT_EQ(r.relay->getSubscribtionState(), S::ROOT | S::SUBSCRIBED) << c.delayMs;
      EXPECT_TRUE(r.home.with("foo=\"UnsubscribeRequest\"").empty()) << c.delayMs;
      run(c.delayMs - c.stillSubscribedAtMs + 200);
    }
    EXPECT_EQ(r.relay->getSubscribtionState(), S::ROOT | S::UNSUBSCRIBED) << c.delayMs;
    EXPECT_EQ(r.relay->getSubscribtionError(), hx::sl_RemovedLastClient) << c.delayMs;
    const auto left = r.home.with("foo=\"UnsubscribeRequest\"");
    ASSERT_EQ(left.size(), 1u) << c.delayMs;
    EXPECT_NE(left[0].xml.find(code(hx::sl_RemovedLastClient)), std::string::npos);
  }
}

// ---- servers joined through the multiplexer ---------------------------------------

TEST(SubscriptionChain, OneHopStateEventsAndTheSeparatedChannel)
{
  Bench a("A");
  Bench h("H");
  ASSERT_TRUE(sl::testing::join(*a.server, *h.server));
  ASSERT_TRUE(eventually([&] { return a.server->channelState(h.server->getId()) == sl::CONNECTOR_GRANTED; }));
  SmartPtr<MeterServer> home = h.object<MeterServer>("meter", sl::IS_SERVER);
  home->mLevel = 12;
  SmartPtr<MeterProxy> proxy = a.object<MeterProxy>("meter", sl::IS_PROXY | sl::IS_CLIENT);
  ASSERT_EQ(proxy->subscribe(h.server->getId(), sl::LifeCycleCfg()), hx::NoError);
  EXPECT_EQ(proxy->getSubscribtionState(), S::ROOT | S::SUBSCRIBED);
  EXPECT_EQ(proxy->mLevel, 12);
  EXPECT_EQ(home->getNumberRootSubscribers(), 1);
  EXPECT_TRUE(home->hasClientRootSubscriber(a.server->getId()));
  home->announce(14);
  EXPECT_EQ(proxy->mSeen, 14);

  sl::SourceSinkConnector::disconnect(*a.server, *h.server);
  EXPECT_EQ(proxy->getSubscribtionState(), S::ROOT | S::UNSUBSCRIBED);
  EXPECT_EQ(proxy->getSubscribtionError(), hx::sl_ConnectionClosed);
  EXPECT_EQ(home->getNumberSubscribers(), 0);
}

TEST(SubscriptionChain, ByPathOverTwoHopsThroughAProxyAtTheMiddle)
{
  Bench a("A");
  Bench m("M");
  Bench h("H");
  ASSERT_TRUE(sl::testing::join(*a.server, *m.server));
  ASSERT_TRUE(sl::testing::join(*m.server, *h.server));
  ASSERT_TRUE(eventually([&] {
    return a.server->channelState(m.server->getId()) == sl::CONNECTOR_GRANTED &&
           m.server->channelState(h.server->getId()) == sl::CONNECTOR_GRANTED;
  }));
  SmartPtr<MeterServer> home = h.object<MeterServer>("meter", sl::IS_SERVER);
  home->mLevel = 3;
  SmartPtr<MeterProxy> proxy = a.object<MeterProxy>("x", sl::IS_PROXY | sl::IS_CLIENT);
  ASSERT_EQ(proxy->subscribe(std::string("M/H/meter"), sl::LifeCycleCfg()), hx::NoError);
  EXPECT_EQ(proxy->getSubscribtionState(), S::ROOT | S::SUBSCRIBED);
  EXPECT_EQ(proxy->mLevel, 3);
  hx::smart_ptr::HoldAlive hold;
  IExternizable* middle = m.server->getIExternizableInstance(hold, "H/meter");
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(middle->getWorkBehaviour(), sl::IS_PROXY);
  EXPECT_EQ(middle->getSubscribtionState(), S::ROOT | S::SUBSCRIBED);
  EXPECT_EQ(home->getNumberRootSubscribers(), 1);
  home->announce(4);
  EXPECT_EQ(proxy->mSeen, 4);
}

TEST(SubscriptionChain, APathBackToTheRequesterIsAConflict)
{
  Bench a("A");
  Bench m("M");
  ASSERT_TRUE(sl::testing::join(*a.server, *m.server));
  ASSERT_TRUE(eventually([&] { return a.server->channelState(m.server->getId()) == sl::CONNECTOR_GRANTED; }));
  SmartPtr<MeterProxy> proxy = a.object<MeterProxy>("x", sl::IS_PROXY);
  EXPECT_EQ(proxy->subscribe(std::string("M/A/meter"), sl::LifeCycleCfg()), hx::sl_ChannelResolveConflict);
  EXPECT_EQ(proxy->getSubscribtionState(), S::ROOT | S::UNSUBSCRIBED);
  hx::smart_ptr::HoldAlive hold;
  EXPECT_EQ(m.server->getIExternizableInstance(hold, "A/meter"), nullptr);
}

}  // namespace

namespace {

TEST_F(RelayOnTheClock, TheRootsRelayGivesUpItsHomeAfterItsDelayOnceTheProxyIsGone)
{
  Bench r("R");
  Bench a("A");
  Bench b("B");
  ASSERT_TRUE(sl::testing::join(*a.server, *r.server));
  ASSERT_TRUE(sl::testing::join(*b.server, *r.server));
  ASSERT_TRUE(eventually([&] { return a.server->channelState(r.server->getId()) == sl::CONNECTOR_GRANTED; }));
  ASSERT_TRUE(eventually([&] { return b.server->channelState(r.server->getId()) == sl::CONNECTOR_GRANTED; }));
  SmartPtr<MeterServer> home = b.object<MeterServer>("meter", sl::IS_SERVER);
  SmartPtr<MeterProxy> proxy = a.object<MeterProxy>("p", sl::IS_PROXY | sl::IS_CLIENT);
  sl::LifeCycleCfg settings;
  settings.mShutDownDelayAfterClientDisconnectMs = 3'000;
  ASSERT_EQ(proxy->subscribe(std::string("R/B/meter"), settings), hx::NoError);
  ASSERT_EQ(home->getNumberRootSubscribers(), 1);
  proxy.reset();
  run(2'500);
  EXPECT_EQ(home->getNumberRootSubscribers(), 1);
  EXPECT_FALSE(home->hasClientRootSubscriber());
  run(700);
  EXPECT_EQ(home->getNumberSubscribers(), 0);
}

}  // namespace
