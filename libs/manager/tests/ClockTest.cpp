#include "time/Clock.h"

#include "TimeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using hx::time::testing::FakeWallClock;
using hx::time::testing::ScopedTimeZone;

// 2014-03-05T07:04:09, a Wednesday, the 64th day of the year.
std::tm exampleFields()
{
  std::tm value{};
  value.tm_year = 114;
  value.tm_mon = 2;
  value.tm_mday = 5;
  value.tm_hour = 7;
  value.tm_min = 4;
  value.tm_sec = 9;
  value.tm_wday = 3;
  value.tm_yday = 63;
  return value;
}

// Needs a process in which nothing has read the clock yet: a fresh one.
TEST(ClockDeathTest, FirstReadingIsZeroThenFollowsTheWallClock)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FakeWallClock wall(1'394'003'049'000'000, FakeWallClock::Switch::AsFirstReading);
        if (hx::time::time_qs() != 0) std::_Exit(1);
        wall.advance(250);
        if (hx::time::time_qs() != 250) std::_Exit(2);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Clock, DropsStepsBackwardsAndForwardsBeyondOneSecond)
{
  struct Step {
    std::int64_t wallClockStepQs;
    std::uint64_t expectedAdvanceQs;
  } steps[] = {
      {10, 10},
      {0, 0},
      {1'000'000, 1'000'000},  // exactly one second is kept
      {1'500'000, 0},          // more than one second is dropped ...
      {7, 7},                  // ... and counting goes on from there
      {-3'600'000'000LL, 0},   // the wall clock set back by an hour
      {1, 1},
      {-1, 0},
      {1'000'001, 0},
      {999'999, 999'999},
  };
  FakeWallClock wall;
  std::uint64_t previous = hx::time::time_qs();
  for (const Step& s : steps) {
    wall.advance(s.wallClockStepQs);
    const std::uint64_t now = hx::time::time_qs();
    EXPECT_EQ(now - previous, s.expectedAdvanceQs) << "wall-clock step " << s.wallClockStepQs;
    previous = now;
  }
}

TEST(Clock, MillisecondsAreMicrosecondsTruncated)
{
  FakeWallClock wall;
  const std::uint64_t qs = hx::time::time_qs();
  wall.advance(static_cast<std::int64_t>(999 - qs % 1000));
  const std::uint64_t atEndOfMs = hx::time::time_qs();
  ASSERT_EQ(atEndOfMs % 1000, 999u);
  EXPECT_EQ(hx::time::time_ms(), atEndOfMs / 1000);
  wall.advance(1);
  EXPECT_EQ(hx::time::time_ms(), atEndOfMs / 1000 + 1);
}

TEST(Clock, NeverDecreasesOnAnyThread)
{
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&failures] {
      std::uint64_t last = hx::time::time_qs();
      for (int n = 0; n < 20000; ++n) {
        const std::uint64_t now = hx::time::time_qs();
        if (now < last) ++failures;
        last = now;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(Clock, TimeZoneOffsetFollowsTZAtFirstUse)
{
  struct Case {
    const char* tz;
    long offset;
  } cases[] = {
      {"UTC0", 0},
      {"CET-1", 3600},
      {"NST+3:30", -12600},
      {"<+0545>-5:45", 20700},
      {"HST+10", -36000},
  };
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.tz);
    EXPECT_EQ(hx::time::gettimezoneoffset(), c.offset) << c.tz;
  }
}

TEST(Clock, TimeZoneOffsetIsKeptForTheRun)
{
  ScopedTimeZone zone("CET-1");
  ASSERT_EQ(hx::time::gettimezoneoffset(), 3600);
  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(hx::time::gettimezoneoffset(), 3600);
  hx::time::resetTimeZoneOffset();
  EXPECT_EQ(hx::time::gettimezoneoffset(), 0);
}

TEST(Clock, ConcurrentFirstCallsAgreeOnTheOffset)
{
  ScopedTimeZone zone("<+0545>-5:45");
  std::atomic<bool> go{false};
  std::vector<long> seen(8, 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      seen[i] = hx::time::gettimezoneoffset();
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  for (long offset : seen) EXPECT_EQ(offset, 20700);
}

TEST(Clock, ValidTimeValues)
{
  const std::tm base = exampleFields();
  ASSERT_TRUE(hx::time::IsValidTimeValue(base));
  struct Case {
    const char* what;
    int std::tm::*field;
    int value;
    bool valid;
  } cases[] = {
      {"day 0", &std::tm::tm_mday, 0, false},     {"day 32", &std::tm::tm_mday, 32, false},
      {"day 31", &std::tm::tm_mday, 31, true},    {"day -1", &std::tm::tm_mday, -1, false},
      {"month 12", &std::tm::tm_mon, 12, false},  {"month 11", &std::tm::tm_mon, 11, true},
      {"month -1", &std::tm::tm_mon, -1, false},  {"hour 24", &std::tm::tm_hour, 24, false},
      {"hour 23", &std::tm::tm_hour, 23, true},   {"minute 60", &std::tm::tm_min, 60, false},
      {"second 60", &std::tm::tm_sec, 60, false}, {"second -1", &std::tm::tm_sec, -1, false},
      {"weekday 7", &std::tm::tm_wday, 7, false}, {"year day 365", &std::tm::tm_yday, 365, true},
      {"year day 366", &std::tm::tm_yday, 366, false}, {"year -3000", &std::tm::tm_year, -3000, true},
      {"daylight 5", &std::tm::tm_isdst, 5, true},
  };
  for (const Case& c : cases) {
    std::tm value = base;
    value.*c.field = c.value;
    EXPECT_EQ(hx::time::IsValidTimeValue(value), c.valid) << c.what;
  }
}

TEST(Clock, PrintsBrokenDownTimeWithoutPadding)
{
  using hx::time::operator<<;
  struct Case {
    int isdst;
    const char* text;
  } cases[] = {
      {0, "2014-3-5T7:4:9(No Daylight)"},
      {1, "2014-3-5T7:4:9(Daylight)"},
      {-1, "2014-3-5T7:4:9(Dayligt n.A.)"},
  };
  for (const Case& c : cases) {
    std::tm value = exampleFields();
    value.tm_isdst = c.isdst;
    std::ostringstream os;
    os << value;
    EXPECT_EQ(os.str(), c.text);
  }
}

TEST(Clock, ProcessStartTimeIsTakenOnceAtLoad)
{
  const std::time_t& start = hx::time::getProcessStartTime();
  EXPECT_EQ(&start, &hx::time::getProcessStartTime());
  const std::time_t now = std::time(nullptr);
  EXPECT_LE(start, now);
  EXPECT_GT(start, now - 600);
}

}  // namespace
