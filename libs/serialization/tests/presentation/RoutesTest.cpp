// Routes to root servers, the default root and the timing exchange: route
// updates handed to a server's name resolution for the channel of a
// capturing neighbour, and chains of servers joined through the real
// multiplexer.
#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "presentation/CallStack.h"
#include "support/LogCapture.h"
#include "support/RpcServerTesting.h"
#include "threading/ReaderWriterHolds.h"
#include "time/DateTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using norvale::testing::LogCapture;
using sl::NameResolution;
using sl::RPC_Server;
using sl::testing::CapturePeer;
using sl::testing::eventually;
using Routes = std::vector<std::pair<std::string, bool>>;
using Texts = std::vector<std::string>;

using sl::testing::messageBody;

struct RootWatch : hx::delegate::CallBack {
  ~RootWatch() override { disconnect_all(); }
  void changed(const NameResolution*) { ++count; }
  std::atomic<int> count{0};
};

RPC_Server* makeServer(const std::string& name, bool isRoot = false)
{
  return RPC_Server::Create(name, isRoot, false, false, SmartPtr<sl::TypeRepository>(),
                            sl::ChannelAttributes{sl::CB_RPC_SERVER, RPC_Server::cChannelName, {}});
}

// An ordinary server "B" of the test thread whose neighbours are capturing
// peers registered under names of the test's choice.
struct Neighbourhood {
  Neighbourhood() : server(makeServer("B"))
  {
    naming().getRootChangedSignal().connect(&roots, &RootWatch::changed);
  }
  ~Neighbourhood() { RPC_Server::Destroy(server); }
  NameResolution& naming() { return *server->getNameResolution(); }
  CapturePeer& neighbour(const std::string& name, bool isRoot)
  {
    peers.push_back(std::make_unique<CapturePeer>(sl::CB_TRANSPORT_CHANNEL, name));
    CapturePeer& peer = *peers.back();
    joined = sl::testing::join(*server, peer) && joined;
    peer.inject(messageBody("<Cmd ref=\"NameResolution\" foo=\"OnRegistrationEvent\"><Val type=\"xs:string\" val=\"" + name +
                     "\"/><Val type=\"xs:boolean\" val=\"" + (isRoot ? "true" : "false") + "\"/></Cmd>"),
                server->getId());
    peer.inject(messageBody("<Cmd ref=\"NameResolution\" foo=\"OnRegistrationResponse\"><Val type=\"xs:string\" val=\"B/\"/>"
                     "<Val type=\"xs:int\" val=\"0\"/></Cmd>"),
                server->getId());
    return peer;
  }
  // The route update as if `from` had sent it.
  void update(CapturePeer& from, const Texts& removed, const Routes& added)
  {
    sl::ChannelScope channel(from.getId());
    naming().OnUpdateRouteEvent(removed, added);
  }
  std::vector<std::string> keys(CapturePeer& of)
  {
    std::vector<std::string> found;
    for (const auto& route : naming().getChannelDescr(of.getId())->mRoutes) found.push_back(route.first);
    return found;
  }
  RPC_Server* server;
  RootWatch roots;
  std::vector<std::unique_ptr<CapturePeer>> peers;
  bool joined = true;
};

std::vector<CapturePeer::Package> routeUpdates(const CapturePeer& peer) { return peer.with("foo=\"OnUpdateRouteEvent\""); }

TEST(Routes, TheOneRootNeighbourIsTheDefaultRoot)
{
  Neighbourhood n;
  n.neighbour("R/", true);
  ASSERT_TRUE(n.joined);
  EXPECT_EQ(n.server->getRootRpcServerNetworkAddress(), "R/");
  // Its neighbour is the root itself: the root's own address names it.
  EXPECT_EQ(n.server->getRootRpcServerName(), "R/");
  EXPECT_EQ(n.roots.count, 1);
  sl::SourceSinkConnector::disconnect(*n.server, *n.peers[0]);
  EXPECT_EQ(n.server->getRootRpcServerNetworkAddress(), "");
  EXPECT_EQ(n.roots.count, 2);
}

