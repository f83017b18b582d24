#include "threading/AwaitProcess.h"

#include "ProcessTestSupport.h"
#include "support/ThreadSupport.h"
#include "threading/ThreadPool.h"
#include "threading/unix/ProcFs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace {

using namespace hx::threading;
using hx::threading::testing::argumentOptions;
using hx::threading::testing::SleepingChild;
using Clock = std::chrono::steady_clock;

// The result a wait reports, and whether the process still ran at that moment.
class Outcome {
public:
  boost::function<void(hx::ErrorID)> callback(long pid)
  {
    return [this, pid](hx::ErrorID result) {
      const bool alive = posix::isProcessAlive(pid);
      std::lock_guard<std::mutex> guard(mLock);
      mResult = result;
      mAliveAtResult = alive;
      mChanged.notify_all();
    };
  }
  std::optional<hx::ErrorID> await(std::chrono::milliseconds limit = std::chrono::seconds(10))
  {
    std::unique_lock<std::mutex> guard(mLock);
    mChanged.wait_for(guard, limit, [this] { return mResult.has_value(); });
    return mResult;
  }
  bool aliveAtResult()
  {
    std::lock_guard<std::mutex> guard(mLock);
    return mAliveAtResult;
  }

private:
  std::mutex mLock;
  std::condition_variable mChanged;
  std::optional<hx::ErrorID> mResult;
  bool mAliveAtResult = false;
};

TEST(AwaitProcess, ReportsSuccessOnlyAfterTheProcessEnded)
{
  Process child;
  ASSERT_EQ(child.executeProcess(argumentOptions({"/bin/sleep", "0.3"})), hx::NoError);
  Outcome outcome;
  const auto start = Clock::now();
  awaitPsStop(hx::NoError, child.getProcessId(), -1, outcome.callback(child.getProcessId()));
  EXPECT_EQ(outcome.await(), hx::NoError);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_FALSE(outcome.aliveAtResult());
  ASSERT_EQ(child.wait(true), child.getpid()) << "the wait left the status to the child's owner";
  EXPECT_EQ(child.getReturnValue(), 0);
}

TEST(AwaitProcess, HonoursItsTimeLimit)
{
  SleepingChild child;
  ASSERT_TRUE(child.started());
  const struct {
    long timeoutMs;
    hx::ErrorID id;
    hx::ErrorID expected;
  } cases[] = {
      {0, hx::NoError, hx::hx_CouldNotExecuteProcess},
      {200, hx::NoError, hx::hx_CouldNotExecuteProcess},
      {0, hx::sl_TimeOut, hx::sl_TimeOut},
  };
  for (const auto& c : cases) {
    Outcome outcome;
    const auto start = Clock::now();
    awaitPsStop(c.id, child.pid(), c.timeoutMs, outcome.callback(child.pid()));
    EXPECT_EQ(outcome.await(), c.expected) << c.timeoutMs;
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(c.timeoutMs));
    EXPECT_LT(waited, std::chrono::milliseconds(c.timeoutMs + 2000));
    EXPECT_TRUE(outcome.aliveAtResult());
  }
}

TEST(AwaitProcess, AProcessThatDoesNotRunGivesTheIdAtOnce)
{
  for (long pid : {-1L, 0L}) {
    for (hx::ErrorID id : {hx::NoError, hx::sl_WrongState}) {
      Outcome outcome;
      awaitPsStop(id, pid, -1, outcome.callback(pid));
      EXPECT_EQ(outcome.await(std::chrono::seconds(2)), id) << pid;
    }
  }
}

TEST(AwaitProcess, AWaitAskedToFinishReportsThatTheObjectIsFinishing)
{
  SleepingChild child;
  ASSERT_TRUE(child.started());
  Outcome outcome;
  awaitPsStop(hx::NoError, child.pid(), -1, outcome.callback(child.pid()));
  ThreadPool::ReleaseSingleton();
  EXPECT_EQ(outcome.await(std::chrono::milliseconds(0)), hx::sl_ObjectIsFinishing);
}

TEST(AwaitProcess, AWaitThatNoWorkerTookStillReportsThatTheObjectIsFinishing)
{
  SleepingChild child;
  ASSERT_TRUE(child.started());
  Outcome outcome;
  {
    ThreadPool pool(1);
    ASSERT_EQ(ThreadPool::GetSingletonPtr(), &pool);
    // The only worker stays busy until the pool asks it to finish.
    hx::testsupport::Gate busy;
    pool.post(hx::testsupport::makeCall([&busy] {
      busy.open();
      while (Sleep(1) != WAIT_FINISHING) {
      }
    }));
    ASSERT_TRUE(busy.wait());
    awaitPsStop(hx::NoError, child.pid(), -1, outcome.callback(child.pid()));
    EXPECT_EQ(pool.getNoPendingTasks(), 1u);
  }
  EXPECT_EQ(outcome.await(std::chrono::milliseconds(0)), hx::sl_ObjectIsFinishing);
  EXPECT_TRUE(outcome.aliveAtResult());
}

TEST(AwaitProcess, TheWaitItselfRunsOnTheCallingThread)
{
  std::optional<hx::ErrorID> result;
  awaitStop(hx::NoError, -1, -1, [&](hx::ErrorID id) { result = id; });
  EXPECT_EQ(result, hx::NoError);
}

}  // namespace
