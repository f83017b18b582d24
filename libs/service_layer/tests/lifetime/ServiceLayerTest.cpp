#include "lifetime/ServiceLayer.h"

#include "support/FreshProcess.h"
#include "applicationsharing/DisplayDescription.h"
#include "applicationsharing/OnlyOneWindowTLWIL.h"
#include "applicationsharing/TopLevelWindowInfoList.h"
#include "bitmap_compression/ShiftedColorTable.h"
#include "delegate/FunctorBox.h"
#include "log/LogTiming.h"
#include "support/FakeDisplaySource.h"
#include "support/TransportTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

namespace {

// Every case changes the layer's process-wide state for good, so each runs
// in a forked child.
using service::testing::inFreshProcess;

struct PhaseRecord {
  std::mutex lock;
  std::vector<int> phases;
  std::vector<bool> listThere;
};
PhaseRecord* gRecord = nullptr;

void recordPhase(LAYER_LIFETIME phase)
{
  std::lock_guard<std::mutex> hold(gRecord->lock);
  gRecord->phases.push_back(phase);
  gRecord->listThere.push_back(service::OnlyOneWindowTLWIL::GetSingletonPtr() != nullptr);
}

std::vector<int> phasesSeen()
{
  std::lock_guard<std::mutex> hold(gRecord->lock);
  return gRecord->phases;
}

bool hasPoint(const std::string& category, const std::string& part)
{
  for (const auto& [text, at] : hx::DumpTimingAsKeyValue(category, ""))
    if (text.find(part) != std::string::npos) return true;
  return false;
}

TEST(ServiceLayerStart, StartsAndReleasesAreCounted)
{
  inFreshProcess([] {
    PhaseRecord record;
    gRecord = &record;
    service::getServiceLifetimeEvent()->connect(&recordPhase);

    EXPECT_FALSE(service::IsServiceLayerInitialized());
    EXPECT_EQ(service::ReleaseServiceLayer(), hx::hx_LibIsNotInitialized);
    EXPECT_FALSE(service::IsServiceLayerInitialized());
    // The release before any start left the count at 0: one start suffices.
    EXPECT_EQ(service::InitializeServiceLayer(), hx::NoError);
    EXPECT_TRUE(service::IsServiceLayerInitialized());
    EXPECT_EQ(service::InitializeServiceLayer(), hx::NoError);
    EXPECT_EQ(service::ReleaseServiceLayer(), hx::hx_LibIsNotInitialized);
    EXPECT_TRUE(service::IsServiceLayerInitialized());
    EXPECT_TRUE(phasesSeen().empty());
    EXPECT_EQ(service::ReleaseServiceLayer(), hx::NoError);
    EXPECT_FALSE(service::IsServiceLayerInitialized());
    EXPECT_EQ(phasesSeen(), (std::vector<int>{LAYER_RELEASE_BEGINS, LAYER_RELEASE_DONE}));
    EXPECT_EQ(service::ReleaseServiceLayer(), hx::hx_LibIsNotInitialized);
    // A later start works again, and its release emits again.
    EXPECT_EQ(service::InitializeServiceLayer(), hx::NoError);
    EXPECT_TRUE(service::IsServiceLayerInitialized());
    EXPECT_EQ(service::ReleaseServiceLayer(), hx::NoError);
    EXPECT_EQ(phasesSeen().size(), 4u);
    service::getServiceLifetimeEvent()->disconnect_all();
  });
}

TEST(ServiceLayerStart, FirstStartFillsTheColourTableAndRecordsItsTimingPoint)
{
  inFreshProcess([] {
    EXPECT_FALSE(hasPoint("START_UP", "service::InitializeServiceLayer (Line "));
    service::InitializeServiceLayer();
    EXPECT_EQ(service::bmp_processing::gShiftedColorTable[3], 0x11u);
    EXPECT_EQ(service::bmp_processing::gShiftedColorTable[255], 0x11111111u);
    EXPECT_TRUE(hasPoint("START_UP", "service::InitializeServiceLayer (Line "));
    service::ReleaseServiceLayer();
  });
}

TEST(ServiceLayerStart, ReleaseDeletesTheWindowListBetweenThePhases)
{
  inFreshProcess([] {
    service::testing::FakeDisplaySource source;
    PhaseRecord record;
    gRecord = &record;
    service::InitializeServiceLayer();
    ASSERT_NE(service::TopLevelWindowInfoList::GetDynamicSingleton(), nullptr);
    service::getServiceLifetimeEvent()->connect(&recordPhase);
    EXPECT_EQ(service::ReleaseServiceLayer(), hx::NoError);
    EXPECT_EQ(record.listThere, (std::vector<bool>{true, false}));
    EXPECT_EQ(service::OnlyOneWindowTLWIL::GetSingletonPtr(), nullptr);

    std::vector<std::string> points;
    for (const auto& [text, at] : hx::DumpTimingAsKeyValue("SHUT_DOWN", "")) points.push_back(text);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].rfind(" service::ReleaseServiceLayer (Line ", 0), 0u) << points[0];
    EXPECT_NE(points[0].find(") - ReleaseServiceLayer (tid: $"), std::string::npos) << points[0];
    EXPECT_EQ(points[1].rfind("  service::ReleaseServiceLayer (Line ", 0), 0u) << points[1];
    EXPECT_NE(points[1].find(") - TopLevelWindowInfoList::Delete (tid: $"), std::string::npos) << points[1];
    service::getServiceLifetimeEvent()->disconnect_all();
    service::DisplayDescription::ReleaseSingleton();
  });
}

