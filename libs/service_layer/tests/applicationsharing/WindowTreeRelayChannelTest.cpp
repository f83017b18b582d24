// The relay layers between two RPC servers over the real loopback binary
// channel: a relay node passes each event on to its subscriber in the order
// it received them (an empty list of children not at all, the removals of a
// merge not twice), and a relay manager replays its state to a new
// subscriber in its order and takes the subscriber's channel into its
// bookkeeping at the next membership flush.
#include "RelayTreeTesting.h"

#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "support/LoopbackServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using service::testing::DrivenTicks;
using service::testing::kViewerRoles;
using service::testing::LoopbackServers;
using service::testing::RelayBmpContent;
using service::testing::RelayManager;
using service::testing::RelayNode;
using service::testing::relayNode;
using service::testing::RelayTestStore;

// Two servers under the driven ticks; the servers' own timers tick while the
// test waits. Everything assigned ends before the servers, while ticking.
struct Pair {
  Pair() : servers(std::make_unique<LoopbackServers>(SmartPtr<sl::TypeRepository>(), "feeder", "viewer"))
  {
    granted = servers->connect();
    hx::testsupport::runOn(servers->client.thread(), [&] {
      servers->client->getTypeRepository()->SetType(service::GetWindowManagerStaticTypeInfo<RelayTestStore>(),
                                                    kViewerRoles);
    });
  }
  ~Pair()
  {
    ticks.whileTicking([&] {
      for (auto& [server, objects] : assigned)
        hx::testsupport::runOn(server->thread(), [&, server = server] {
          for (auto& object : objects) {
            (*server)->removeObject(object.get());
            object.reset();
          }
        });
    });
    // The channels end on this thread, as the fixture's other users end
    // them; the servers' timers wait for their confirmation a while.
    servers.reset();
  }
  void assign(sl::testing::ServerOnThread& server, const SmartPtr<sl::IExternizable>& object)
  {
    for (auto& entry : assigned)
      if (entry.first == &server) {
        entry.second.push_back(object);
        server->assignObject(object.get());
        return;
      }
    assigned.push_back({&server, {object}});
    server->assignObject(object.get());
  }
  // Whether `done`, run on the server's thread, comes to hold while the
  // driven timer ticks.
  bool eventually(sl::testing::ServerOnThread& server, const std::function<bool()>& done)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(hx::testsupport::cLimitMs);
    while (std::chrono::steady_clock::now() < end) {
      bool result = false;
      hx::testsupport::runOn(server.thread(), [&] { result = done(); });
      if (result) return true;
      // The driven clock keeps the real pace: the channels' own time-outs
      // read it too.
      ticks.tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(DrivenTicks::cTickMs));
    }
    return false;
  }

  DrivenTicks ticks;
  std::unique_ptr<LoopbackServers> servers;
  bool granted = false;
  std::vector<std::pair<sl::testing::ServerOnThread*, std::vector<SmartPtr<sl::IExternizable>>>> assigned;
};

std::vector<std::string> callsStartingWith(const std::vector<std::string>& calls, const std::string& prefix)
{
  std::vector<std::string> found;
  for (const std::string& call : calls)
    if (call.rfind(prefix, 0) == 0) found.push_back(call);
  return found;
}

TEST(WindowTreeRelayChannel, ANodesEventsReachItsSubscriberInTheOrderReceived)
{
  Pair pair;
  ASSERT_TRUE(pair.granted);
  SmartPtr<RelayNode> node, copy;
  ASSERT_TRUE(hx::testsupport::runOn(pair.servers->home.thread(), [&] {
    node = relayNode(50, hx::Region(hx::Rect(0, 0, 10, 10)));
    node->registerAs(std::string("node"));
    node->setWorkBehaviour(sl::IS_SERVER);
    pair.assign(pair.servers->home, node);
  }));
  ASSERT_TRUE(hx::testsupport::runOn(pair.servers->client.thread(), [&] {
    copy = SmartPtr<RelayNode>(new RelayNode(std::string("copy")));
    copy->setWorkBehaviour(kViewerRoles);
    pair.assign(pair.servers->client, copy);
    EXPECT_EQ(copy->subscribe(std::string("feeder/node"), sl::LifeCycleCfg()), hx::NoError);
  }));
  ASSERT_TRUE(pair.eventually(pair.servers->home, [&] { return node->getNumberSubscribers() == 1; }));

  ASSERT_TRUE(hx::testsupport::runOn(pair.servers->home.thread(), [&] {
    SmartPtr<RelayNode> one = relayNode(1), two = relayNode(2);
    node->OnAddChildEvent(one);
    node->OnAddChildEvent(two);
    unsigned int id = 1;
    int level = 5;
    node->OnSetZOrderEvent(id, level);
    RelayNode::Children none;
    node->OnAddChildsEvent(none);
    hx::Point position(7, 8);
    node->OnMoveEvent(position);
    hx::Region shape(hx::Rect(0, 0, 33, 44));
    node->OnSetRegionEvent(shape);
    node->OnSetShowStateEvent(service::SHOW_SHAPE);
    SmartPtr<service::WindowContentRMI> pixels(new RelayBmpContent());
    node->OnSetContentEvent(pixels);
    // 1 stays, 3 joins, 2 goes by the merge.
    RelayNode::Children list = {relayNode(3), relayNode(1)};
    node->OnAddChildsEvent(list);
    id = 3;
    node->OnRemoveChildEvent(id);
    node->OnSetSystemWindowStateEvent(service::IS_DIALOG, "Editor");
  }));
  ASSERT_TRUE(pair.eventually(pair.servers->client, [&] { return copy->m_properties.mWindowTitle == "Editor"; }));
  hx::testsupport::runOn(pair.servers->client.thread(), [&] {
    EXPECT_EQ(copy->notes.calls(),
              (std::vector<std::string>{"OnAddChildEvent 1", "OnAddChildEvent 2", "OnSetZOrderEvent 1",
                                        "OnSetContentEvent content", "OnAddChildsEvent 2", "OnRemoveChildEvent 2",
                                        "OnRemoveChildEvent 3"}));
    EXPECT_EQ(service::testing::childIds(*copy), (std::vector<unsigned int>{1}));
    EXPECT_EQ(copy->m_properties.m_position.x, 7);
    EXPECT_EQ(copy->m_properties.m_position.y, 8);
    EXPECT_EQ(copy->m_properties.m_showState, service::SHOW_SHAPE);
    EXPECT_TRUE(copy->m_properties.m_windowRegion.equals(hx::Region(hx::Rect(0, 0, 33, 44))));
    EXPECT_NE(dynamic_cast<RelayBmpContent*>(copy->content().get()), nullptr);
    EXPECT_TRUE(copy->equals(*node));
  });
}

