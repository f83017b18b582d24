#include "threading/ShortHoldLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using hx::threading::ShortHoldLock;

TEST(ShortHoldLock, RecordsHolderAndDepthAndExcludesOtherThreads)
{
  ShortHoldLock lock;
  EXPECT_EQ(lock.getOwner(), ShortHoldLock::cNoOwner);
  EXPECT_EQ(lock.getDepth(), 0);
  lock.lock();
  lock.lock();
  EXPECT_TRUE(pthread_equal(lock.getOwner(), pthread_self()));
  EXPECT_EQ(lock.getDepth(), 2);
  EXPECT_FALSE(std::async(std::launch::async, [&] { return lock.try_lock(); }).get());
  lock.unlock();
  EXPECT_EQ(lock.getDepth(), 1);
  EXPECT_FALSE(std::async(std::launch::async, [&] { return lock.try_lock(); }).get());
  lock.unlock();
  EXPECT_EQ(lock.getOwner(), ShortHoldLock::cNoOwner);
  EXPECT_EQ(lock.getDepth(), 0);
  EXPECT_TRUE(std::async(std::launch::async, [&] {
                const bool taken = lock.try_lock();
                if (taken) lock.unlock();
                return taken;
              }).get());
}

TEST(ShortHoldLock, AWaiterThatWentToSleepIsWokenByTheRelease)
{
  ShortHoldLock lock;
  bool released = false;  // written under the lock only
  lock.lock();
  std::atomic<bool> trying{false};
  auto waiter = std::async(std::launch::async, [&] {
    trying = true;
    std::lock_guard<ShortHoldLock> hold(lock);
    return released;
  });
  while (!trying) std::this_thread::yield();
  // Far past the spin: the waiter sleeps on the lock by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  released = true;
  lock.unlock();
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(waiter.get());
}

TEST(ShortHoldLock, ManyThreadsSpinningAndSleepingLoseNoUpdate)
{
  ShortHoldLock lock;
  constexpr int kThreads = 6;
  constexpr int kRounds = 20000;
  long counter = 0;  // plain: only the lock orders the threads' updates
  int insideAtOnce = 0;
  bool overlapped = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        std::lock_guard<ShortHoldLock> hold(lock);
        if (++insideAtOnce != 1) overlapped = true;
        ++counter;
        // Now and then a long hold, so that waiters go to sleep and must be
        // woken, alongside the short holds they get by spinning.
        if (i % 5000 == t) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Nested holds count as one.
        {
          std::lock_guard<ShortHoldLock> again(lock);
          ++counter;
        }
        --insideAtOnce;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(counter, 2L * kThreads * kRounds);
  EXPECT_EQ(lock.getOwner(), ShortHoldLock::cNoOwner);
}

}  // namespace
