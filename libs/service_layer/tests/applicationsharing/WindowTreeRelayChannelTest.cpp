// The relay layers between two RPC servers over the real loopback binary
// channel: a relay node passes each event on to its subscriber in the order
// it received them (an empty list of children not at all, the removals of a
// merge not twice), and a relay manager replays its state to a new
// subscriber in its order and takes the subscriber's channel into its
// bookkeeping at the next membership flush; a subscriber that leaves and
// comes back before that flush is present after it; a subscriber listed in
// the target speed-group table moves one group per membership tick and is
// still served; a subscriber whose channel is not read for a while gets its
// pixels at the membership flush, empties its speed group's credit while its
// bytes wait, and is served again once it reads. Through three servers,
// events for windows already removed harm nothing.
#include "BmpContentTesting.h"
#include "RelayTreeTesting.h"

#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "support/HeldTcpRelay.h"
#include "support/LoopbackLink.h"
#include "support/LoopbackServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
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

constexpr unsigned kPatienceMs = 60000;

// Whether `done`, run on the server's thread, comes to hold while the
// driven timer ticks; patient, as a loaded machine needs.
bool whileTicking(DrivenTicks& ticks, sl::testing::ServerOnThread& server, const std::function<bool()>& done)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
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

// Two servers under the driven ticks; the servers' own timers tick while the
// test waits. Everything assigned ends before the servers, while ticking.
// With `held`, the viewer reaches the feeder through a relay the test can
// hold.
struct TickedPair {
  explicit TickedPair(bool held = false)
      : servers(std::make_unique<LoopbackServers>(SmartPtr<sl::TypeRepository>(), "feeder", "viewer"))
  {
    if (held) {
      granted = servers->connect([this](unsigned port) {
        road = std::make_unique<service::testing::HeldTcpRelay>(port);
        return road->port();
      });
    } else {
      granted = servers->connect();
    }
    hx::testsupport::runOn(servers->client.thread(), [&] {
      servers->client->getTypeRepository()->SetType(service::GetWindowManagerStaticTypeInfo<RelayTestStore>(),
                                                    kViewerRoles);
    });
  }
  ~TickedPair()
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
    // them; the servers end while the timer ticks, which confirms their
    // timers at once however loaded the machine is.
    servers->disconnect();
    ticks.whileTicking([&] { servers.reset(); });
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
  bool eventually(sl::testing::ServerOnThread& server, const std::function<bool()>& done)
  {
    return whileTicking(ticks, server, done);
  }

  DrivenTicks ticks;
  // Outlives the servers' channels, which end first.
  std::unique_ptr<service::testing::HeldTcpRelay> road;
  std::unique_ptr<LoopbackServers> servers;
  bool granted = false;
  std::vector<std::pair<sl::testing::ServerOnThread*, std::vector<SmartPtr<sl::IExternizable>>>> assigned;
};

