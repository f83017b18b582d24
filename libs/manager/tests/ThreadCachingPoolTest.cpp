#include "mem/ThreadCachingPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

using hx::mem::ThreadCachingPool;

// A size class no other object of the test process uses.
constexpr std::size_t kBytes = 500;

std::vector<void*> allocateMany(std::size_t n, std::size_t bytes = kBytes)
{
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < n; ++i) {
    blocks.push_back(ThreadCachingPool::allocate(bytes));
    // Every byte of the size asked for is usable.
    std::memset(blocks.back(), static_cast<int>(i & 0xff), bytes);
  }
  return blocks;
}

void releaseAll(const std::vector<void*>& blocks, std::size_t bytes = kBytes)
{
  for (void* block : blocks) ThreadCachingPool::release(block, bytes);
}

// The queue pattern: one thread allocates, another frees; the freed blocks
// come back to the allocating thread through the depot.
TEST(ThreadCachingPoolTest, BlocksFreedOnAnotherThreadServeTheAllocatingThreadAgain)
{
  constexpr unsigned kMag = ThreadCachingPool::kMagazine;
  const unsigned before = ThreadCachingPool::depotMagazines(kBytes);
  std::vector<void*> first = allocateMany(4 * kMag);
  std::thread receiver([&] {
    releaseAll(first);
    // The receiver keeps one list and one reserve; the rest went on.
    EXPECT_GE(ThreadCachingPool::depotMagazines(kBytes), before + 2);
  });
  receiver.join();
  // The receiver's exit handed its own two magazines on as well.
  EXPECT_EQ(ThreadCachingPool::depotMagazines(kBytes), before + 4);

  const std::set<void*> freed(first.begin(), first.end());
  std::vector<void*> second = allocateMany(kMag);
  for (void* block : second) EXPECT_EQ(freed.count(block), 1u);
  EXPECT_EQ(ThreadCachingPool::depotMagazines(kBytes), before + 3);
  releaseAll(second);
}

TEST(ThreadCachingPoolTest, TheDepotKeepsABoundedNumberOfMagazines)
{
  constexpr unsigned kMag = ThreadCachingPool::kMagazine;
  std::thread releaser([] { releaseAll(allocateMany(kMag * (ThreadCachingPool::kDepotMagazines + 6))); });
  releaser.join();
  EXPECT_EQ(ThreadCachingPool::depotMagazines(kBytes), ThreadCachingPool::kDepotMagazines);
}

TEST(ThreadCachingPoolTest, LargeAndEmptyRequestsAreServedAndReleased)
{
  for (std::size_t bytes : {std::size_t{0}, std::size_t{1}, ThreadCachingPool::kLargestPooled,
                            ThreadCachingPool::kLargestPooled + 1, std::size_t{1} << 20}) {
    SCOPED_TRACE(bytes);
    void* block = ThreadCachingPool::allocate(bytes);
    ASSERT_NE(block, nullptr);
    if (bytes > 0) std::memset(block, 0x5a, bytes);
    ThreadCachingPool::release(block, bytes);
  }
  ThreadCachingPool::release(nullptr, 64);
  EXPECT_EQ(ThreadCachingPool::depotMagazines(ThreadCachingPool::kLargestPooled + 1), 0u);
}

// Neighbouring sizes share a class, so a block freed after a request of
// 65 bytes must hold the 96 bytes a later request of its class may ask.
TEST(ThreadCachingPoolTest, AReusedBlockHoldsTheLargestSizeOfItsClass)
{
  constexpr std::size_t kSmall = 2 * ThreadCachingPool::kGranule + 1;
  constexpr std::size_t kLarge = 3 * ThreadCachingPool::kGranule;
  void* block = ThreadCachingPool::allocate(kSmall);
  ThreadCachingPool::release(block, kSmall);
  void* again = ThreadCachingPool::allocate(kLarge);
  EXPECT_EQ(again, block);
  std::memset(again, 0x11, kLarge);
  ThreadCachingPool::release(again, kLarge);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(ThreadCachingPoolDeathTest, AUseAfterReleaseIsStillReported)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto* block = static_cast<volatile char*>(ThreadCachingPool::allocate(kBytes));
        ThreadCachingPool::release(const_cast<char*>(block), kBytes);
        block[100] = 1;
      },
      "use-after-poison");
}
#endif

}  // namespace