TEST(ServiceLayerStart, ReceiverThatNeverRunsEndsEachPhaseAtTheLimit)
{
  inFreshProcess([] {
    PhaseRecord record;
    gRecord = &record;
    constexpr unsigned cLimitMs = 150;
    service::setServiceLayerReleaseWaitMs(cLimitMs);
    service::InitializeServiceLayer();
    sl::testing::QueueThread stuck("stuck receiver");
    std::promise<void> released;
    std::shared_future<void> releasedFuture = released.get_future().share();
    stuck.thread().post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctorBox<std::function<void()>>(
        [releasedFuture] { releasedFuture.wait(); })));
    service::getServiceLifetimeEvent()->connect(&recordPhase, stuck.thread().getHandle());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(service::ReleaseServiceLayer(), hx::NoError);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * cLimitMs));
    EXPECT_TRUE(phasesSeen().empty());
    released.set_value();
    EXPECT_TRUE(sl::testing::waitFor([] { return phasesSeen().size() == 2; }));
    service::getServiceLifetimeEvent()->disconnect_all();
  });
}

TEST(ServiceLayerStart, ReceiverOnAnotherThreadIsWaitedFor)
{
  inFreshProcess([] {
    PhaseRecord record;
    gRecord = &record;
    service::InitializeServiceLayer();
    sl::testing::QueueThread receiver("lifetime receiver");
    service::getServiceLifetimeEvent()->connect(&recordPhase, receiver.thread().getHandle());
    EXPECT_EQ(service::ReleaseServiceLayer(), hx::NoError);
    // Both deliveries had run when the release returned.
    EXPECT_EQ(phasesSeen(), (std::vector<int>{LAYER_RELEASE_BEGINS, LAYER_RELEASE_DONE}));
    service::getServiceLifetimeEvent()->disconnect_all();
  });
}

TEST(ServiceLayerStart, RacingReleasesRunThePhasesOnceAndNeverGoBelowZero)
{
  inFreshProcess([] {
    PhaseRecord record;
    gRecord = &record;
    service::getServiceLifetimeEvent()->connect(&recordPhase);
    constexpr int cThreads = 6;
    for (int round = 0; round < 20; ++round) {
      // Three starts, six releases at once: exactly one does the work, the
      // others only count down or are refused.
      for (int i = 0; i < cThreads / 2; ++i) service::InitializeServiceLayer();
      std::atomic<bool> go{false};
      std::atomic<int> released{0};
      std::vector<std::thread> threads;
      for (int i = 0; i < cThreads; ++i) {
        threads.emplace_back([&] {
          while (!go.load()) std::this_thread::yield();
          if (service::ReleaseServiceLayer() == hx::NoError) ++released;
        });
      }
      go = true;
      for (std::thread& t : threads) t.join();
      EXPECT_EQ(released.load(), 1) << "round " << round;
      EXPECT_FALSE(service::IsServiceLayerInitialized()) << "round " << round;
      // The count is 0, not below: one start initialises the layer again.
      service::InitializeServiceLayer();
      EXPECT_TRUE(service::IsServiceLayerInitialized()) << "round " << round;
      EXPECT_EQ(service::ReleaseServiceLayer(), hx::NoError) << "round " << round;
    }
    EXPECT_EQ(phasesSeen().size(), 20u * 2u * 2u);
    service::getServiceLifetimeEvent()->disconnect_all();
  });
}

}  // namespace
