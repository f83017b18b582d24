// The window manager's relay layer on an RPC server's thread, with its two
// timers ticked by the test on the driven clock: the width of the
// subscriber sets, the three stages of a subscriber, the flushes with and
// without a selected desktop, the desktop events' reports, the measurement's
// credits, the speed-group table, the one waiting flush and the end.
#include "RelayTreeTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using service::testing::ManagerRig;
using service::testing::NotingContent;
using service::testing::RelayManager;
using service::testing::RelayNode;
using service::testing::relayNode;

// A desktop whose root carries a content that notes the broadcasts.
SmartPtr<RelayNode> addDesktop(RelayManager& manager, const std::string& name, NotingContent::Log& log,
                               NotingContent** content = nullptr)
{
  SmartPtr<RelayNode> root = relayNode(1, hx::Region(hx::Rect(0, 0, 640, 480)));
  auto* noting = new NotingContent(name, log);
  SmartPtr<service::WindowContentRMI> held(noting);
  root->OnSetContentEvent(held);
  manager.OnAddDesktopEvent(name, root, false, 0x102030);
  if (content != nullptr) *content = noting;
  return root;
}

std::vector<std::string> broadcasts(NotingContent::Log& log)
{
  std::vector<std::string> found;
  for (const std::string& entry : log.take())
    if (entry.find(" broadcast") != std::string::npos) found.push_back(entry);
  return found;
}

TEST(WindowManagerRelay, TheSetsGrowInWholeWordsAndNeverShrink)
{
  struct Case {
    const char* name;
    std::vector<int> channels;
    unsigned capacity;
  };
  const Case cases[] = {
      {"channel 40", {40}, 64},
      {"channel 31", {31}, 32},
      {"channel 0", {0}, 32},
      {"40 then 5", {40, 5}, 64},
      {"negative ids change nothing", {-1, -7}, 0},
  };
  // Managers of the test's own thread, which ticks the timer.
  service::testing::DrivenTicks ticks;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      SmartPtr<RelayManager> manager(new RelayManager());
      for (int channel : c.channels) manager->onSubscriberConnected(channel);
      EXPECT_EQ(manager->capacity(), c.capacity);
      const auto& control = *manager->clientControl();
      EXPECT_EQ(control.mDescriptors.size(), c.capacity);
      EXPECT_EQ(control.mPendingDescriptors.size(), c.capacity);
      EXPECT_EQ(static_cast<unsigned>(control.mAllClients.width()), c.capacity);
      EXPECT_EQ(static_cast<unsigned>(control.mSpeedGroups[4].members.width()), c.capacity);
      EXPECT_EQ(static_cast<unsigned>(manager->switchedSet(2).width()), c.capacity);
      EXPECT_EQ(manager->addedSet().sumSetPositions(), static_cast<unsigned>(c.capacity == 0 ? 0 : c.channels.size()));
      for (int channel : c.channels)
        if (channel >= 0) EXPECT_TRUE(control.mPendingDescriptors[static_cast<std::size_t>(channel)]);
      for (int channel : {-1, -7}) manager->onSubscriberDisconnected(channel, hx::NoError);
      EXPECT_EQ(manager->removedSet().sumSetPositions(), 0u);
    }
  }
}

