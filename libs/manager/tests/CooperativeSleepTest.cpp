// performSleepEx keeps the waiting thread's work going: Qt events and the
// queue on the main thread, the thread's queue elsewhere.
#include "CooperativeSleep.h"

#include "private/TiremCoreApplication.h"
#include "support/ApplicationChild.h"
#include "support/ThreadSupport.h"
#include "threading/CountableEvent.h"
#include "threading/Post.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using hx::testsupport::makeCall;
using norvale::testing::expectChildPassed;
using norvale::testing::runWithApplication;
using Clock = std::chrono::steady_clock;

using hx::testsupport::sleepMs;

// Time a call of performSleepEx(ms) takes.
Clock::duration timeSleep(unsigned ms)
{
  const auto start = Clock::now();
  performSleepEx(ms);
  return Clock::now() - start;
}

// On the main thread one round of Qt events replaces the wait: a long
// request returns at once, having run a Qt timer and the posted calls.
TEST(CooperativeSleep, OnTheMainThreadRunsQtEventsOnceInsteadOfWaiting)
{
  expectChildPassed(runWithApplication<hx::TiremCoreApplication>(
      [](hx::TiremCoreApplication& app) {
        bool timerRan = false;
        std::atomic<bool> postedRan{false};
        QTimer::singleShot(0, [&] { timerRan = true; });
        std::thread([&] { hx::threading::post2thread(app.getHandle(), makeCall([&] { postedRan = true; })); }).join();
        EXPECT_LT(timeSleep(2000), std::chrono::milliseconds(1000));
        EXPECT_TRUE(timerRan);
        EXPECT_TRUE(postedRan);
      },
      "tool"));
}

// Away from the main thread it waits the whole time and runs the calls that
// arrive meanwhile, also while an application object exists.
TEST(CooperativeSleep, OnAWorkerWaitsWhileRunningItsQueue)
{
  expectChildPassed(runWithApplication<hx::TiremCoreApplication>(
      [](hx::TiremCoreApplication&) {
        hx::testsupport::RunningThread worker;
        std::atomic<bool> arrivedRan{false};
        Clock::duration took{};
        bool ranDuring = false;
        std::atomic<bool> done{false};
        ASSERT_TRUE(worker.thread.post(makeCall([&] {
          std::thread poster([&] {
            sleepMs(10);
            worker.thread.post(makeCall([&] { arrivedRan = true; }));
          });
          took = timeSleep(60);
          ranDuring = arrivedRan;
          poster.join();
          done = true;
        })).second);
        for (int i = 0; i < 500 && !done; ++i) sleepMs(10);
        ASSERT_TRUE(done);
        EXPECT_TRUE(ranDuring) << "the call that arrived during the wait did not run in it";
        EXPECT_GE(took, std::chrono::milliseconds(60));
      },
      "tool"));
}

// The wait for an operation's end: a worker keeps running its queue while
// it waits and learns of the end from the event; an event that is never
// signalled lets the pause run out.
TEST(CooperativeSleep, AWaitOnAnEventRunsTheQueueAndEndsWithTheEvent)
{
  hx::testsupport::RunningThread worker;
  SmartPtr<hx::threading::CountableEvent> ended(new hx::threading::CountableEvent(0));
  ended->IncrementTicks();
  SmartPtr<hx::threading::CountableEvent> never(new hx::threading::CountableEvent(0));
  never->IncrementTicks();
  std::atomic<bool> ranDuring{false};
  std::atomic<bool> signalled{false};
  std::atomic<bool> ranOut{true};
  std::atomic<bool> done{false};
  ASSERT_TRUE(worker.thread.post(makeCall([&] {
    std::thread poster([&] {
      // The end comes from a call that the waiting worker itself runs.
      worker.thread.post(makeCall([&] {
        ranDuring = true;
        ended->DecrementTicks();
      }));
    });
    signalled = performWaitEx(ended, 600000);
    poster.join();
    ranOut = performWaitEx(never, 5);
    done = true;
  })).second);
  for (int i = 0; i < 3000 && !done; ++i) sleepMs(10);
  ASSERT_TRUE(done);
  EXPECT_TRUE(ranDuring);
  EXPECT_TRUE(signalled);
  EXPECT_FALSE(ranOut);
  // Signalled before the wait: no pause at all.
  EXPECT_TRUE(performWaitEx(ended, 600000));
}

TEST(CooperativeSleep, OnAThreadWithoutQueueSleeps)
{
  Clock::duration took{};
  std::thread([&] { took = timeSleep(20); }).join();
  EXPECT_GE(took, std::chrono::milliseconds(20));
}

}  // namespace

// A wait until a condition: true as soon as it holds, tested first and
// between pauses; false only once the whole limit has passed.
TEST(CooperativeSleep, AWaitUntilAConditionEndsWithItOrNeverBeforeItsLimit)
{
  const struct {
    const char* name;
    int holdsFromTest;  // the test at which the condition first holds; 0: never
    unsigned limitMs;
    bool result;
  } cases[] = {
      {"holds at once", 1, 50, true},
      {"holds after a few pauses", 4, 1000, true},
      {"never holds", 0, 30, false},
      {"no time at all", 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int tests = 0;
    const auto start = Clock::now();
    const bool result = performSleepUntil(c.limitMs, [&] {
      ++tests;
      return c.holdsFromTest != 0 && tests >= c.holdsFromTest;
    });
    EXPECT_EQ(result, c.result);
    if (c.result) {
      EXPECT_EQ(tests, c.holdsFromTest);
    } else {
      EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(c.limitMs));
      EXPECT_GE(tests, 1);
    }
  }
}
