#include "presentation/NameResolution.h"

#include "presentation/RPC_Server.h"
#include "support/RouteLog.h"
#include "support/RpcServerTesting.h"
#include "unix/SystemCalls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace {

using sl::RPC_Server;
using sl::testing::CapturePeer;
using sl::testing::eventually;
using sl::testing::ServerOnThread;

std::string hex(unsigned long value)
{
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lx", value);
  return buffer;
}

class FakeHost : public hx::platform::SystemCalls {
public:
  std::string hostName() override { return "my-host.local"; }
};

TEST(NameResolutionNames, HostNameAndObjectNames)
{
  FakeHost fake;
  hx::platform::SystemCalls* previous = hx::platform::setSystemCalls(&fake);
  const std::string name = sl::NameResolution::createHostName();
  hx::platform::setSystemCalls(previous);
  EXPECT_EQ(name, "my_host_local_" + hex(static_cast<unsigned long>(::getpid())));

  const std::string pid = hex(static_cast<unsigned long>(::getpid()));
  const std::string first = sl::NameResolution::getNewObjName("fresh_prefix_");
  EXPECT_EQ(first, "fresh_prefix_" + pid + "_0");
  EXPECT_EQ(sl::NameResolution::getNewObjName("fresh_prefix_"), "fresh_prefix_" + pid + "_1");
  EXPECT_EQ(sl::NameResolution::getNewObjName("other_prefix_"), "other_prefix_" + pid + "_0");
}

TEST(NameResolutionNames, AnEmptyNameBecomesTheDefault)
{
  RPC_Server::Holder holder("", false, false);
  EXPECT_EQ(holder->getNetworkAddress(), "DefaultRpcServerName/");
}

using sl::testing::RouteLog;

TEST(NameResolutionRegistration, TwoServersAreAddedThenGrantedAndRemovedOnSeparation)
{
  RouteLog::get().clear();
  ServerOnThread a("alpha");
  ServerOnThread b("beta");
  a->getOnChangedRouteEvent().connect(&RouteLog::record);
  b->getOnChangedRouteEvent().connect(&RouteLog::record);
  ASSERT_TRUE(sl::testing::join(*a.get(), *b.get()));
  const int toB = b->getId();
  const int toA = a->getId();
  ASSERT_TRUE(eventually([&] { return a->channelState(toB) == 3 && b->channelState(toA) == 3; }));
  ASSERT_TRUE(eventually([&] { return RouteLog::get().of(toB).size() >= 2 && RouteLog::get().of(toA).size() >= 2; }));
  EXPECT_EQ(RouteLog::get().of(toB)[0], sl::CONNECTOR_ADDED);
  EXPECT_EQ(RouteLog::get().of(toB)[1], sl::CONNECTOR_GRANTED);
  EXPECT_EQ(RouteLog::get().of(toA)[0], sl::CONNECTOR_ADDED);
  EXPECT_EQ(RouteLog::get().of(toA)[1], sl::CONNECTOR_GRANTED);
  EXPECT_EQ(a->resolve(toB), "beta/");
  EXPECT_EQ(b->resolve(toA), "alpha/");
  EXPECT_EQ(a->getNameResolution()->ResolveChannel(std::string("beta/obj")), toB);

  sl::SourceSinkConnector::disconnect(*a.get(), *b.get());
  ASSERT_TRUE(eventually([&] { return RouteLog::get().of(toB).back() == sl::CONNECTOR_REMOVED; }));
  ASSERT_TRUE(eventually([&] { return RouteLog::get().of(toA).back() == sl::CONNECTOR_REMOVED; }));
  EXPECT_EQ(a->resolve(toB), "");
  EXPECT_FALSE(a->getNameResolution()->isChannelGranted(toB));
  EXPECT_EQ(a->getNameResolution()->ResolveChannel(std::string("beta/obj")), -2);
  a->getOnChangedRouteEvent().disconnect_all();
  b->getOnChangedRouteEvent().disconnect_all();
}

TEST(NameResolutionRegistration, ASecondNeighbourOfTheSameNameComesBackRenamed)
{
  ServerOnThread hub("hub");
  ServerOnThread first("dup");
  ServerOnThread second("dup");
  ASSERT_TRUE(sl::testing::join(*hub.get(), *first.get()));
  ASSERT_TRUE(eventually([&] { return hub->channelState(first->getId()) == 3; }));
  ASSERT_TRUE(sl::testing::join(*hub.get(), *second.get()));
  ASSERT_TRUE(eventually([&] { return hub->channelState(second->getId()) == 3; }));
  EXPECT_EQ(hub->resolve(first->getId()), "dup/");
  const std::string renamed = hub->resolve(second->getId());
  EXPECT_EQ(renamed, second->getNetworkAddress());
  ASSERT_GT(renamed.size(), std::string("dup_/").size());
  EXPECT_EQ(renamed.rfind("dup_", 0), 0u) << renamed;
  EXPECT_EQ(renamed.back(), '/');
  EXPECT_EQ(renamed.find_first_not_of("0123456789abcdef", 4), renamed.size() - 1) << renamed;
  EXPECT_EQ(second->getName(), renamed.substr(0, renamed.size() - 1));
}