TEST(WindowManagerRelay, SubscribersJoinAtTheMembershipFlushAndLeaveAtTheNextFlush)
{
  ManagerRig rig;
  // Past the flush before the first measurement, which is a membership one.
  rig.periods(2);
  rig.on([&] {
    // 7 comes and goes while pending; 9 goes and comes back; 12 stays.
    rig.manager->onSubscriberConnected(7);
    rig.manager->onSubscriberDisconnected(7, hx::sl_ConnectionClosed);
    rig.manager->onSubscriberConnected(9);
    rig.manager->onSubscriberDisconnected(9, hx::sl_ConnectionClosed);
    rig.manager->onSubscriberConnected(9);
    rig.manager->onSubscriberConnected(12);
    const auto& control = *rig.manager->clientControl();
    EXPECT_FALSE(control.mPendingDescriptors[7]);
    EXPECT_TRUE(control.mPendingDescriptors[9]);
    EXPECT_EQ(rig.manager->addedSet().sumSetPositions(), 2u);
    EXPECT_EQ(rig.manager->removedSet().sumSetPositions(), 2u);
  });
  // Quick flushes add nobody.
  rig.periods(3);
  rig.on([&] {
    EXPECT_NE(rig.manager->measurementCount() % RelayManager::cMembershipPeriod, 0u);
    EXPECT_EQ(rig.manager->clientControl()->mAllClients.sumSetPositions(), 0u);
  });
  rig.untilMembershipFlush();
  rig.on([&] {
    const auto& control = *rig.manager->clientControl();
    EXPECT_EQ(control.mClientsRemoved, 2u);
    EXPECT_EQ(control.mClientsAdded, 2u);
    EXPECT_EQ(control.descriptor(7), nullptr);
    ASSERT_NE(control.descriptor(9), nullptr);
    ASSERT_NE(control.descriptor(12), nullptr);
    EXPECT_EQ(control.descriptor(12)->channel, 12);
    EXPECT_TRUE(control.mAllClients.test(9, 0));
    EXPECT_TRUE(control.mSpeedGroups[0].members.test(12, 0));
    EXPECT_FALSE(control.mAllClients.test(7, 0));
    EXPECT_EQ(rig.manager->addedSet().sumSetPositions(), 0u);
    EXPECT_EQ(rig.manager->removedSet().sumSetPositions(), 0u);
    rig.manager->onSubscriberDisconnected(12, hx::sl_ConnectionClosed);
  });
  rig.untilMembershipFlush();
  rig.on([&] {
    const auto& control = *rig.manager->clientControl();
    EXPECT_EQ(control.descriptor(12), nullptr);
    EXPECT_EQ(control.mAllClients.sumSetPositions(), 1u);
    EXPECT_EQ(control.mClientsRemoved, 3u);
    EXPECT_TRUE(control.checkConsistency());
  });
}

TEST(WindowManagerRelay, WithoutASelectedDesktopOnlyMembershipFlushesBroadcastToEveryDesktop)
{
  ManagerRig rig;
  NotingContent::Log log;
  SmartPtr<RelayNode> a, b;
  rig.on([&] {
    b = addDesktop(*rig.manager, "b", log);
    a = addDesktop(*rig.manager, "a", log);
    EXPECT_EQ(rig.manager->selectedDesktop(), RelayManager::cInvalidDesktop);
    EXPECT_EQ(rig.manager->collector().regionChangeCount(), 2u);
  });
  log.take();
  rig.periods(2);
  rig.on([&] {
    // No geometry pass, yet the content count rose; no quick flush.
    EXPECT_FALSE(a->serverExport().isExporting());
    EXPECT_FALSE(b->serverExport().isExporting());
    EXPECT_GE(rig.manager->collector().contentChangeCount(), 2u);
    EXPECT_EQ(rig.manager->quickFlushes(), 0u);
  });
  EXPECT_TRUE(broadcasts(log).empty());
  rig.on([&] { rig.manager->onSubscriberConnected(3); });
  rig.untilMembershipFlush();
  rig.on([&] { EXPECT_EQ(rig.manager->membershipFlushes(), 1u); });
  EXPECT_EQ(broadcasts(log), (std::vector<std::string>{"a broadcast", "b broadcast"}));
}

TEST(WindowManagerRelay, TheSelectedDesktopIsPassedOverAndBroadcastByQuickFlushes)
{
  ManagerRig rig;
  NotingContent::Log log;
  NotingContent* aContent = nullptr;
  SmartPtr<RelayNode> a, b;
  rig.on([&] {
    a = addDesktop(*rig.manager, "a", log, &aContent);
    b = addDesktop(*rig.manager, "b", log);
    rig.manager->OnSelectDesktopEvent("a");
  });
  // The flush before the first measurement is a membership flush; from
  // then on a change of the selected desktop makes quick flushes.
  rig.periods(2);
  rig.on([&] {
    EXPECT_TRUE(a->serverExport().isExporting());
    EXPECT_FALSE(b->serverExport().isExporting());
    EXPECT_TRUE(aContent->lastVisible);
    EXPECT_EQ(rig.manager->collector().regionChangeCount(), 0u);
    EXPECT_EQ(rig.manager->membershipFlushes(), 1u);
    EXPECT_GE(rig.manager->measurementCount(), 1u);
  });
  log.take();
  rig.on([&] { rig.manager->rootExport().RequestExport(); });
  rig.periods(1);
  rig.on([&] { EXPECT_EQ(rig.manager->quickFlushes(), 1u); });
  EXPECT_EQ(broadcasts(log), (std::vector<std::string>{"a broadcast"}));
  // Nothing is broadcast on ticks without changes.
  rig.periods(3);
  EXPECT_TRUE(broadcasts(log).empty());
  rig.on([&] { EXPECT_EQ(rig.manager->quickFlushes(), 1u); });
}

