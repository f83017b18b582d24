#include "applicationsharing/DisplayDescription.h"

#include "LogCapture.h"
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "graphic/Region.h"
#include "support/FakeDisplaySource.h"
#include "support/FreshProcess.h"
#include "support/TransportTesting.h"
#include "support/XvfbDisplay.h"
#include "threading/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>


namespace {

using service::DisplayDescription;
using service::testing::cgRect;
using service::testing::FakeDisplaySource;

std::atomic<int> gEmissions{0};
void countEmission() { ++gEmissions; }

// Counts the emissions of the description's event, called on the emitting thread.
struct EmissionCounter {
  explicit EmissionCounter(DisplayDescription& description)
  {
    gEmissions = 0;
    description.GetMonitorSettingsChangedEvent().connect(&countEmission);
  }
  int count() const { return gEmissions.load(); }
};

std::vector<hx::Rect> rectsOf(const DisplayDescription& description)
{
  std::vector<hx::Rect> rects;
  for (unsigned i = 0; i < description.GetNumberDisplays(); ++i) rects.push_back(description.GetDisplayRect(i));
  return rects;
}

TEST(DisplayDescription, TwoDisplaysGiveTheirUnionAndTheirBoundingBox)
{
  FakeDisplaySource source;
  source.displays = {cgRect(0, 0, 1920, 1080), cgRect(1920, 0, 1280, 1024)};
  const DisplayDescription description;
  EXPECT_EQ(description.GetNumberDisplays(), 2u);
  EXPECT_EQ(description.GetMainDisplay(), hx::Rect(0, 0, 1920, 1080));
  EXPECT_EQ(description.GetDisplayRect(1), hx::Rect(1920, 0, 3200, 1024));
  EXPECT_EQ(description.GetDisplayRect(2), hx::Rect(0, 0, 0, 0));
  EXPECT_EQ(description.GetDisplayRect(99), hx::Rect(0, 0, 0, 0));
  EXPECT_EQ(description.GetVirtualMonitor(), hx::Rect(0, 0, 3200, 1080));
  EXPECT_EQ(description.GetMainDisplayId(), 0u);
  EXPECT_EQ(description.GetDisplayHandle(0), nullptr);

  hx::Region region;
  region.AddRect(hx::Rect(-50, -50, -10, -10));  // emptied first
  description.GetVirtualDisplayRgn(region);
  EXPECT_EQ(region.NumRects(), 2);
  EXPECT_TRUE(region.PointInRegion(hx::Point(3199, 1023)));
  EXPECT_FALSE(region.PointInRegion(hx::Point(2000, 1050)));
  EXPECT_FALSE(region.PointInRegion(hx::Point(-20, -20)));

  std::ostringstream os;
  os << description;
  std::ostringstream expected;
  expected << "Display Description: [" << hx::Rect(0, 0, 1920, 1080) << "," << hx::Rect(1920, 0, 3200, 1024) << ",]";
  EXPECT_EQ(os.str(), expected.str());
}

TEST(DisplayDescription, FractionalBoundsAreTruncatedAtEachEdge)
{
  FakeDisplaySource source;
  source.displays = {cgRect(-0.5, 10.7, 100.9, 50.2), cgRect(-300.6, 0, 200.2, 10)};
  const DisplayDescription description;
  EXPECT_EQ(description.GetDisplayRect(0), hx::Rect(0, 10, 100, 60));
  EXPECT_EQ(description.GetDisplayRect(1), hx::Rect(-300, 0, -100, 10));
  EXPECT_EQ(description.GetVirtualMonitor(), hx::Rect(-300, 0, 100, 60));
}

TEST(DisplayDescription, OnlyRealChangesAreAnnounced)
{
  FakeDisplaySource source;
  source.displays = {cgRect(0, 0, 1920, 1080), cgRect(0, 0, 0, 0)};
  DisplayDescription description;
  ASSERT_TRUE(source.watching());
  const EmissionCounter emissions(description);

  source.displays = {cgRect(0, 0, 1280, 1024), cgRect(0, 0, 0, 0)};
  source.notify();
  source.notify();
  EXPECT_EQ(emissions.count(), 1);
  EXPECT_EQ(description.GetMainDisplay(), hx::Rect(0, 0, 1280, 1024));

  // Another empty rectangle is the same empty display.
  source.displays = {cgRect(0, 0, 1280, 1024), cgRect(500, 700, 0, 30)};
  source.notify();
  EXPECT_EQ(emissions.count(), 1);

  description.refresh();
  EXPECT_EQ(emissions.count(), 1);

  source.displays.pop_back();
  source.notify();
  EXPECT_EQ(emissions.count(), 2);
  EXPECT_EQ(description.GetNumberDisplays(), 1u);
}

TEST(DisplayDescription, UnreadableListFallsBackToTheMainDisplay)
{
  norvale::testing::LogCapture log;
  FakeDisplaySource source;
  source.displays = {cgRect(0, 0, 1920, 1080), cgRect(1920, 0, 1280, 1024)};
  DisplayDescription description;
  const EmissionCounter emissions(description);
  source.main = cgRect(0, 0, 800, 600);

  source.error = 1001;
  source.notify();
  EXPECT_EQ(rectsOf(description), (std::vector<hx::Rect>{hx::Rect(0, 0, 800, 600)}));
  EXPECT_EQ(emissions.count(), 1);
  EXPECT_EQ(log.linesWith("CGGetActiveDisplayList returned error 1001").size(), 1u);

  // No display listed: the same fallback, now equal to the held list.
  source.error = 0;
  source.displays.clear();
  source.notify();
  EXPECT_EQ(rectsOf(description), (std::vector<hx::Rect>{hx::Rect(0, 0, 800, 600)}));
  EXPECT_EQ(emissions.count(), 1);
  EXPECT_EQ(log.linesWith("CGGetActiveDisplayList returned 0 displays").size(), 1u);
}

TEST(DisplayDescription, FailedWatchKeepsTheListReadAtConstruction)
{
  norvale::testing::LogCapture log;
  FakeDisplaySource source;
  source.watchError = 7;
  const DisplayDescription description;
  EXPECT_EQ(log.linesWith("CGDisplayRegisterReconfigurationCallback returned error 7").size(), 1u);
  EXPECT_EQ(description.GetMainDisplay(), hx::Rect(0, 0, 1920, 1080));
}

TEST(DisplayDescription, WithoutAnXDisplayTheFallbackIsTheEmptyRectangle)
{
  service::testing::inFreshProcess([] {
    unsetenv("DISPLAY");
    norvale::testing::LogCapture log;
    const DisplayDescription description;
    EXPECT_EQ(rectsOf(description), (std::vector<hx::Rect>{hx::Rect(0, 0, 0, 0)}));
    EXPECT_EQ(description.GetVirtualMonitor(), hx::Rect(0, 0, 0, 0));
    EXPECT_EQ(log.linesWith("CGGetActiveDisplayList returned error 1").size(), 1u);
    EXPECT_EQ(log.linesWith("CGDisplayRegisterReconfigurationCallback returned error 1").size(), 1u);
  });
}

// ---- under a real X display -------------------------------------------------

class DisplayDescriptionOnXvfb : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(xvfb.ready()) << "Xvfb did not start";
  }
  norvale::testing::XvfbDisplay& xvfb = norvale::testing::XvfbDisplay::get();
};