TEST(WindowTreeRelayChannel, ANewSubscriberGetsTheReplayInOrderAndJoinsAtTheMembershipFlush)
{
  Pair pair;
  ASSERT_TRUE(pair.granted);
  SmartPtr<RelayManager> home, viewer;
  const std::vector<hx::Rect> monitors = {hx::Rect(0, 0, 1280, 1024), hx::Rect(1280, 0, 2560, 1024)};
  const hx::Region view(hx::Rect(0, 0, 2560, 1024));
  ASSERT_TRUE(hx::testsupport::runOn(pair.servers->home.thread(), [&] {
    home = SmartPtr<RelayManager>(new RelayManager(std::string("urpWndMngr")));
    home->setWorkBehaviour(sl::IS_SERVER);
    pair.assign(pair.servers->home, home);
    for (const char* name : {"c", "a", "b"}) {
      SmartPtr<RelayNode> root = relayNode(1, hx::Region(hx::Rect(0, 0, 800, 600)));
      home->OnAddDesktopEvent(name, root, false, 7);
    }
    home->OnSelectDesktopEvent("b");
    bool locked = true;
    home->OnLockOutputEvent(locked);
    home->onChangeResolutionEvent(monitors);
    home->onChangeViewRegion(view);
  }));
  ASSERT_TRUE(hx::testsupport::runOn(pair.servers->client.thread(), [&] {
    viewer = SmartPtr<RelayManager>(new RelayManager(std::string("urpWndMngr")));
    viewer->setWorkBehaviour(kViewerRoles);
    pair.assign(pair.servers->client, viewer);
    EXPECT_EQ(viewer->subscribe(std::string("feeder/urpWndMngr"), sl::LifeCycleCfg()), hx::NoError);
  }));
  ASSERT_TRUE(pair.eventually(pair.servers->client, [&] { return viewer->desktops().size() == 3; }));
  hx::testsupport::runOn(pair.servers->client.thread(), [&] {
    EXPECT_EQ(viewer->notes.calls(), (std::vector<std::string>{"onChangeResolutionEvent 2", "OnAddDesktopEvent b",
                                                                "OnAddDesktopEvent a", "OnAddDesktopEvent c"}));
    EXPECT_EQ(viewer->selectedDesktop(), "b");
    EXPECT_TRUE(viewer->isOutputLocked());
    EXPECT_TRUE(viewer->getViewRegion().equals(view));
    EXPECT_EQ(viewer->getMonitorList().size(), 2u);
    EXPECT_TRUE(viewer->equals(*home));
  });

  // The viewer's channel waits as pending until a membership flush.
  int channel = -1;
  hx::testsupport::runOn(pair.servers->home.thread(), [&] {
    ASSERT_EQ(home->addedSet().sumSetPositions(), 1u);
    for (int c = 0; c < home->addedSet().width(); ++c)
      if (home->addedSet().test(static_cast<unsigned>(c), 0)) channel = c;
    EXPECT_TRUE(home->clientControl()->mPendingDescriptors[static_cast<std::size_t>(channel)]);
    EXPECT_EQ(home->clientControl()->mAllClients.sumSetPositions(), 0u);
  });
  ASSERT_GE(channel, 0);
  ASSERT_TRUE(pair.eventually(pair.servers->home, [&] {
    return home->clientControl()->descriptor(channel) != nullptr;
  }));
  hx::testsupport::runOn(pair.servers->home.thread(), [&] {
    EXPECT_EQ(home->measurementCount() % RelayManager::cMembershipPeriod, 0u);
    EXPECT_TRUE(home->clientControl()->mSpeedGroups[0].members.test(static_cast<unsigned>(channel), 0));
  });
}

}  // namespace