TEST(WindowManagerRelay, DesktopEventsReportOnlyWhatMovesTheSelection)
{
  ManagerRig rig;
  NotingContent::Log log;
  rig.on([&] {
    RelayManager& m = *rig.manager;
    for (const char* name : {"a", "b", "c"}) addDesktop(m, name, log);
    m.OnSelectDesktopEvent("c");
    m.collector().Reset();

    // The selected one again, or an unknown name: nothing.
    m.OnSelectDesktopEvent("c");
    m.OnSelectDesktopEvent("nowhere");
    EXPECT_EQ(m.collector().regionChangeCount(), 0u);
    EXPECT_EQ(m.selectedDesktop(), "c");

    // Removing "a", which is not selected, moves the selection to the first
    // one left ("b"): a region change.
    std::string name = "a";
    m.OnRemoveDesktopEvent(name);
    EXPECT_EQ(m.selectedDesktop(), "b");
    EXPECT_EQ(m.collector().regionChangeCount(), 1u);
    m.collector().Reset();
    name = "unknown";
    m.OnRemoveDesktopEvent(name);
    EXPECT_EQ(m.collector().regionChangeCount(), 0u);
    // The last one going leaves no selection, and nothing to report.
    name = "b";
    m.OnRemoveDesktopEvent(name);
    EXPECT_EQ(m.selectedDesktop(), "c");
    m.collector().Reset();
    name = "c";
    m.OnRemoveDesktopEvent(name);
    EXPECT_EQ(m.selectedDesktop(), RelayManager::cInvalidDesktop);
    EXPECT_EQ(m.collector().regionChangeCount(), 0u);
    EXPECT_TRUE(m.desktops().empty());
  });
}

TEST(WindowManagerRelay, EveryMeasurementRefillsTheCreditsOfEachGroup)
{
  ManagerRig rig;
  rig.on([&] {
    rig.manager->onSubscriberConnected(2);
    rig.manager->onSubscriberConnected(5);
  });
  rig.untilMembershipFlush();
  std::uint32_t before = 0;
  rig.on([&] {
    auto& control = *rig.manager->clientControl();
    control.descriptor(2)->credit = -100000;
    control.descriptor(5)->credit = 10;
    control.descriptor(5)->bytesSent = 777;
    control.mSpeedGroups[0].credit = -3000;
    control.mSpeedGroups[1].credit = 2000;
    control.mReadyClients.Reset();
    before = rig.manager->measurementCount();
  });
  rig.periods(1);
  rig.on([&] {
    auto& control = *rig.manager->clientControl();
    EXPECT_EQ(rig.manager->measurementCount(), before + 1);
    const int c = RelayManager::budget(0);
    EXPECT_EQ(c, 6553);
    // min(credit + c, c): a debt is paid off in steps, a credit is capped.
    EXPECT_EQ(control.descriptor(2)->credit, -100000 + c);
    EXPECT_EQ(control.descriptor(5)->credit, c);
    EXPECT_EQ(control.descriptor(5)->bytesSentAtLastMeasurement, 777);
    EXPECT_EQ(control.descriptor(5)->pendingBytesAtLastMeasurement, 0);
    EXPECT_FALSE(control.mReadyClients.test(2, 0));
    EXPECT_TRUE(control.mReadyClients.test(5, 0));
    // Nobody waits at the server: groups get their full budget, capped.
    EXPECT_EQ(control.mSpeedGroups[0].credit, -3000 + c);
    EXPECT_EQ(control.mSpeedGroups[1].credit, RelayManager::budget(1));
    EXPECT_EQ(RelayManager::budget(4), 409);
  });
}