TEST(NameResolutionRegistration, QueriesAboutUnknownChannelsCreateNothing)
{
  RPC_Server::Holder holder("q", false, false);
  sl::NameResolution* naming = holder->getNameResolution();
  EXPECT_FALSE(naming->isChannelGranted(77));
  EXPECT_EQ(naming->ResolveChannel(77), "");
  EXPECT_EQ(naming->ResolveChannel(std::string("")), -3);
  EXPECT_EQ(naming->ResolveChannel(std::string("plain")), -3);
  EXPECT_EQ(naming->ResolveChannel(std::string("q/obj")), -3);
  EXPECT_EQ(naming->ResolveChannel(std::string("nobody/obj")), -2);
  EXPECT_FALSE(naming->getChannelDescr(77));
}

std::string registrationEvent(const std::string& name, bool isRoot)
{
  return "<Msg><Cmd ref=\"NameResolution\" foo=\"OnRegistrationEvent\"><Val type=\"xs:string\" val=\"" + name +
         "\"/><Val type=\"xs:boolean\" val=\"" + (isRoot ? "true" : "false") + "\"/></Cmd></Msg>";
}

std::string registrationResponse(const std::string& name, hx::ErrorID result)
{
  return "<Msg><Cmd ref=\"NameResolution\" foo=\"OnRegistrationResponse\"><Val type=\"xs:string\" val=\"" + name +
         "\"/><Val type=\"xs:int\" val=\"" + std::to_string(result) + "\"/></Cmd></Msg>";
}

TEST(NameResolutionRegistration, ARootServerAnnouncesItselfBeforeAndAfterTheGrantingResponse)
{
  RPC_Server* root = RPC_Server::Create("root", true, false, false, SmartPtr<sl::TypeRepository>(), {});
  CapturePeer peer;
  ASSERT_TRUE(sl::testing::join(*root, peer));
  ASSERT_EQ(peer.with("OnRegistrationEvent").size(), 1u);
  peer.inject(registrationResponse("root/", hx::NoError), root->getId());
  EXPECT_TRUE(peer.with("val=\"true\"").empty());
  peer.clear();
  peer.inject(registrationEvent("peer/", false), root->getId());
  const auto sent = peer.packages();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_NE(sent[0].xml.find("foo=\"OnRegistrationEvent\""), std::string::npos);
  EXPECT_NE(sent[0].xml.find("val=\"true\""), std::string::npos);
  EXPECT_NE(sent[1].xml.find("foo=\"OnRegistrationResponse\""), std::string::npos);
  EXPECT_NE(sent[2].xml.find("foo=\"OnRegistrationEvent\""), std::string::npos);
  EXPECT_TRUE(root->getNameResolution()->isChannelGranted(peer.getId()));

  // A response for an address the server does not hold is ignored.
  peer.inject(registrationResponse("elsewhere/", hx::sl_RpcServerNameAlreadyInUse), root->getId());
  EXPECT_TRUE(root->getNameResolution()->isChannelGranted(peer.getId()));
  RPC_Server::Destroy(root);
}

TEST(NameResolutionRegistration, ARefusedOrdinaryServerRenamesOnEveryRefusal)
{
  RPC_Server* server = RPC_Server::Create("plain", false, false, false, SmartPtr<sl::TypeRepository>(), {});
  CapturePeer peer;
  ASSERT_TRUE(sl::testing::join(*server, peer));
  std::string address = server->getNetworkAddress();
  unsigned long counter = 0;
  for (int i = 0; i < 3; ++i) {
    peer.clear();
    peer.inject(registrationResponse(address, hx::sl_RpcServerNameAlreadyInUse), server->getId());
    const std::string next = server->getNetworkAddress();
    ASSERT_EQ(next.rfind("plain_", 0), 0u) << next;
    ASSERT_EQ(next.back(), '/');
    const unsigned long value = std::stoul(next.substr(6, next.size() - 7), nullptr, 16);
    EXPECT_GE(value, counter);
    EXPECT_LT(value - counter, 255u);
    counter = value;
    // It registers again under the new address.
    EXPECT_EQ(peer.with("val=\"" + next + "\"").size(), 1u);
    address = next;
  }
  // A neighbour that registers again under a new name keeps its description.
  peer.inject(registrationEvent("first/", false), server->getId());
  peer.inject(registrationEvent("second/", false), server->getId());
  peer.inject(registrationResponse(address, hx::NoError), server->getId());
  EXPECT_EQ(server->resolve(peer.getId()), "second/");
  RPC_Server::Destroy(server);
}

}  // namespace
