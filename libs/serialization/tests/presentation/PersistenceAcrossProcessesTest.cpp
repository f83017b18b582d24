// Object configurations across a process boundary: a configuration leached
// here travels as a call argument to the peer program's applier, which
// creates the object on its server; that object publishes its weak
// reference only once its server knows a root.
#include "presentation/AddressLabel.h"
#include "presentation/IPersistable.h"
#include "support/PeerLink.h"
#include "support/PeerProcess.h"
#include "support/PersistentObjects.h"
#include "support/RpcServerTesting.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sl::testing::PeerLink;
using sl::testing::PeerProcess;
using sl::testing::Stored;

TEST(PersistenceAcrossProcesses, AConfigurationLeachedHereIsAppliedThereAndPublishesOnceItsRootIsKnown)
{
  PeerProcess peer({"--name", "peer", "listen", "plain"});
  const unsigned short port = peer.listeningPort();
  ASSERT_NE(port, 0);
  sl::testing::ServerOnThread here("here");
  PeerLink link(*here.get());
  const PeerLink::Channel channel = link.connectAndGrant(peer, sl::testing::loopbackUrl(port));
  ASSERT_TRUE(channel);
  ASSERT_TRUE(peer.waitFor("^route [0-9]+ " + std::to_string(sl::CONNECTOR_GRANTED) + " ")) << peer.allOutput();

  const int side = channel->getId();
  SmartPtr<Stored> lamp;
  ASSERT_TRUE(hx::testsupport::runOn(here.thread(), [&] {
    lamp = new Stored(std::string("lamp"));
    lamp->setWorkBehaviour(sl::IS_SERVER);
    lamp->configureCfgPersistence(true, "registry", {"lamps", "1"});
    here->assignObject(lamp.get());
    const SmartPtr<sl::ObjectCfg> cfg = lamp->getConfiguration();
    lamp->remoteInvoke(sl::AddressLabel(side, "applier"), &sl::testing::Applier::ApplyRequest, *cfg);
  }));
  ASSERT_TRUE(peer.waitFor("^applied 0 lamp$")) << peer.allOutput();
  // Made there as the server object it is here, under its bare name.
  EXPECT_EQ(peer.ask("object lamp", "object lamp"), "object lamp " + std::to_string(sl::IS_SERVER) + " 1 0 0");
  // No root is known there yet: nothing is published.
  EXPECT_TRUE(peer.linesMatching("^published ").empty());

  // A root joins the peer: its address reaches the object, which publishes.
  sl::testing::ServerOnThread root("R", true);
  PeerLink rootLink(*root.get());
  ASSERT_TRUE(rootLink.connectAndGrant(peer, sl::testing::loopbackUrl(port)));
  std::vector<std::string> published;
  ASSERT_TRUE(peer.waitFor("^published (.*)$", &published, std::chrono::milliseconds(PeerLink::cLimitMs)))
      << peer.allOutput();
  EXPECT_EQ(published[1], "lamp R/ 1");
  EXPECT_TRUE(peer.waitFor("^root R/$"));
  hx::testsupport::runOn(here.thread(), [&] {
    here->removeObject(lamp.get());
    lamp.reset();
  });
  EXPECT_EQ(peer.quit(), 0);
}

}  // namespace