TEST(WindowManagerRelay, AListedChannelMovesOneGroupPerMembershipPeriod)
{
  ManagerRig rig;
  rig.on([&] {
    rig.manager->onSubscriberConnected(4);
    rig.manager->onSubscriberConnected(6);
    EXPECT_FALSE(rig.manager->setTargetSpeedGroup(4, 5));
    EXPECT_FALSE(rig.manager->setTargetSpeedGroup(-1, 1));
  });
  rig.untilMembershipFlush();
  rig.on([&] { EXPECT_TRUE(rig.manager->setTargetSpeedGroup(4, 2)); });
  rig.untilMembershipFlush();
  rig.on([&] {
    const auto& control = *rig.manager->clientControl();
    EXPECT_EQ(control.descriptor(4)->speedGroup, 1);
    EXPECT_EQ(control.descriptor(4)->switchCount, 1);
    EXPECT_TRUE(control.mSpeedGroups[1].members.test(4, 0));
    EXPECT_FALSE(control.mSpeedGroups[0].members.test(4, 0));
    EXPECT_EQ(control.descriptor(6)->speedGroup, 0);
    // The membership flush of that period counted and cleared the move.
    EXPECT_EQ(control.mSpeedGroupSwitches, 1u);
    EXPECT_EQ(rig.manager->switchedSet(0).sumSetPositions(), 0u);
    EXPECT_EQ(rig.manager->targetSpeedGroups().count(4), 1u);
  });
  rig.untilMembershipFlush();
  rig.on([&] {
    const auto& control = *rig.manager->clientControl();
    EXPECT_EQ(control.descriptor(4)->speedGroup, 2);
    EXPECT_EQ(control.descriptor(4)->switchCount, 2);
    EXPECT_EQ(control.mSpeedGroupSwitches, 2u);
    EXPECT_TRUE(rig.manager->targetSpeedGroups().empty());
    EXPECT_EQ(control.mSpeedGroups[2].members.sumSetPositions(), 1u);
  });
}

TEST(WindowManagerRelay, AtMostOneFlushWaitsWhileMeasurementsArePostedOnEveryTick)
{
  ManagerRig rig;
  std::uint32_t flushes = 0, measurements = 0;
  rig.on([&] {
    flushes = rig.manager->flushRuns();
    measurements = rig.manager->measurementRuns();
  });
  hx::testsupport::Gate gate;
  rig.server->thread().post(hx::testsupport::makeCall([&] { gate.wait(); }));
  rig.ticks.period(3);
  EXPECT_EQ(rig.manager->pendingFlush()->getTicks(), 1);
  gate.open();
  rig.on([] {});
  rig.on([&] {
    EXPECT_EQ(rig.manager->flushRuns(), flushes + 1);
    EXPECT_EQ(rig.manager->measurementRuns(), measurements + 3);
  });
  EXPECT_EQ(rig.manager->pendingFlush()->getTicks(), 0);
  rig.periods(1);
  rig.on([&] { EXPECT_EQ(rig.manager->flushRuns(), flushes + 2); });
}

TEST(WindowManagerRelay, TheEndSilencesTheTreeKillsTheTimersAndRunsNoFlushOnADeadManager)
{
  ManagerRig rig;
  NotingContent::Log log;
  SmartPtr<RelayNode> kept;
  unsigned flushTimer = 0, speedTimer = 0;
  rig.on([&] {
    kept = addDesktop(*rig.manager, "a", log);
    rig.manager->OnSelectDesktopEvent("a");
    flushTimer = rig.manager->flushTimerId();
    speedTimer = rig.manager->speedTimerId();
  });
  rig.periods(1);
  EXPECT_GT(rig.ticks.timer.callsOf(flushTimer), 0u);
  rig.on([&] { EXPECT_TRUE(kept->serverExport().isLive()); });

  // A flush and a measurement wait behind a blocked thread while the
  // manager's last outside reference goes; they run first, and the manager
  // ends after them.
  hx::testsupport::Gate gate;
  rig.server->thread().post(hx::testsupport::makeCall([&] { gate.wait(); }));
  rig.ticks.period();
  rig.server->thread().post(hx::testsupport::makeCall([&] {
    (*rig.server)->removeObject(rig.manager.get());
    rig.manager.reset();
  }));
  auto& timer = rig.ticks.timer;
  EXPECT_TRUE(rig.ticks.whileTicking([&] { gate.open(); },
                                     [&] { return timer.callsOf(flushTimer) == 0 && timer.callsOf(speedTimer) == 0; }));
  rig.on([&] {
    // The kept root still holds the bookkeeping; its reports go nowhere.
    EXPECT_FALSE(kept->serverExport().isLive());
    hx::Point p(3, 3);
    kept->OnMoveEvent(p);
    EXPECT_TRUE(kept->clientControl());
    kept.reset();
  });
  rig.ticks.period(2);
}

}  // namespace
