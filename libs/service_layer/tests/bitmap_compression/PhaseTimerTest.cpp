#include "bitmap_compression/PhaseTimer.h"

#include "time/Clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using service::bmp_processing::PhaseTimer;
using hx::time::StopWatchCounter;

// Spins until the microsecond clock has moved on by at least qs; returns
// the microseconds it saw pass.
std::uint64_t spin(std::uint64_t qs)
{
  const std::uint64_t start = hx::time::time_qs();
  std::uint64_t now = start;
  while (now - start < qs) now = hx::time::time_qs();
  return now - start;
}

// The spans are microseconds of time_qs: each phase's total lies between
// the time that passed inside its spans and the time its window lasted.
TEST(PhaseTimerTest, SpansBecomeMicrosecondsOfTheWindow)
{
  StopWatchCounter counters[2];
  PhaseTimer timer(counters, 2);
  const std::uint64_t before = hx::time::time_qs();
  timer.open();
  std::uint64_t inner[2] = {0, 0};
  for (const std::uint64_t qs : {300u, 900u}) {
    const std::uint64_t from = PhaseTimer::now();
    inner[qs == 900u] = spin(qs);
    timer.add(0, from, PhaseTimer::now());
  }
  const std::uint64_t from = PhaseTimer::now();
  const std::uint64_t single = spin(200);
  timer.add(1, from, PhaseTimer::now());
  timer.close();
  const std::uint64_t window = hx::time::time_qs() - before;

  EXPECT_EQ(counters[0].count, 2u);
  EXPECT_EQ(counters[1].count, 1u);
  // A microsecond of rounding at either end of a reading.
  EXPECT_GE(counters[0].total + 4, inner[0] + inner[1]);
  EXPECT_GE(counters[0].longest + 2, inner[1]);
  EXPECT_GE(counters[0].shortest + 2, inner[0]);
  EXPECT_LE(counters[0].shortest, counters[0].longest);
  EXPECT_LE(counters[0].longest, counters[0].total);
  EXPECT_GE(counters[1].total + 2, single);
  EXPECT_EQ(counters[1].longest, counters[1].total);
  EXPECT_EQ(counters[1].shortest, counters[1].total);
  EXPECT_LE(counters[0].total + counters[1].total, window + 2);
}

// Only the outermost window's end brings the counters up to date, and a
// second window adds to what the first left.
TEST(PhaseTimerTest, NestedWindowsReportWhenTheOutermostCloses)
{
  StopWatchCounter counters[1];
  PhaseTimer timer(counters, 1);
  timer.open();
  timer.open();
  EXPECT_EQ(timer.depth(), 2);
  timer.add(0, PhaseTimer::now(), PhaseTimer::now());
  timer.close();
  EXPECT_EQ(counters[0].count, 0u);
  timer.add(0, PhaseTimer::now(), PhaseTimer::now());
  timer.close();
  EXPECT_EQ(timer.depth(), 0);
  EXPECT_EQ(counters[0].count, 2u);

  timer.open();
  timer.add(0, PhaseTimer::now(), PhaseTimer::now());
  timer.close();
  EXPECT_EQ(counters[0].count, 3u);
  // A close without a window changes nothing.
  timer.close();
  EXPECT_EQ(timer.depth(), 0);
  EXPECT_EQ(counters[0].count, 3u);
}

// Phases outside the counters are ignored, and a span that ends before it
// starts counts as empty.
TEST(PhaseTimerTest, ForeignPhasesAndBackwardSpansAddNothing)
{
  StopWatchCounter counters[3];
  PhaseTimer timer(counters, 2);
  timer.open();
  timer.add(2, 0, 1000000);
  timer.add(-1, 0, 1000000);
  timer.add(0, 1000000, 0);
  timer.close();
  EXPECT_EQ(counters[0].count, 1u);
  EXPECT_EQ(counters[0].total, 0u);
  EXPECT_EQ(counters[1].count, 0u);
  EXPECT_EQ(counters[2].count, 0u);
  EXPECT_EQ(counters[2].total, 0u);
}

}  // namespace
