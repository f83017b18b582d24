#include "support/ThreadSupport.h"
#include "threading/Post.h"
#include "threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using hx::threading::CountableEvent;
using hx::threading::Thread;
using hx::threading::ThreadPool;
using hx::threading::ThreadPoolBase;
using namespace hx::testsupport;

// Waits until `pool` shows `idle` idle workers.
bool waitForIdle(ThreadPoolBase& pool, std::uint32_t idle)
{
  for (int i = 0; i < 5000; ++i) {
    if (pool.NumberThreads().second == idle) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(ThreadPool, FirstPostMakesOneWorkerThatRunsTheCall)
{
  ThreadPool pool(16);
  SmartPtr<CountableEvent> done(new CountableEvent(3));
  std::string name;
  pool.post(makeCall([&] { name = Thread::currentThread()->getName(); }, done));
  ASSERT_EQ(hx::threading::WaitForObject(done, cLimitMs), 3u);
  EXPECT_EQ(name, "ThreadPool_0");
  ASSERT_TRUE(waitForIdle(pool, 1));
  EXPECT_EQ(pool.NumberThreads(), std::make_pair(0u, 1u));
}

TEST(ThreadPool, GrowsOneWorkerAtATimeUpToItsMaximumAndNeverBeyond)
{
  ThreadPoolBase pool(16, "Grow");
  Gate release;
  SmartPtr<CountableEvent> done(new CountableEvent(6));
  std::mutex workersLock;
  std::set<Thread*> workers;
  std::atomic<unsigned> entered{0};
  auto blocking = [&] {
    {
      std::lock_guard<std::mutex> lock(workersLock);
      workers.insert(Thread::currentThread());
    }
    ++entered;
    release.wait();
  };
  for (std::uint32_t i = 1; i <= 16; ++i) {
    pool.post(makeCall(blocking, done));
    const auto counts = pool.NumberThreads();
    EXPECT_EQ(counts.first + counts.second, i) << "one worker per busy post";
  }
  while (entered < 16) std::this_thread::yield();
  pool.post(makeCall(blocking, done));
  EXPECT_EQ(pool.NumberThreads(), std::make_pair(16u, 0u));
  EXPECT_EQ(pool.getNoPendingTasks(), 1u);
  release.open();
  ASSERT_EQ(hx::threading::WaitForObject(done, cLimitMs), 6u);
  EXPECT_EQ(workers.size(), 16u);
  EXPECT_EQ(pool.getNoPendingTasks(), 0u);
  const auto counts = pool.NumberThreads();
  EXPECT_EQ(counts.first + counts.second, 16u);
}

TEST(ThreadPool, SecondPostAddsAWorkerWhenTheOnlyIdleOneWasJustWoken)
{
  ThreadPoolBase pool(16, "Pair");
  SmartPtr<CountableEvent> done(new CountableEvent(4));
  pool.post(makeCall([] {}, done));
  ASSERT_EQ(hx::threading::WaitForObject(done, cLimitMs), 4u);
  ASSERT_TRUE(waitForIdle(pool, 1));
  Gate release;
  pool.post(makeCall([&] { release.wait(); }, done));
  pool.post(makeCall([] {}, done));
  const auto counts = pool.NumberThreads();
  EXPECT_EQ(counts.first + counts.second, 2u);
  release.open();
  ASSERT_EQ(hx::threading::WaitForObject(done, cLimitMs), 4u);
}

TEST(ThreadPool, CallPostedToTheCurrentWorkerRunsAfterTheSharedQueueIsEmpty)
{
  ThreadPoolBase pool(1, "Single");
  SmartPtr<CountableEvent> done(new CountableEvent(5));
  std::vector<std::string> order;  // only the one worker writes
  Thread* first = nullptr;
  Thread* later = nullptr;
  pool.post(makeCall(
      [&] {
        first = Thread::currentThread();
        order.push_back("task");
        hx::threading::post2current(makeCall(
            [&] {
              later = Thread::currentThread();
              order.push_back("own queue");
            },
            done));
        pool.post(makeCall([&] { order.push_back("shared queue"); }, done));
      },
      done));
  ASSERT_EQ(hx::threading::WaitForObject(done, cLimitMs), 5u);
  EXPECT_EQ(order, (std::vector<std::string>{"task", "shared queue", "own queue"}));
  EXPECT_EQ(first, later);
}

TEST(ThreadPool, DestroyingThePoolDropsWaitingCallsAfterRunningOnesComplete)
{
  SmartPtr<CountableEvent> dropped(new CountableEvent(7));
  std::atomic<bool> runningCompleted{false};
  std::atomic<bool> waitingRan{false};
  Gate started;
  {
    ThreadPoolBase pool(1, "Drop");
    pool.post(makeCall([&] {
      started.open();
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      runningCompleted = true;
    }));
    ASSERT_TRUE(started.wait());
    pool.post(makeCall([&] { waitingRan = true; }, dropped));
    EXPECT_EQ(pool.getNoPendingTasks(), 1u);
  }
  EXPECT_TRUE(runningCompleted);
  EXPECT_FALSE(waitingRan);
  EXPECT_EQ(dropped->getTicks(), 0) << "a dropped call no longer counts as pending";
}

TEST(ThreadPool, WorkerGoingIdleNeverStrandsAFreshCall)
{
  // One worker at its maximum: each call is posted while the worker may be
  // between its last look at the queue and going idle.
  ThreadPoolBase pool(1, "Race");
  SmartPtr<CountableEvent> done(new CountableEvent(9));
  for (int i = 0; i < 3000; ++i) {
    pool.post(makeCall([] {}, done));
    ASSERT_EQ(hx::threading::WaitForObject(done, cLimitMs), 9u) << "call " << i << " was left waiting";
  }
}

TEST(ThreadPool, ProcessWidePoolIsMadeOnFirstUse)
{
  ASSERT_EQ(ThreadPool::GetSingletonPtr(), nullptr);
  SmartPtr<CountableEvent> done(new CountableEvent(2));
  std::string name;
  hx::threading::post2pool(makeCall([&] { name = Thread::currentThread()->getName(); }, done));
  ASSERT_EQ(hx::threading::WaitForObject(done, cLimitMs), 2u);
  EXPECT_EQ(name, "ThreadPool_0");
  ASSERT_NE(ThreadPool::GetSingletonPtr(), nullptr);
  EXPECT_EQ(ThreadPool::GetDynamicSingletonPtr(4), ThreadPool::GetSingletonPtr());
  ThreadPool::ReleaseSingleton();
  EXPECT_EQ(ThreadPool::GetSingletonPtr(), nullptr);
}

}  // namespace
