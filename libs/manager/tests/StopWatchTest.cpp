#include "time/StopWatch.h"

#include "TimeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using hx::time::StopWatch;
using hx::time::StopWatchCounter;
using hx::time::testing::FakeWallClock;

// Needs a process in which the clock still reads 0: a fresh one.
TEST(StopWatchDeathTest, StartedAtTheFirstClockReadingCountsAsNotRunning)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FakeWallClock wall(1'394'003'049'000'000, FakeWallClock::Switch::AsFirstReading);
        StopWatchCounter counter;
        {
          StopWatch watch(counter, true);
          wall.advance(20);
          watch.Stop();
        }
        std::_Exit(counter.count == 0 && counter.total == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StopWatch, AddsEachSpanToItsCounter)
{
  FakeWallClock wall;
  StopWatchCounter counter;
  for (std::int64_t span : {10, 30}) {
    StopWatch watch(counter, true);
    wall.advance(span);
  }
  EXPECT_EQ(counter.count, 2u);
  EXPECT_EQ(counter.total, 40u);
  EXPECT_EQ(counter.longest, 30u);
  EXPECT_EQ(counter.shortest, 10u);

  StopWatch watch(counter, true);
  wall.advance(5);
  watch.Stop();
  watch.Stop();  // no longer running: nothing more
  EXPECT_EQ(counter.count, 3u);
  EXPECT_EQ(counter.total, 45u);
  EXPECT_EQ(counter.shortest, 5u);
  EXPECT_EQ(counter.longest, 30u);
}

TEST(StopWatch, NotStartedAddsNothingUntilStarted)
{
  FakeWallClock wall;
  StopWatchCounter counter;
  {
    StopWatch watch(counter, false);
    wall.advance(100);
    watch.Stop();
    EXPECT_EQ(counter.count, 0u);
    EXPECT_EQ(watch.Start(), hx::time::time_qs());
    wall.advance(40);
    EXPECT_EQ(watch.intermediateQs(), 40u);
  }
  EXPECT_EQ(counter.count, 1u);
  EXPECT_EQ(counter.total, 40u);
}

TEST(StopWatch, ContinuesAnotherWatchIntoItsOwnCounter)
{
  FakeWallClock wall;
  StopWatchCounter first;
  StopWatchCounter second;
  StopWatch running(first, true);
  wall.advance(25);
  {
    StopWatch continued(second, running);
    wall.advance(15);
  }
  EXPECT_EQ(second.count, 1u);
  EXPECT_EQ(second.total, 40u);
  EXPECT_EQ(first.count, 0u);

  StopWatchCounter third;
  StopWatch idle(third, false);
  { StopWatch fromIdle(second, idle); }
  EXPECT_EQ(second.count, 1u);
}

TEST(StopWatch, IntermediateReadings)
{
  FakeWallClock wall;
  StopWatchCounter counter;
  StopWatch watch(counter, true);
  wall.advance(73'999);
  EXPECT_EQ(watch.intermediateQs(), 73'999u);
  EXPECT_EQ(watch.intermediateMs(), 73u);
  EXPECT_EQ(counter.count, 0u);
}

}  // namespace
