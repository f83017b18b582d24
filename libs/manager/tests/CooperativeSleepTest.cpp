// performSleepEx keeps the waiting thread's work going: Qt events and the
// queue on the main thread, the thread's queue elsewhere.
#include "CooperativeSleep.h"

#include "private/TiremCoreApplication.h"
#include "support/ApplicationChild.h"
#include "support/ThreadSupport.h"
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

TEST(CooperativeSleep, OnAThreadWithoutQueueSleeps)
{
  Clock::duration took{};
  std::thread([&] { took = timeSleep(20); }).join();
  EXPECT_GE(took, std::chrono::milliseconds(20));
}

}  // namespace