TEST(Routes, ANewNeighbourBelowGetsTheRouteListOnce)
{
  Neighbourhood n;
  n.neighbour("R/", true);
  CapturePeer& above = n.neighbour("A/", false);
  n.update(above, {""}, {{"S/", true}});
  CapturePeer& below = n.neighbour("C/", false);
  ASSERT_TRUE(n.joined);
  const auto lists = routeUpdates(below);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_NE(lists[0].xml.find("R/"), std::string::npos) << lists[0].xml;
  EXPECT_NE(lists[0].xml.find("A/S/"), std::string::npos) << lists[0].xml;
  // Through the neighbours of roots nothing is sent back up.
  EXPECT_TRUE(routeUpdates(*n.peers[0]).empty());
  below.clear();
  below.inject(messageBody("<Cmd ref=\"NameResolution\" foo=\"OnRegistrationResponse\"><Val type=\"xs:string\" val=\"B/\"/>"
                    "<Val type=\"xs:int\" val=\"0\"/></Cmd>"),
               n.server->getId());
  EXPECT_TRUE(routeUpdates(below).empty());
}

TEST(Routes, AddRemoveAndReplaceFormsAndTheirRelay)
{
  Neighbourhood n;
  CapturePeer& a = n.neighbour("A/", false);
  CapturePeer& c = n.neighbour("C/", false);
  ASSERT_TRUE(n.joined);
  c.clear();
  n.update(a, {"", ""}, {{"R1/", true}, {"R2/", true}});
  EXPECT_EQ(n.keys(a), (std::vector<std::string>{"R1/", "R2/"}));
  EXPECT_EQ(n.server->getRootRpcServerNetworkAddress(), "A/R1/");
  auto relayed = routeUpdates(c);
  ASSERT_EQ(relayed.size(), 1u);
  // Relayed behind the neighbour's address, in reverse order.
  const std::string& xml = relayed[0].xml;
  ASSERT_NE(xml.find("A/R2/"), std::string::npos) << xml;
  ASSERT_NE(xml.find("A/R1/"), std::string::npos) << xml;
  EXPECT_LT(xml.find("A/R2/"), xml.find("A/R1/"));
  EXPECT_TRUE(routeUpdates(a).empty());

  n.update(a, {""}, {{"R1/X/", true}});
  n.update(a, {"R1/"}, {{"S/", true}});
  EXPECT_EQ(n.keys(a), (std::vector<std::string>{"R2/", "S/", "S/X/"}));
  c.clear();
  n.update(a, {"S/"}, {{"", false}});
  EXPECT_EQ(n.keys(a), (std::vector<std::string>{"R2/"}));
  relayed = routeUpdates(c);
  ASSERT_EQ(relayed.size(), 1u);
  EXPECT_NE(relayed[0].xml.find("A/S/"), std::string::npos) << relayed[0].xml;
  EXPECT_EQ(n.server->getRootRpcServerNetworkAddress(), "A/R2/");

  // The channel goes: the servers below learn that nothing is behind A/.
  c.clear();
  sl::SourceSinkConnector::disconnect(*n.server, a);
  relayed = routeUpdates(c);
  ASSERT_EQ(relayed.size(), 1u);
  EXPECT_NE(relayed[0].xml.find(">A/<"), std::string::npos) << relayed[0].xml;
  EXPECT_EQ(n.server->getRootRpcServerNetworkAddress(), "");
}

TEST(Routes, MalformedListsChangeNothing)
{
  Neighbourhood n;
  CapturePeer& a = n.neighbour("A/", false);
  CapturePeer& c = n.neighbour("C/", false);
  ASSERT_TRUE(n.joined);
  c.clear();
  LogCapture log;
  n.update(a, {"", "", ""}, {{"R/", true}});
  n.update(a, {""}, {});
  EXPECT_TRUE(n.keys(a).empty());
  EXPECT_TRUE(routeUpdates(c).empty());
  EXPECT_EQ(log.linesWith("OnUpdateRouteEvent with").size(), 2u);
  // An update on a channel nobody registered is dropped with its line.
  CapturePeer stranger;
  ASSERT_TRUE(sl::testing::join(*n.server, stranger));
  sl::SourceSinkConnector::disconnect(*n.server, stranger);
  n.update(stranger, {""}, {{"R/", true}});
  EXPECT_FALSE(log.linesWith("received an OnUpdateRouteEvent for unsynchronized channel").empty());
}