TEST_F(DisplayDescriptionOnXvfb, MonitorsAreReadMainDisplayFirst)
{
  ASSERT_TRUE(xvfb.setTwoMonitors());
  {
    const DisplayDescription description;
    EXPECT_EQ(rectsOf(description), (std::vector<hx::Rect>{hx::Rect(0, 0, 1920, 1080), hx::Rect(1920, 0, 3200, 1024)}));
    EXPECT_EQ(description.GetVirtualMonitor(), hx::Rect(0, 0, 3200, 1080));
  }
  // A primary monitor comes first, wherever it lies.
  ASSERT_TRUE(xvfb.setTwoMonitors(true));
  const DisplayDescription description;
  EXPECT_EQ(rectsOf(description), (std::vector<hx::Rect>{hx::Rect(1920, 0, 3200, 1024), hx::Rect(0, 0, 1920, 1080)}));
}

// Receives the change on a thread of its own and reads the list there.
class ChangeReceiver : public hx::smart_ptr::Obj, public hx::delegate::CallBack {
public:
  explicit ChangeReceiver(DisplayDescription& description) : mDescription(description) {}
  void onChange()
  {
    std::lock_guard<std::mutex> hold(mLock);
    ++mCalls;
    mSeen = rectsOf(mDescription);
    mOnThread = std::this_thread::get_id();
  }
  int calls()
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mCalls;
  }
  std::vector<hx::Rect> seen()
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mSeen;
  }
  std::thread::id onThread()
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mOnThread;
  }

private:
  DisplayDescription& mDescription;
  std::mutex mLock;
  int mCalls = 0;
  std::vector<hx::Rect> mSeen;
  std::thread::id mOnThread;
};

TEST_F(DisplayDescriptionOnXvfb, RunTimeChangeReachesAReceiverOnAnotherThreadOnce)
{
  ASSERT_TRUE(xvfb.setTwoMonitors());
  ASSERT_TRUE(xvfb.announceMonitors());
  DisplayDescription description;
  ASSERT_EQ(description.GetNumberDisplays(), 2u);

  sl::testing::QueueThread worker("display receiver");
  std::thread::id workerId;
  ASSERT_TRUE(worker.run([&] { workerId = std::this_thread::get_id(); }));
  SmartPtr<ChangeReceiver> receiver(new ChangeReceiver(description));
  description.GetMonitorSettingsChangedEvent().connect(receiver.get(), &ChangeReceiver::onChange,
                                                        worker.thread().getHandle());

  ASSERT_TRUE(xvfb.xrandr({"--delmonitor", "left"}));
  ASSERT_TRUE(xvfb.xrandr({"--setmonitor", "left", "1600/400x900/230+0+0", "none"}));
  ASSERT_TRUE(xvfb.announceMonitors());
  ASSERT_TRUE(sl::testing::waitFor([&] { return receiver->calls() >= 1; }));
  EXPECT_EQ(receiver->seen(), (std::vector<hx::Rect>{hx::Rect(0, 0, 1600, 900), hx::Rect(1920, 0, 3200, 1024)}));
  EXPECT_EQ(receiver->onThread(), workerId);
  // A notification without a change adds nothing; the worker has handled
  // everything queued before this call once it runs it.
  ASSERT_TRUE(xvfb.announceMonitors());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(worker.run([] {}));
  EXPECT_EQ(receiver->calls(), 1);
  description.GetMonitorSettingsChangedEvent().disconnect(receiver.get());
}

}  // namespace
