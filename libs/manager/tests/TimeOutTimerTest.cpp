#include "support/LogCapture.h"
#include "support/ThreadSupport.h"
#include "support/TimerSupport.h"
#include "TimeTestSupport.h"
#include "time/TimeOutTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using hx::time::LayerTimer;
using hx::time::TimeOutTimer;
using namespace hx::testsupport;

TEST(TimeOutTimer, FirstIdIsOneAndIdsCountUp)
{
  DrivenLayerTimer layer;
  // A fresh process (every test runs in its own).
  EXPECT_EQ(TimeOutTimer::start(1000, [] {}, "a"), 1);
  EXPECT_EQ(TimeOutTimer::start(1000, [] {}, "b"), 2);
  EXPECT_TRUE(TimeOutTimer::stop(1));
  EXPECT_TRUE(TimeOutTimer::stop(2));
  EXPECT_FALSE(TimeOutTimer::stop(2));
}

TEST(TimeOutTimer, FiresInTheFirstTickThatReachedItsDueTimeInStartOrder)
{
  hx::time::testing::FakeWallClock clock;
  DrivenLayerTimer layer;
  std::vector<std::string> fired;
  TimeOutTimer::start(0, [&] { fired.push_back("now"); }, "now");
  layer.serveTick();
  EXPECT_EQ(fired, std::vector<std::string>{"now"});

  // Several seconds, made to pass by the test's clock (steps of at most 1 s).
  TimeOutTimer::start(5000, [&] { fired.push_back("second"); }, "second");
  TimeOutTimer::start(5000, [&] { fired.push_back("third"); }, "third");
  TimeOutTimer::start(3000, [&] { fired.push_back("first"); }, "first");
  for (int step = 0; step < 9; ++step) {
    clock.advance(500'000);
    layer.serveTick();
  }
  EXPECT_EQ(fired, (std::vector<std::string>{"now", "first"}));
  clock.advance(499'000);
  layer.serveTick();
  EXPECT_EQ(fired.size(), 2u);
  clock.advance(1'000);
  layer.serveTick();
  EXPECT_EQ(fired, (std::vector<std::string>{"now", "first", "second", "third"}));
}

TEST(TimeOutTimer, ServingEntryLivesWhileTimeOutsWait)
{
  DrivenLayerTimer layer;
  const std::uint32_t registrations = TimeOutTimer::mRegistrations;
  const long id = TimeOutTimer::start(60000, [] {}, "long");
  EXPECT_NE(TimeOutTimer::mHandle, LayerTimer::INVALID_HANDLE);
  layer.serveTick();
  EXPECT_EQ(layer.activeCount(), 2u);
  EXPECT_TRUE(TimeOutTimer::stop(id));
  EXPECT_EQ(TimeOutTimer::mHandle, LayerTimer::INVALID_HANDLE);
  layer.serveTick();
  EXPECT_EQ(layer.activeCount(), 1u);
  const long again = TimeOutTimer::start(60000, [] {}, "again");
  EXPECT_EQ(TimeOutTimer::mRegistrations, registrations + 2);
  layer.serveTick();
  EXPECT_EQ(layer.activeCount(), 2u);
  EXPECT_TRUE(TimeOutTimer::stop(again));
}

// A connection stops its connect limit from its own thread the moment the
// peer answers; that stop must not wait for the timer thread, or every
// connect lasts until the next tick.
TEST(TimeOutTimer, StopOfTheLastTimeOutFromAnotherThreadDoesNotWaitForATick)
{
  DrivenLayerTimer layer;
  const long id = TimeOutTimer::start(60000, [] {}, "connect limit");
  layer.serveTick();
  ASSERT_EQ(layer.activeCount(), 2u);
  Gate stopped;
  bool found = false;
  std::thread stopper([&] {
    found = TimeOutTimer::stop(id);
    stopped.open();
  });
  // No tick is served meanwhile: a stop that waited for the timer thread's
  // confirmation would return only after the kill's whole limit.
  const bool inTime = stopped.wait(LayerTimer::cKillConfirmWaitMs / 2);
  stopper.join();
  EXPECT_TRUE(inTime);
  EXPECT_TRUE(found);
  EXPECT_EQ(TimeOutTimer::mHandle, LayerTimer::INVALID_HANDLE);
  // The serving entry is gone with the next tick's take-over.
  layer.serveTick();
  EXPECT_EQ(layer.activeCount(), 1u);
}

TEST(TimeOutTimer, EmptyAndThrowingFunctionsAreLoggedAndTheRestStillFire)
{
  norvale::testing::LogCapture log;
  DrivenLayerTimer layer;
  int fired = 0;
  TimeOutTimer::start(0, boost::function<void()>(), "empty");
  TimeOutTimer::start(0, [] { throw std::runtime_error("bad state"); }, "throws");
  TimeOutTimer::start(0, [] { throw 7; }, "odd");
  TimeOutTimer::start(0, [&] { ++fired; }, "fine");
  layer.serveTick();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(log.linesWith("time-out 'empty' has no function; skipped").size(), 1u);
  EXPECT_EQ(log.linesWith("time-out 'throws' threw: bad state").size(), 1u);
  EXPECT_EQ(log.linesWith("time-out 'odd' threw an unknown exception").size(), 1u);
}

TEST(TimeOutTimer, TimerThreadKeepsServingAfterAFailingTimeOut)
{
  norvale::testing::LogCapture log;
  Gate later;  // outlives the timer thread that opens it
  LayerTimer layer(4);
  TimeOutTimer::start(0, [] { throw std::runtime_error("fails"); }, "throws");
  TimeOutTimer::start(0, boost::function<void()>(), "empty");
  TimeOutTimer::start(20, [&] { later.open(); }, "later");
  EXPECT_TRUE(later.wait());
}

TEST(TimeOutTimer, TimeOutStartedByATimeOutWaitsForTheNextTick)
{
  DrivenLayerTimer layer;
  int runs = 0;
  std::function<void()> again = [&] {
    if (++runs < 2) TimeOutTimer::start(0, again, "again");
  };
  TimeOutTimer::start(0, again, "again");
  layer.serveTick();
  EXPECT_EQ(runs, 1);
  layer.serveTick();
  EXPECT_EQ(runs, 2);
}

TEST(TimeOutTimer, StopFromAnotherThreadAfterTheFiringFindsNothing)
{
  Gate fired;
  LayerTimer layer(4);
  const long id = TimeOutTimer::start(0, [&] { fired.open(); }, "once");
  ASSERT_TRUE(fired.wait());
  bool found = true;
  std::thread([&] { found = TimeOutTimer::stop(id); }).join();
  EXPECT_FALSE(found);
}

}  // namespace