TEST(Routes, TimingOffsetAndPingFromTheNeighboursStamps)
{
  Neighbourhood n;
  CapturePeer& a = n.neighbour("A/", false);
  ASSERT_TRUE(n.joined);
  // Every new channel is asked once.
  EXPECT_EQ(a.with("foo=\"timingRequest\"").size(), 1u);
  const std::int64_t now = NameResolution::msFromISO8601(hx::time::DateTime::Current().ToISO8601_w_MS(true));
  auto stamp = [](std::int64_t ms) { return hx::time::DateTime::FromPosixValueMs(static_cast<long>(ms)).ToISO8601_w_MS(true); };
  {
    sl::ChannelScope channel(a.getId());
    // Sent 100 ms ago; the neighbour, 2 s behind, read its clock half-way.
    n.naming().onTimingResponse({stamp(now - 100), stamp(now - 50 - 2000)});
  }
  EXPECT_NEAR(n.naming().getNeighborTimeOffsetMs(a.getId()), 2000, 20);
  EXPECT_NEAR(n.naming().getNeighborPingMs(a.getId()), 100, 20);
  LogCapture log;
  {
    sl::ChannelScope channel(a.getId());
    n.naming().onTimingResponse({});
  }
  EXPECT_NEAR(n.naming().getNeighborPingMs(a.getId()), 100, 20);
  EXPECT_FALSE(log.linesWith("onTimingResponse without stamps").empty());
  EXPECT_EQ(n.naming().getNeighborPingMs(a.getId() + 50), 0);
}

// ---- chains through the multiplexer --------------------------------------------

TEST(RouteChains, TwoHopsBeatThreeAndTheThreeHopRootTakesOver)
{
  struct Owned {
    RPC_Server* server;
    ~Owned() { RPC_Server::Destroy(server); }
  };
  Owned r1{makeServer("R1", true)};
  Owned r2{makeServer("R2", true)};
  Owned p{makeServer("P")};
  Owned q{makeServer("Q")};
  Owned q2{makeServer("Q2")};
  Owned x{makeServer("X")};
  RootWatch roots;
  x.server->getNameResolution()->getRootChangedSignal().connect(&roots, &RootWatch::changed);
  // The servers hang together before the roots join, so that each root's
  // arrival travels down to X.
  ASSERT_TRUE(sl::testing::join(*x.server, *p.server));
  ASSERT_TRUE(sl::testing::join(*x.server, *q.server));
  ASSERT_TRUE(sl::testing::join(*q.server, *q2.server));
  ASSERT_TRUE(eventually([&] { return q2.server->channelState(q.server->getId()) == sl::CONNECTOR_GRANTED; }));
  ASSERT_TRUE(sl::testing::join(*p.server, *r1.server));
  ASSERT_TRUE(eventually([&] { return x.server->getRootRpcServerNetworkAddress() == "P/R1/"; }));
  ASSERT_TRUE(sl::testing::join(*q2.server, *r2.server));
  ASSERT_TRUE(eventually([&] {
    hx::threading::ReadHold hold(*x.server->getNameResolution());
    const auto d = x.server->getNameResolution()->getChannelDescr(q.server->getId());
    return d && d->mRootPath == "Q/Q2/R2/";
  }));
  EXPECT_EQ(x.server->getRootRpcServerNetworkAddress(), "P/R1/");
  EXPECT_EQ(x.server->retrievePath2NearestRootNode("Q/"), "Q2/R2/");
  EXPECT_EQ(x.server->retrievePath2NearestRootNode("Q2/"), "R2/");
  EXPECT_EQ(x.server->getRootRpcServerName(), "R1/");
  const int before = roots.count;
  sl::SourceSinkConnector::disconnect(*x.server, *p.server);
  EXPECT_EQ(x.server->getRootRpcServerNetworkAddress(), "Q/Q2/R2/");
  EXPECT_GT(roots.count, before);
  // Both neighbours measured their clocks against each other once; in one
  // process they read the same clock.
  EXPECT_LE(std::abs(x.server->getNameResolution()->getNeighborTimeOffsetMs(q.server->getId())), 5);
}

}  // namespace
