#include "threading/ReaderWriterLockable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using hx::threading::ReaderWriterLockable;
using namespace std::chrono_literals;

constexpr auto kLimit = 5s;
// Long enough for a thread that is going to block to be blocked.
constexpr auto kSettle = 30ms;

TEST(ReaderWriterLockable, HolderPassesThroughAgain)
{
  ReaderWriterLockable lock;
  ASSERT_TRUE(lock.acquire_read());
  EXPECT_TRUE(lock.IsRdLocked());
  EXPECT_FALSE(lock.acquire_read()) << "no second shared lock";
  lock.release_read();
  EXPECT_FALSE(lock.IsRdLocked());

  lock.acquire_write();
  EXPECT_TRUE(lock.IsWrLocked());
  EXPECT_FALSE(lock.acquire_read()) << "the writer reads without a read lock";
  lock.acquire_write();
  lock.release_write();
  EXPECT_TRUE(lock.IsWrLocked()) << "one level still held";
  auto other = std::async(std::launch::async, [&] {
    lock.acquire_write();
    lock.release_write();
  });
  EXPECT_EQ(other.wait_for(kSettle), std::future_status::timeout);
  lock.release_write();
  EXPECT_FALSE(lock.IsWrLocked());
  EXPECT_EQ(other.wait_for(kLimit), std::future_status::ready);
}

TEST(ReaderWriterLockable, WaitingWriterHoldsBackNewReaders)
{
  ReaderWriterLockable lock;
  ASSERT_TRUE(lock.acquire_read());
  std::atomic<int> step{0};
  auto writer = std::async(std::launch::async, [&] {
    lock.acquire_write();
    step = 1;
    std::this_thread::sleep_for(kSettle);
    lock.release_write();
  });
  std::this_thread::sleep_for(kSettle);
  auto lateReader = std::async(std::launch::async, [&] {
    const bool took = lock.acquire_read();
    const int seen = step.load();
    if (took) lock.release_read();
    return seen;
  });
  EXPECT_EQ(lateReader.wait_for(kSettle), std::future_status::timeout) << "must wait behind the writer";
  EXPECT_EQ(step.load(), 0);
  lock.release_read();
  ASSERT_EQ(lateReader.wait_for(kLimit), std::future_status::ready);
  EXPECT_EQ(lateReader.get(), 1) << "the writer went first";
  writer.get();
}

TEST(ReaderWriterLockable, ManyReadersStayReentrantWhileAWriterWaits)
{
  constexpr int kReaders = 32;  // more than the table's inline slots
  ReaderWriterLockable lock;
  std::atomic<int> holding{0};
  std::atomic<bool> writerQueued{false};
  std::atomic<int> reentered{0};
  std::vector<std::future<bool>> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.push_back(std::async(std::launch::async, [&] {
      if (!lock.acquire_read()) return false;
      ++holding;
      while (!writerQueued) std::this_thread::yield();
      // Re-entering must not take the shared lock again (it would wait
      // behind the writer, which waits for this reader: a deadlock).
      const bool again = lock.acquire_read();
      ++reentered;
      const bool stillReader = lock.IsRdLocked();
      lock.release_read();
      return !again && stillReader;
    }));
  }
  while (holding < kReaders) std::this_thread::yield();
  auto writer = std::async(std::launch::async, [&] {
    lock.acquire_write();
    const bool mine = lock.IsWrLocked();
    lock.release_write();
    return mine;
  });
  std::this_thread::sleep_for(kSettle);
  writerQueued = true;
  for (auto& reader : readers) {
    ASSERT_EQ(reader.wait_for(kLimit), std::future_status::ready) << "a reader deadlocked";
    EXPECT_TRUE(reader.get());
  }
  ASSERT_EQ(writer.wait_for(kLimit), std::future_status::ready);
  EXPECT_TRUE(writer.get());
  EXPECT_EQ(reentered.load(), kReaders);
}

// Readers that leave free slots between those still held, inline and beyond:
// every remaining reader is still found (it passes through again), and every
// one that left is not (its next read takes a slot again).
TEST(ReaderWriterLockable, ReadersAreFoundAcrossFreedSlots)
{
  constexpr int kReaders = 28;  // past the inline slots, so both parts get gaps
  ReaderWriterLockable lock;
  std::barrier allHold(kReaders);
  std::barrier someLeft(kReaders);
  std::barrier allChecked(kReaders);
  std::vector<std::future<bool>> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.push_back(std::async(std::launch::async, [&, i] {
      if (!lock.acquire_read()) return false;
      allHold.arrive_and_wait();
      const bool leaves = i % 3 != 1;
      if (leaves) lock.release_read();
      someLeft.arrive_and_wait();
      bool ok = lock.IsRdLocked() != leaves;
      const bool took = lock.acquire_read();
      ok = ok && took == leaves && lock.IsRdLocked();
      allChecked.arrive_and_wait();
      lock.release_read();
      return ok;
    }));
  }
  for (int i = 0; i < kReaders; ++i) {
    ASSERT_EQ(readers[i].wait_for(kLimit), std::future_status::ready) << "reader " << i;
    EXPECT_TRUE(readers[i].get()) << "reader " << i;
  }
  auto writer = std::async(std::launch::async, [&] {
    lock.acquire_write();
    lock.release_write();
  });
  EXPECT_EQ(writer.wait_for(kLimit), std::future_status::ready) << "a read hold was left behind";
}

}  // namespace
