#include "support/ThreadSupport.h"
#include "support/TimerSupport.h"
#include "threading/CountableEvent.h"
#include "threading/ThreadInfo.h"
#include "time/PeriodicTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using hx::time::LayerTimer;
using hx::time::PeriodicTimer;
using namespace hx::testsupport;

// A call for `thread` that counts its runs and where they happened.
struct Work {
  std::atomic<int> runs{0};
  std::atomic<bool> elsewhere{false};
  Call callFor(hx::threading::ThreadObj& thread)
  {
    Call call = makeCall([this, &thread] {
      ++runs;
      if (!pthread_equal(pthread_self(), thread.getNativeId())) elsewhere = true;
    });
    call->setThreadContext(thread.getHandle());
    return call;
  }
};

// Blocks a thread's queue until released (at the latest when the blocker
// goes), so posted calls stay counted however long the test ticks: a
// block that ended by itself would let the calls run and their count fall.
// The gates are shared with the blocking call, which may still be waking
// when the blocker is gone.
struct Blocker {
  struct Gates {
    Gate blocked, release;
  };
  explicit Blocker(hx::threading::ThreadObj& thread)
      : gates(std::make_shared<Gates>()), blocked(gates->blocked), release(gates->release)
  {
    thread.post(makeCall([held = gates] {
      held->blocked.open();
      while (!held->release.wait(60'000)) {
      }
    }));
    blocked.wait(60'000);
  }
  ~Blocker() { release.open(); }
  Blocker(const Blocker&) = delete;
  Blocker& operator=(const Blocker&) = delete;
  std::shared_ptr<Gates> gates;
  Gate& blocked;
  Gate& release;
};

// Ticks until the timer posted `posts` more times; the number of ticks that
// took.
unsigned ticksUntilPosted(DrivenLayerTimer& layer, const PeriodicTimer& timer, int posts, unsigned limit)
{
  const int target = timer.completionEvent()->getTicks() + posts;
  unsigned ticks = 0;
  while (timer.completionEvent()->getTicks() < target && ticks < limit) {
    layer.serveTick();
    ++ticks;
  }
  return ticks;
}

TEST(PeriodicTimer, FreshTimerIsStopped)
{
  PeriodicTimer timer;
  EXPECT_FALSE(timer.isRunning());
  EXPECT_EQ(timer.periodMs(), 0xFFFFFFFFu);
  EXPECT_EQ(timer.timerHandle(), LayerTimer::INVALID_HANDLE);
  EXPECT_EQ(timer.completionEvent()->getTicks(), 0);
}

TEST(PeriodicTimer, PostsAtOnceThenEverySixtyThreeTicksToTheOwnersThread)
{
  DrivenLayerTimer layer(16);
  RunningThread owner;
  Work work;
  {
    Blocker blocker(owner.thread);
    PeriodicTimer timer;
    timer.start(work.callFor(owner.thread), 1000, "every second");
    EXPECT_TRUE(timer.isRunning());
    EXPECT_EQ(timer.completionEvent()->getTicks(), 1);
    EXPECT_LE(ticksUntilPosted(layer, timer, 1, 200), 63u);
    EXPECT_EQ(ticksUntilPosted(layer, timer, 1, 200), 63u);
    EXPECT_EQ(ticksUntilPosted(layer, timer, 1, 200), 63u);
    EXPECT_EQ(timer.completionEvent()->getTicks(), 4);
    blocker.release.open();
    timer.awaitLastCallAndStop();
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(timer.completionEvent()->getTicks(), 0);
  }
  EXPECT_EQ(work.runs, 4);
  EXPECT_FALSE(work.elsewhere);
}

TEST(PeriodicTimer, ChangePeriodRestartsOnlyForAnotherPeriod)
{
  DrivenLayerTimer layer(16);
  RunningThread owner;
  Work work;
  Blocker blocker(owner.thread);
  PeriodicTimer timer;
  timer.start_wo_initialCall(work.callFor(owner.thread), 160, "changing");
  EXPECT_EQ(timer.completionEvent()->getTicks(), 0);
  timer.changePeriod(160);
  EXPECT_EQ(timer.completionEvent()->getTicks(), 0);
  const unsigned before = timer.timerHandle();
  timer.changePeriod(320);
  EXPECT_EQ(timer.completionEvent()->getTicks(), 1);
  EXPECT_NE(timer.timerHandle(), before);
  EXPECT_EQ(timer.periodMs(), 320u);
  EXPECT_EQ(timer.name(), "changing");
  ticksUntilPosted(layer, timer, 1, 100);
  EXPECT_EQ(ticksUntilPosted(layer, timer, 1, 100), 20u);
  blocker.release.open();
}

TEST(PeriodicTimer, ThirtySixHoursApartNotEarlier)
{
  // One-second ticks keep the count of driven ticks small.
  DrivenLayerTimer layer(1000);
  RunningThread owner;
  Work work;
  Blocker blocker(owner.thread);
  PeriodicTimer timer;
  timer.start_wo_initialCall(work.callFor(owner.thread), 129600000, "renewal");
  ticksUntilPosted(layer, timer, 1, 200000);
  EXPECT_EQ(ticksUntilPosted(layer, timer, 1, 200000), 129600u);
  blocker.release.open();
}

TEST(PeriodicTimer, StoppedTimerPostsNoMoreButPostedCallsStillRun)
{
  DrivenLayerTimer layer(16);
  RunningThread owner;
  Work work;
  PeriodicTimer timer;
  {
    Blocker blocker(owner.thread);
    timer.start(work.callFor(owner.thread), 16, "fast");
    layer.ticks(3);
    timer.stopTimer();
    EXPECT_FALSE(timer.isRunning());
    const int posted = timer.completionEvent()->getTicks();
    EXPECT_GE(posted, 3);
    layer.ticks(5);
    EXPECT_EQ(timer.completionEvent()->getTicks(), posted);
    blocker.release.open();
    ASSERT_TRUE(runOn(owner.thread, [] {}));
    EXPECT_EQ(work.runs, posted);
  }
}

TEST(PeriodicTimer, DestroyingARunningTimerWaitsForItsPostedCalls)
{
  DrivenLayerTimer layer(16);
  RunningThread owner;
  Work work;
  Blocker blocker(owner.thread);
  int posted = 0;
  std::thread opener;
  {
    PeriodicTimer timer;
    timer.start(work.callFor(owner.thread), 16, "fast");
    layer.ticks(2);
    posted = timer.completionEvent()->getTicks();
    opener = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      blocker.release.open();
    });
  }
  // The destructor returned only once the owner ran every posted call.
  EXPECT_EQ(work.runs, posted);
  EXPECT_GE(posted, 3);
  opener.join();
}

}  // namespace