TEST(WindowTreeRelayChannel, ANodesEventsReachItsSubscriberInTheOrderReceived)
{
  TickedPair pair;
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

// Holds a manager's flushes while the test reads what waits for the next
// one: the flush timer then finds a flush still waiting and posts none, as
// behind a busy thread. Taken and given back on the manager's thread, so a
// flush posted before it runs first.
void holdFlushes(const RelayManager& manager) { manager.pendingFlush()->IncrementTicks(); }
void releaseFlushes(const RelayManager& manager) { manager.pendingFlush()->DecrementTicks(); }

// The channels set in `set`, in ascending order.
std::vector<int> channelsOf(const hx::StatBitArray& set)
{
  std::vector<int> channels;
  for (int c = 0; c < set.width(); ++c)
    if (set.test(static_cast<unsigned>(c), 0)) channels.push_back(c);
  return channels;
}

TEST(WindowTreeRelayChannel, ANewSubscriberGetsTheReplayInOrderAndJoinsAtTheMembershipFlush)
{
  TickedPair pair;
  ASSERT_TRUE(pair.granted);
  SmartPtr<RelayManager> home, viewer;
  const std::vector<hx::Rect> monitors = {hx::Rect(0, 0, 1280, 1024), hx::Rect(1280, 0, 2560, 1024)};
  const hx::Region view(hx::Rect(0, 0, 2560, 1024));
  std::uint32_t flushesBefore = 0;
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
    holdFlushes(*home);
    flushesBefore = home->flushRuns();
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

  // The viewer's channel waits as pending while no flush runs, however
  // many measurements pass.
  int channel = -1;
  hx::testsupport::runOn(pair.servers->home.thread(), [&] {
    EXPECT_EQ(home->flushRuns(), flushesBefore);
    const std::vector<int> added = channelsOf(home->addedSet());
    ASSERT_EQ(added.size(), 1u);
    channel = added.front();
    EXPECT_TRUE(home->clientControl()->mPendingDescriptors[static_cast<std::size_t>(channel)]);
    EXPECT_EQ(home->clientControl()->descriptor(channel), nullptr);
    EXPECT_EQ(home->clientControl()->mAllClients.sumSetPositions(), 0u);
    releaseFlushes(*home);
  });
  ASSERT_GE(channel, 0);
  // It joins at a membership flush; the quick flushes before it add nobody.
  std::uint32_t joinedAt = 1;
  ASSERT_TRUE(pair.eventually(pair.servers->home, [&] {
    if (home->clientControl()->descriptor(channel) == nullptr) return false;
    joinedAt = home->measurementCount();
    return true;
  }));
  hx::testsupport::runOn(pair.servers->home.thread(), [&] {
    EXPECT_EQ(joinedAt % RelayManager::cMembershipPeriod, 0u);
    EXPECT_TRUE(home->clientControl()->mSpeedGroups[0].members.test(static_cast<unsigned>(channel), 0));
    EXPECT_EQ(home->addedSet().sumSetPositions(), 0u);
    EXPECT_FALSE(home->clientControl()->mPendingDescriptors[static_cast<std::size_t>(channel)]);
    EXPECT_EQ(home->clientControl()->mClientsAdded, 1u);
  });
}

// The only subscriber channel of the manager's bookkeeping; -1 while there
// is none or more than one.
int onlySubscriber(const RelayManager& manager)
{
  const hx::StatBitArray& all = manager.clientControl()->mAllClients;
  if (all.sumSetPositions() != 1) return -1;
  for (int c = 0; c < all.width(); ++c)
    if (all.test(static_cast<unsigned>(c), 0)) return c;
  return -1;
}

// A home with one selected desktop "main" whose window carries real
// pixels, and a viewer subscribed to it that shows them: the fixture of the
// cases that follow one real subscriber channel through the bookkeeping.
struct PictureRelay {
  static constexpr int kW = 128, kH = 96;

  // With `held`, the viewer reaches the home through a relay the test can
  // hold.
  explicit PictureRelay(bool held = false) : pair(held)
  {
    if (!pair.granted) return;
    const hx::Rect whole(0, 0, kW, kH);
    hx::testsupport::runOn(pair.servers->home.thread(), [&] {
      home = SmartPtr<RelayManager>(new RelayManager(std::string("urpWndMngr")));
      home->setWorkBehaviour(sl::IS_SERVER);
      pair.assign(pair.servers->home, home);
      SmartPtr<RelayNode> root = relayNode(1, hx::Region(whole));
      SmartPtr<RelayNode> window = relayNode(2, hx::Region(whole));
      pixels = SmartPtr<RelayBmpContent>(new RelayBmpContent());
      SmartPtr<service::WindowContentRMI> held(pixels.get());
      window->OnSetContentEvent(held);
      root->OnAddChildEvent(window);
      home->OnAddDesktopEvent("main", root, false, 0);
      home->OnSelectDesktopEvent("main");
    });
    paint(1, whole);
    hx::testsupport::runOn(pair.servers->client.thread(), [&] {
      viewer = SmartPtr<RelayManager>(new RelayManager(std::string("urpWndMngr")));
      viewer->setWorkBehaviour(kViewerRoles);
      pair.assign(pair.servers->client, viewer);
      subscribed = viewer->subscribe(std::string("feeder/urpWndMngr"), sl::LifeCycleCfg()) == hx::NoError;
    });
    ready = subscribed && pair.eventually(pair.servers->home, [&] { return (channel = onlySubscriber(*home)) >= 0; }) &&
            pair.eventually(pair.servers->client, [&] { return viewerShowsTheSource(); });
  }
  // New pixels of frame `n` in `area` at the home.
  void paint(int n, const hx::Rect& area)
  {
    hx::testsupport::runOn(pair.servers->home.thread(), [&] {
      service::testing::paintVideo(*frame, n, area);
      service::testing::feed(*pixels, sender.encode(*frame, area));
    });
  }
  // Asked on the viewer's thread.
  bool viewerShowsTheSource()
  {
    const auto desktops = viewer->desktops();
    const auto found = desktops.find("main");
    if (found == desktops.end() || !found->second.node || found->second.node->children().empty()) return false;
    auto* copy = dynamic_cast<RelayBmpContent*>(found->second.node->children().front()->content().get());
    if (copy == nullptr) return false;
    hx::threading::ReadHold hold(*copy);
    return service::testing::samePicture(copy->mBitmap, sender.bitmap());
  }

  TickedPair pair;
  hx::BitmapPtr frame{new hx::Bitmap(kW, kH, false, 0x00ffffffu)};
  service::testing::TileSender sender;
  SmartPtr<RelayManager> home, viewer;
  SmartPtr<RelayBmpContent> pixels;
  bool subscribed = false;
  bool ready = false;
  int channel = -1;
};

TEST(WindowTreeRelayChannel, ASlowSubscriberEmptiesItsGroupsCreditUntilItReadsAgain)
{
  // Added at a membership flush, which brought the first pixels.
  PictureRelay rig(true);
  ASSERT_TRUE(rig.ready);
  ASSERT_TRUE(rig.pair.road);
  TickedPair& pair = rig.pair;
  SmartPtr<RelayManager>& home = rig.home;
  SmartPtr<RelayManager>& viewer = rig.viewer;
  const int channel = rig.channel;
  const auto viewerShowsTheSource = [&] { return rig.viewerShowsTheSource(); };

  // The viewer's channel is not read: desktops come and go at the home, and
  // their removals wait at level 5 unacknowledged.
  const std::int32_t budget = RelayManager::budget(0);
  pair.road->hold();
  unsigned waiting = 0;
  int churn = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (waiting < 2u * static_cast<unsigned>(budget) && std::chrono::steady_clock::now() < end) {
    hx::testsupport::runOn(pair.servers->home.thread(), [&] {
      for (int k = 0; k < 8; ++k, ++churn) {
        std::string name = "x" + std::to_string(churn);
        RelayNode::NodePtr extra = relayNode(100u + static_cast<unsigned>(churn));
        home->OnAddDesktopEvent(name, extra, false, 0);
        home->OnRemoveDesktopEvent(name);
      }
      waiting = pair.servers->home->getPendingBytes(channel, RelayManager::cMeasuredPriority);
    });
  }
  ASSERT_GE(waiting, 2u * static_cast<unsigned>(budget));
  // Two measurements while it waits: the member's own credit is refilled,
  // the group's ends at 0 and stays there.
  pair.ticks.period();
  std::int32_t groupCredit = 0;
  hx::testsupport::runOn(pair.servers->home.thread(), [&] {
    ASSERT_NE(home->clientControl()->descriptor(channel), nullptr);
    home->clientControl()->descriptor(channel)->credit = -100;
  });
  pair.ticks.period();
  hx::testsupport::runOn(pair.servers->home.thread(), [&] {
    const auto& control = *home->clientControl();
    const service::ClientDescriptorEx* record = control.descriptor(channel);
    ASSERT_NE(record, nullptr);
    EXPECT_GE(record->pendingBytesAtLastMeasurement, 2 * budget);
    EXPECT_GE(record->maxPendingBytes, record->pendingBytesAtLastMeasurement);
    EXPECT_EQ(record->credit, budget - 100);
    groupCredit = control.mSpeedGroups[0].credit;
    EXPECT_LE(groupCredit, 0);
  });
  pair.ticks.period(2);
  hx::testsupport::runOn(pair.servers->home.thread(), [&] {
    EXPECT_EQ(home->clientControl()->mSpeedGroups[0].credit, groupCredit);
  });

  // It reads again: what waited is acknowledged and the group refills.
  pair.road->release();
  ASSERT_TRUE(pair.eventually(pair.servers->home, [&] {
    return pair.servers->home->getPendingBytes(channel, RelayManager::cMeasuredPriority) == 0 &&
           home->clientControl()->mSpeedGroups[0].credit > 0;
  }));
  ASSERT_TRUE(pair.eventually(pair.servers->client, [&] { return viewer->desktops().size() == 1; }));
  // New pixels reach the viewer; then ticks without changes send nothing.
  rig.paint(2, hx::Rect(0, 0, 64, 48));
  ASSERT_TRUE(pair.eventually(pair.servers->client, viewerShowsTheSource));
  pair.ticks.period();
  std::int32_t sent = 0;
  hx::testsupport::runOn(pair.servers->home.thread(), [&] { sent = home->clientControl()->mSpeedGroups[0].bytesSent; });
  pair.ticks.period(3);
  hx::testsupport::runOn(pair.servers->home.thread(), [&] {
    EXPECT_EQ(home->clientControl()->mSpeedGroups[0].bytesSent, sent);
  });
}

TEST(WindowTreeRelayChannel, AViewerThatLeavesAndComesBackBetweenMembershipFlushesEndsUpPresent)
{
  PictureRelay rig;
  ASSERT_TRUE(rig.ready);
  RelayManager& home = *rig.home;
  const int channel = rig.channel;
  const auto onHome = [&](const std::function<void()>& fn) { hx::testsupport::runOn(rig.pair.servers->home.thread(), fn); };
  onHome([&] { holdFlushes(home); });
  hx::ErrorID left = hx::sl_WrongState;
  hx::testsupport::runOn(rig.pair.servers->client.thread(),
                         [&] { left = rig.viewer->unsubscribe(hx::sl_DisconnectByOtherUsersRequest); });
  ASSERT_EQ(left, hx::NoError);
  ASSERT_TRUE(rig.pair.eventually(rig.pair.servers->home, [&] {
    return home.removedSet().test(static_cast<unsigned>(channel), 0);
  }));
  hx::ErrorID again = hx::sl_WrongState;
  hx::testsupport::runOn(rig.pair.servers->client.thread(), [&] {
    again = rig.viewer->subscribe(std::string("feeder/urpWndMngr"), sl::LifeCycleCfg());
  });
  ASSERT_EQ(again, hx::NoError);
  ASSERT_TRUE(rig.pair.eventually(rig.pair.servers->home, [&] {
    return home.addedSet().test(static_cast<unsigned>(channel), 0);
  }));
  onHome([&] {
    // Gone and back on the same channel, and nothing flushed meanwhile.
    EXPECT_EQ(channelsOf(home.removedSet()), std::vector<int>{channel});
    EXPECT_EQ(channelsOf(home.addedSet()), std::vector<int>{channel});
    EXPECT_NE(home.clientControl()->descriptor(channel), nullptr);
    EXPECT_TRUE(home.clientControl()->mPendingDescriptors[static_cast<std::size_t>(channel)]);
    EXPECT_EQ(home.clientControl()->mClientsRemoved, 0u);
  });
  // Let the flushes go just before a membership flush, so that the leaving
  // and the coming back meet in one flush.
  ASSERT_TRUE(rig.pair.eventually(rig.pair.servers->home, [&] {
    if (home.measurementCount() % RelayManager::cMembershipPeriod != RelayManager::cMembershipPeriod - 1) return false;
    releaseFlushes(home);
    return true;
  }));
  std::uint32_t addedWhenRemoved = 0;
  bool presentWhenRemoved = false;
  std::uint32_t removedAt = 1;
  ASSERT_TRUE(rig.pair.eventually(rig.pair.servers->home, [&] {
    const auto& control = *home.clientControl();
    if (control.mClientsRemoved == 0) return false;
    addedWhenRemoved = control.mClientsAdded;
    presentWhenRemoved = control.descriptor(channel) != nullptr && control.mAllClients.test(static_cast<unsigned>(channel), 0);
    removedAt = home.measurementCount();
    return true;
  }));
  EXPECT_EQ(removedAt % RelayManager::cMembershipPeriod, 0u);
  EXPECT_EQ(addedWhenRemoved, 2u);
  EXPECT_TRUE(presentWhenRemoved);
  onHome([&] {
    const auto& control = *home.clientControl();
    EXPECT_EQ(control.mClientsRemoved, 1u);
    EXPECT_TRUE(control.mSpeedGroups[0].members.test(static_cast<unsigned>(channel), 0));
    EXPECT_FALSE(control.mPendingDescriptors[static_cast<std::size_t>(channel)]);
    EXPECT_EQ(home.addedSet().sumSetPositions(), 0u);
    EXPECT_EQ(home.removedSet().sumSetPositions(), 0u);
    EXPECT_TRUE(control.checkConsistency());
  });
  // It is served as before.
  rig.paint(2, hx::Rect(0, 0, 40, 30));
  EXPECT_TRUE(rig.pair.eventually(rig.pair.servers->client, [&] { return rig.viewerShowsTheSource(); }));
}

TEST(WindowTreeRelayChannel, AListedViewerMovesOneGroupPerMembershipTickAndIsStillServed)
{
  PictureRelay rig;
  ASSERT_TRUE(rig.ready);
  RelayManager& home = *rig.home;
  const int channel = rig.channel;
  struct Move {
    int group;
    std::uint32_t measurement;
    std::uint32_t switches;
    std::int32_t ownSwitches;
  };
  std::vector<Move> moves;
  hx::testsupport::runOn(rig.pair.servers->home.thread(), [&] { EXPECT_TRUE(home.setTargetSpeedGroup(channel, 2)); });
  ASSERT_TRUE(rig.pair.eventually(rig.pair.servers->home, [&] {
    const auto& control = *home.clientControl();
    const service::ClientDescriptorEx* record = control.descriptor(channel);
    if (record == nullptr) return false;
    const int before = moves.empty() ? 0 : moves.back().group;
    if (record->speedGroup != before)
      moves.push_back({record->speedGroup, home.measurementCount(), control.mSpeedGroupSwitches, record->switchCount});
    return record->speedGroup == 2;
  }));
  ASSERT_EQ(moves.size(), 2u);
  for (std::size_t k = 0; k < moves.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(moves[k].group, static_cast<int>(k) + 1);
    EXPECT_EQ(moves[k].measurement % RelayManager::cMembershipPeriod, 0u);
    // The membership flush of the same tick counted the move.
    EXPECT_EQ(moves[k].switches, k + 1);
    EXPECT_EQ(moves[k].ownSwitches, static_cast<std::int32_t>(k) + 1);
  }
  EXPECT_EQ(moves[1].measurement, moves[0].measurement + RelayManager::cMembershipPeriod);
  hx::testsupport::runOn(rig.pair.servers->home.thread(), [&] {
    const auto& control = *home.clientControl();
    for (int g = 0; g < RelayManager::cSpeedGroups; ++g) {
      SCOPED_TRACE(g);
      EXPECT_EQ(control.mSpeedGroups[static_cast<std::size_t>(g)].members.test(static_cast<unsigned>(channel), 0), g == 2);
      EXPECT_EQ(home.switchedSet(g).sumSetPositions(), 0u);
    }
    EXPECT_TRUE(home.targetSpeedGroups().empty());
  });
  // From its new group it still gets every change.
  rig.paint(2, hx::Rect(8, 8, 72, 56));
  EXPECT_TRUE(rig.pair.eventually(rig.pair.servers->client, [&] { return rig.viewerShowsTheSource(); }));
}

// A feeder home, this side's relay subscribed to it and a downstream
// subscriber of the relay: three servers over two loopback channels, under
// the driven ticks. Everything assigned ends before the links and servers,
// while ticking.
struct Chain {
  Chain()
  {
    granted = upstream.connect() && downstream.connect();
    for (sl::testing::ServerOnThread* server : {&relay, &down})
      hx::testsupport::runOn(server->thread(), [&] {
        (*server)->getTypeRepository()->SetType(service::GetWindowManagerStaticTypeInfo<RelayTestStore>(),
                                                kViewerRoles);
      });
  }
  ~Chain()
  {
    ticks.whileTicking([&] {
      for (auto& [server, object] : assigned)
        hx::testsupport::runOn(server->thread(), [&, server = server] {
          (*server)->removeObject(object.get());
          object.reset();
        });
    });
    downstream.disconnect();
    upstream.disconnect();
    ticks.whileTicking([&] {
      for (sl::testing::ServerOnThread* server : {&down, &relay, &feeder}) server->destroy();
    });
  }
  SmartPtr<RelayManager> manager(sl::testing::ServerOnThread& server, sl::BehaviourTraitsConstants roles)
  {
    SmartPtr<RelayManager> made(new RelayManager(std::string("urpWndMngr")));
    made->setWorkBehaviour(roles);
    server->assignObject(made.get());
    assigned.push_back({&server, made});
    return made;
  }
  bool eventually(sl::testing::ServerOnThread& server, const std::function<bool()>& done)
  {
    return whileTicking(ticks, server, done);
  }
  // The relay's manager subscribes to the feeder's and, once it has the
  // feeder's `desktops` desktops, the downstream's to the relay's; true once
  // the downstream has them as well.
  bool subscribeAlong(std::size_t desktops, SmartPtr<RelayManager>& relayManager, SmartPtr<RelayManager>& downManager)
  {
    struct Step {
      sl::testing::ServerOnThread* server;
      SmartPtr<RelayManager>* made;
      const char* path;
    };
    for (const Step& step : {Step{&relay, &relayManager, "feeder/urpWndMngr"},
                             Step{&down, &downManager, "relay/feeder/urpWndMngr"}}) {
      hx::ErrorID subscribed = hx::sl_WrongState;
      hx::testsupport::runOn(step.server->thread(), [&] {
        *step.made = manager(*step.server, kViewerRoles);
        subscribed = (*step.made)->subscribe(std::string(step.path), sl::LifeCycleCfg());
      });
      if (subscribed != hx::NoError) return false;
      if (!eventually(*step.server, [&] { return (*step.made)->desktops().size() == desktops; })) return false;
    }
    return true;
  }

  DrivenTicks ticks;
  sl::testing::QueueThread owner{"channel owner"};
  sl::testing::ServerOnThread feeder{"feeder", true};
  sl::testing::ServerOnThread relay{"relay"};
  sl::testing::ServerOnThread down{"downstream"};
  service::testing::LoopbackLink upstream{owner, feeder, relay};
  service::testing::LoopbackLink downstream{owner, relay, down};
  bool granted = false;
  std::vector<std::pair<sl::testing::ServerOnThread*, SmartPtr<sl::IExternizable>>> assigned;
};

// What a tree shows, in order: per desktop its name, and per node its id,
// place, shape, show state, z-level and whether it has a content.
std::string describe(const RelayNode& node)
{
  std::ostringstream text;
  const service::WindowProperties& p = node.m_properties;
  const hx::Rect box = p.m_windowRegion.GetRgnBox();
  text << '(' << p.mWindowId << " at " << p.m_position.x << ',' << p.m_position.y << " box " << box.left << ','
       << box.top << ',' << box.right << ',' << box.bottom << " show " << p.m_showState << " z " << p.mZLevel
       << (node.content() ? " content" : "");
  for (const auto& child : node.children()) text << ' ' << describe(*child);
  text << ')';
  return text.str();
}
std::string describe(const RelayManager& manager)
{
  std::string text = "selected " + manager.selectedDesktop();
  for (const auto& [name, desktop] : manager.desktops())
    text += " " + name + (desktop.node ? describe(*desktop.node) : std::string("-"));
  return text;
}

TEST(WindowTreeRelayChannel, ADownstreamSubscriberOfTheRelayEndsUpWithTheFeedersTreeAndPictures)
{
  Chain chain;
  ASSERT_TRUE(chain.granted);
  constexpr int kW = 96, kH = 64;
  const hx::Rect whole(0, 0, kW, kH);
  hx::BitmapPtr frame(new hx::Bitmap(kW, kH, false, 0x00ffffffu));
  service::testing::TileSender sender;
  SmartPtr<RelayManager> home, relay, down;
  SmartPtr<RelayNode> window, other;
  SmartPtr<RelayBmpContent> pixels;
  ASSERT_TRUE(hx::testsupport::runOn(chain.feeder.thread(), [&] {
    home = chain.manager(chain.feeder, sl::IS_SERVER);
    SmartPtr<RelayNode> root = relayNode(1, hx::Region(hx::Rect(0, 0, 640, 480)));
    window = relayNode(2, hx::Region(whole));
    other = relayNode(3, hx::Region(hx::Rect(0, 0, 50, 40)), service::SHOW_CONTENT, 1);
    pixels = SmartPtr<RelayBmpContent>(new RelayBmpContent());
    SmartPtr<service::WindowContentRMI> held(pixels.get());
    window->OnSetContentEvent(held);
    root->OnAddChildEvent(window);
    root->OnAddChildEvent(other);
    home->OnAddDesktopEvent("main", root, false, 0);
    SmartPtr<RelayNode> side = relayNode(9, hx::Region(hx::Rect(0, 0, 320, 200)));
    home->OnAddDesktopEvent("side", side, false, 0);
    home->OnSelectDesktopEvent("main");
    service::testing::paintVideo(*frame, 1, whole);
    service::testing::feed(*pixels, sender.encode(*frame, whole));
  }));
  ASSERT_TRUE(chain.subscribeAlong(2, relay, down));

  // Changes at the feeder: a move, a show state, the z-order, a new shape,
  // new pixels and a desktop that goes.
  ASSERT_TRUE(hx::testsupport::runOn(chain.feeder.thread(), [&] {
    hx::Point to(120, 80);
    other->OnMoveEvent(to);
    other->OnSetShowStateEvent(service::SHOW_SHAPE);
    unsigned int id = 3;
    int level = -1;
    home->desktops().at("main").node->OnSetZOrderEvent(id, level);
    hx::Region shape(hx::Rect(0, 0, 70, 30));
    other->OnSetRegionEvent(shape);
    service::testing::paintVideo(*frame, 2, hx::Rect(0, 0, 48, 32));
    service::testing::feed(*pixels, sender.encode(*frame, hx::Rect(0, 0, 48, 32)));
    std::string gone = "side";
    home->OnRemoveDesktopEvent(gone);
  }));
  std::string expected;
  hx::testsupport::runOn(chain.feeder.thread(), [&] { expected = describe(*home); });
  EXPECT_NE(expected.find("(3 at 120,80 box 0,0,70,30 show SHOW_SHAPE z -1)"), std::string::npos) << expected;
  std::string seen;
  const bool sameTree = chain.eventually(chain.down, [&] {
    seen = describe(*down);
    return seen == expected;
  });
  EXPECT_TRUE(sameTree) << "feeder:     " << expected << "\ndownstream: " << seen;
  hx::testsupport::runOn(chain.down.thread(), [&] { EXPECT_TRUE(down->equals(*home)); });
  // The downstream's content decoded every relayed message into the
  // source's picture.
  std::string difference;
  EXPECT_TRUE(chain.eventually(chain.down, [&] {
    const auto desktops = down->desktops();
    const auto found = desktops.find("main");
    if (found == desktops.end() || !found->second.node) return false;
    for (const auto& child : found->second.node->children()) {
      auto* copy = dynamic_cast<RelayBmpContent*>(child->content().get());
      if (copy == nullptr) continue;
      hx::threading::ReadHold hold(*copy);
      return service::testing::samePicture(copy->mBitmap, sender.bitmap(), &difference);
    }
    difference = "no content";
    return false;
  })) << difference;
}

TEST(WindowTreeRelayChannel, EventsForNodesAlreadyRemovedCrashNothingAndKeepTheBookkeeping)
{
  Chain chain;
  ASSERT_TRUE(chain.granted);
  // Two windows go: the relay keeps its copy of the first alive, so the
  // events for it still reach that copy; the copy of the second goes with
  // its removal, so the events for it find no object at the relay.
  const unsigned int held = 2, dropped = 4;
  SmartPtr<RelayManager> home, relay, down;
  SmartPtr<RelayNode> root, kept;
  std::vector<SmartPtr<RelayNode>> gone;
  ASSERT_TRUE(hx::testsupport::runOn(chain.feeder.thread(), [&] {
    home = chain.manager(chain.feeder, sl::IS_SERVER);
    root = relayNode(1, hx::Region(hx::Rect(0, 0, 640, 480)));
    kept = relayNode(3, hx::Region(hx::Rect(0, 0, 50, 40)));
    for (unsigned int id : {held, dropped}) {
      gone.push_back(relayNode(id, hx::Region(hx::Rect(0, 0, 60, 40))));
      root->OnAddChildEvent(gone.back());
    }
    root->OnAddChildEvent(kept);
    home->OnAddDesktopEvent("main", root, false, 0);
    home->OnSelectDesktopEvent("main");
  }));
  ASSERT_TRUE(chain.subscribeAlong(1, relay, down));
  ASSERT_TRUE(chain.eventually(chain.relay, [&] { return onlySubscriber(*relay) >= 0; }));
  RelayNode::NodePtr relaysCopy;
  ASSERT_TRUE(chain.eventually(chain.relay, [&] {
    const auto desktops = relay->desktops();
    const auto found = desktops.find("main");
    if (found == desktops.end() || !found->second.node) return false;
    for (const auto& child : found->second.node->children())
      if (child->m_properties.mWindowId == held) relaysCopy = child;
    return static_cast<bool>(relaysCopy);
  }));

  // The windows go, then events for them follow; a move of a window that
  // stays comes last.
  ASSERT_TRUE(hx::testsupport::runOn(chain.feeder.thread(), [&] {
    for (const SmartPtr<RelayNode>& node : gone) {
      unsigned int id = node->m_properties.mWindowId;
      root->OnRemoveChildEvent(id);
    }
    for (const SmartPtr<RelayNode>& node : gone) {
      hx::Point to(30, 20);
      node->OnMoveEvent(to);
      hx::Region shape(hx::Rect(0, 0, 10, 10));
      node->OnSetRegionEvent(shape);
      node->OnSetShowStateEvent(service::HIDDEN);
      SmartPtr<RelayNode> late = relayNode(7);
      node->OnAddChildEvent(late);
      SmartPtr<service::WindowContentRMI> pixels(new RelayBmpContent());
      node->OnSetContentEvent(pixels);
      unsigned int none = 9;
      node->OnRemoveChildEvent(none);
      node->OnClearChildsEvent();
    }
    hx::Point last(120, 80);
    kept->OnMoveEvent(last);
  }));
  std::string expected, seen;
  hx::testsupport::runOn(chain.feeder.thread(), [&] { expected = describe(*home); });
  EXPECT_EQ(expected.find("(2 "), std::string::npos) << expected;
  EXPECT_NE(expected.find("(3 at 120,80"), std::string::npos) << expected;
  EXPECT_TRUE(chain.eventually(chain.down, [&] {
    seen = describe(*down);
    return seen == expected;
  })) << "feeder:     " << expected << "\ndownstream: " << seen;
  // A membership period of flushes over what the removed windows reported.
  chain.ticks.period(RelayManager::cMembershipPeriod);
  hx::testsupport::runOn(chain.relay.thread(), [&] {
    EXPECT_EQ(describe(*relay), expected);
    EXPECT_TRUE(relay->clientControl()->checkConsistency());
    EXPECT_GE(onlySubscriber(*relay), 0);
    EXPECT_EQ(relay->clientControl()->mClientsRemoved, 0u);
    // The kept copy followed the events it got.
    EXPECT_EQ(relaysCopy->m_properties.m_position.x, 30);
    EXPECT_EQ(relaysCopy->m_properties.m_showState, service::HIDDEN);
    relaysCopy.reset();
  });
  hx::testsupport::runOn(chain.feeder.thread(), [&] {
    EXPECT_TRUE(home->clientControl()->checkConsistency());
    EXPECT_GE(onlySubscriber(*home), 0);
    root.reset();
    kept.reset();
    gone.clear();
  });
}

}  // namespace
