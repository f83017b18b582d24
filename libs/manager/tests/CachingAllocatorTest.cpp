#include "mem/CachingAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

using hx::mem::CachingAllocator;
using hx::mem::CachingAllocatorBase;

// Each test uses a pool of its own (pools live for the whole process).
template <int Tag>
struct Obj136 : CachingAllocator<Obj136<Tag>, 2, 16350> {
  unsigned char bytes[136];
};

std::pair<int, int> slot(const void* p)
{
  const auto s = CachingAllocatorBase::SlotOf(p);
  return {s.chunk, s.index};
}

TEST(CachingAllocator, FirstAllocationLaysOutThePool)
{
  using T = Obj136<1>;
  static_assert(sizeof(T) == 136);
  T* first = new T;
  const auto s = T::statistics();
  EXPECT_EQ(s.slotBytes, 152);
  EXPECT_EQ(s.slotsPerChunk, 107);
  EXPECT_EQ(s.chunkSlots, 2);
  EXPECT_EQ(s.chunksHeld, 1);
  EXPECT_EQ(s.freeSlots, 106u);
  EXPECT_EQ(s.allocatedBlocks, 1u);
  EXPECT_EQ(s.allocatedMemory, 12u);
  EXPECT_EQ(s.virtualAllocatedMemory, 16350u);
  EXPECT_EQ(slot(first), std::make_pair(0, 0));
  delete first;
  const auto after = T::statistics();
  EXPECT_EQ(after.chunksHeld, 1);  // free slots do not exceed 2 chunks' worth
  EXPECT_EQ(after.freeSlots, 107u);
  EXPECT_EQ(after.allocatedBlocks, 0u);
}

TEST(CachingAllocator, HandsOutLowestFreeSlotAndReleasesChunksLate)
{
  using T = Obj136<2>;
  std::vector<T*> objects;
  for (int i = 0; i < 3 * 107; ++i) objects.push_back(new T);
  EXPECT_EQ(slot(objects[107]), std::make_pair(1, 0));
  EXPECT_EQ(slot(objects[320]), std::make_pair(2, 106));
  EXPECT_EQ(T::statistics().chunkSlots, 4);

  // Chunks 1 and 2 become entirely free, but the pool never has more than
  // 214 free slots while they do: both stay.
  for (int i = 107; i < 321; ++i) delete objects[i];
  EXPECT_EQ(T::statistics().chunksHeld, 3);
  EXPECT_EQ(T::statistics().freeSlots, 214u);
  // Chunk 0's last object goes with 321 free slots: chunk 0 goes back.
  for (int i = 0; i < 106; ++i) delete objects[i];
  EXPECT_EQ(T::statistics().chunksHeld, 3);
  delete objects[106];
  EXPECT_EQ(T::statistics().chunksHeld, 2);
  EXPECT_EQ(T::statistics().freeSlots, 214u);

  // The lowest free slot now is (0, 1); once chunks 1 and 2 are used up
  // the next chunk goes into chunk slot 0 again.
  objects.clear();
  for (int i = 0; i < 214; ++i) objects.push_back(new T);
  EXPECT_EQ(slot(objects.front()), std::make_pair(1, 0));
  T* again = new T;
  EXPECT_EQ(slot(again), std::make_pair(0, 0));
  EXPECT_EQ(T::statistics().chunkSlots, 4);
  objects.push_back(again);

  // After releasing (5, 0) while the cursor stands further on, (5, 0) is next.
  T* inChunk0 = nullptr;
  for (int i = 0; i < 6; ++i) objects.push_back(inChunk0 = new T);
  ASSERT_EQ(slot(inChunk0), std::make_pair(0, 6));
  T* five = objects[objects.size() - 2];
  ASSERT_EQ(slot(five), std::make_pair(0, 5));
  delete five;
  objects[objects.size() - 2] = new T;
  EXPECT_EQ(slot(objects[objects.size() - 2]), std::make_pair(0, 5));
  for (T* o : objects) delete o;
  EXPECT_EQ(T::statistics().allocatedBlocks, 0u);
}

TEST(CachingAllocator, RandomUseAlwaysGetsTheLowestFreeSlot)
{
  using T = Obj136<3>;
  std::mt19937 rng(5);
  std::vector<T*> live;
  std::set<std::pair<int, int>> used;
  // Allocations outweigh releases, so no chunk ever becomes free enough to
  // go back: every slot below the one handed out must be in use.
  for (int step = 0; step < 6000; ++step) {
    if (live.empty() || rng() % 100 < 55) {
      std::pair<int, int> expected{0, 0};
      for (const auto& u : used) {
        if (u != expected) break;
        expected = expected.second == 106 ? std::make_pair(expected.first + 1, 0)
                                          : std::make_pair(expected.first, expected.second + 1);
      }
      T* o = new T;
      const auto s = slot(o);
      ASSERT_EQ(s, expected) << "not the lowest free slot";
      used.insert(s);
      live.push_back(o);
    } else {
      const std::size_t k = rng() % live.size();
      used.erase(slot(live[k]));
      delete live[k];
      live[k] = live.back();
      live.pop_back();
    }
  }
  for (T* o : live) delete o;
  EXPECT_EQ(T::statistics().allocatedBlocks, 0u);
}

TEST(CachingAllocator, CountsStayExactWhileOtherThreadsReleaseWhatOneMade)
{
  using T = Obj136<5>;
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  const std::uint32_t globalBlocks = CachingAllocatorBase::mGlobalAllocatedBlocks;
  const std::uint32_t globalMemory = CachingAllocatorBase::mGlobalAllocatedMemory;
  auto expectLive = [&](std::uint32_t live) {
    const auto s = T::statistics();
    EXPECT_EQ(s.allocatedBlocks, live);
    EXPECT_EQ(s.allocatedMemory, 12u * live);
    EXPECT_EQ(s.freeSlots + live, static_cast<std::uint32_t>(s.chunksHeld * s.slotsPerChunk));
    EXPECT_EQ(CachingAllocatorBase::mGlobalAllocatedBlocks - globalBlocks, live);
    EXPECT_EQ(CachingAllocatorBase::mGlobalAllocatedMemory - globalMemory, 12u * live);
  };

  std::vector<std::vector<T*>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) made[t].push_back(new T);
    });
  for (auto& th : threads) th.join();
  threads.clear();
  std::set<const void*> distinct;
  for (const auto& objects : made) distinct.insert(objects.begin(), objects.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kEach));
  expectLive(kThreads * kEach);

  // Each thread drops what its neighbour made while it makes new objects.
  std::vector<std::vector<T*>> fresh(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::vector<T*>& theirs = made[(t + 1) % kThreads];
      for (int i = 0; i < kEach; ++i) {
        delete theirs[static_cast<std::size_t>(i)];
        if (i % 2 == 0) fresh[t].push_back(new T);
      }
    });
  for (auto& th : threads) th.join();
  threads.clear();
  expectLive(kThreads * kEach / 2);

  for (const auto& objects : fresh)
    for (T* o : objects) delete o;
  expectLive(0);
}

// Two pools of the same layout run the same script: one takes each step's
// slots one by one, the other in one batch. Every step must hand out the
// same slots in the same order and leave the same statistics, across the
// pool's growth, holes left by releases and chunks that went back.
TEST(CachingAllocator, BatchTakesTheSlotsSingleAllocationsWould)
{
  using Single = Obj136<6>;
  using Batch = Obj136<7>;
  using Pick = std::function<bool(std::size_t index, std::pair<int, int> slot)>;
  const Pick none = [](std::size_t, std::pair<int, int>) { return false; };
  auto objects = [](std::set<std::size_t> chosen) {
    return Pick([chosen](std::size_t index, std::pair<int, int>) { return chosen.count(index) != 0; });
  };
  struct Step {
    const char* what;
    Pick release;  // the live objects released before the step takes
    int take;
  };
  // 107 slots per chunk, bookkeeping grown by two chunk slots at a time.
  const std::vector<Step> script = {
      {"nothing", none, 0},
      {"part of the first chunk", none, 5},
      {"the holes first, then on", objects({1, 3}), 4},
      {"beyond the grown bookkeeping", none, 600},
      {"nothing after a release", objects({0}), 0},
      // Chunk 3 empties with more than two chunks' worth free and goes back;
      // the batch fills every hole, then a chunk made anew in chunk slot 3.
      {"into a chunk given back", [](std::size_t, std::pair<int, int> at) { return at.first == 2 || at.first == 3; },
       200},
  };
  std::vector<Single*> singles;
  std::vector<Batch*> batched;
  std::vector<bool> live;
  for (const Step& step : script) {
    SCOPED_TRACE(step.what);
    for (std::size_t i = 0; i < live.size(); ++i) {
      if (!live[i] || !step.release(i, slot(singles[i]))) continue;
      delete singles[i];
      delete batched[i];
      live[i] = false;
    }
    const std::uint32_t blocks = CachingAllocatorBase::mGlobalAllocatedBlocks;
    const std::uint32_t memory = CachingAllocatorBase::mGlobalAllocatedMemory;
    std::vector<void*> slots(static_cast<std::size_t>(step.take) + 1, nullptr);
    Batch::AllocateSlots(slots.data(), static_cast<std::size_t>(step.take));
    EXPECT_EQ(slots.back(), nullptr) << "wrote past the count";
    EXPECT_EQ(CachingAllocatorBase::mGlobalAllocatedBlocks - blocks, static_cast<std::uint32_t>(step.take));
    EXPECT_EQ(CachingAllocatorBase::mGlobalAllocatedMemory - memory, 12u * static_cast<std::uint32_t>(step.take));
    for (int k = 0; k < step.take; ++k) {
      singles.push_back(new Single);
      batched.push_back(::new (slots[static_cast<std::size_t>(k)]) Batch);
      live.push_back(true);
      std::memset(batched.back()->bytes, k & 0xff, sizeof batched.back()->bytes);
      EXPECT_EQ(slot(batched.back()), slot(singles.back())) << "object " << k << " of the batch";
    }
    for (int k = 0; k < step.take; ++k)
      EXPECT_EQ(batched[batched.size() - static_cast<std::size_t>(step.take - k)]->bytes[135], k & 0xff)
          << "batch slots overlap";
    const auto a = Single::statistics(), b = Batch::statistics();
    EXPECT_EQ(b.chunkSlots, a.chunkSlots);
    EXPECT_EQ(b.chunksHeld, a.chunksHeld);
    EXPECT_EQ(b.freeSlots, a.freeSlots);
    EXPECT_EQ(b.allocatedBlocks, a.allocatedBlocks);
    EXPECT_EQ(b.allocatedMemory, a.allocatedMemory);
    EXPECT_EQ(b.virtualAllocatedMemory, a.virtualAllocatedMemory);
    EXPECT_EQ(b.virtualAllocatedBlocks, a.virtualAllocatedBlocks);
  }
  // The script did reach a chunk given back and made anew.
  EXPECT_EQ(slot(batched.back()).first, 3);
  for (std::size_t i = 0; i < live.size(); ++i)
    if (live[i]) {
      delete singles[i];
      delete batched[i];
    }
  EXPECT_EQ(Batch::statistics().allocatedBlocks, 0u);
  EXPECT_EQ(Batch::statistics().freeSlots, Single::statistics().freeSlots);
}

struct Small : CachingAllocator<Small, 2, 16350> {
  std::uint64_t value[2];
};
struct Larger : Small {
  unsigned char extra[200];
};

TEST(CachingAllocator, LargerDerivedClassNeverOverrunsASlot)
{
  // The first use is the larger class: it must not fix the slot size.
  auto* big = new Larger;
  std::memset(big->extra, 0xAB, sizeof big->extra);
  std::vector<Small*> neighbours;
  for (int i = 0; i < 50; ++i) {
    neighbours.push_back(new Small);
    neighbours.back()->value[0] = neighbours.back()->value[1] = 0x1111111111111111u * (i % 15);
  }
  auto* big2 = new Larger;
  std::memset(big2, 0xCD, sizeof *big2);
  const auto s = Small::statistics();
  EXPECT_EQ(s.slotBytes, CachingAllocatorBase::slotBytesFor(sizeof(Small)));
  EXPECT_EQ(s.heapObjects, 2u);
  EXPECT_EQ(slot(big).first, -1);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(neighbours[i]->value[1], 0x1111111111111111u * (i % 15));
  delete big;
  delete big2;
  for (Small* n : neighbours) delete n;
  EXPECT_EQ(Small::statistics().heapObjects, 0u);
  EXPECT_EQ(Small::statistics().allocatedBlocks, 0u);
}

TEST(CachingAllocator, ConcurrentAllocationAndRelease)
{
  using T = Obj136<4>;
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  std::mutex handOverLock;
  std::vector<T*> handOver;  // released by another thread than the one that made them
  std::atomic<bool> corrupt{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(t);
      std::vector<T*> mine;
      for (int round = 0; round < kRounds; ++round) {
        const int n = static_cast<int>(rng() % 60) + 1;
        for (int i = 0; i < n; ++i) {
          T* o = new T;
          std::memset(o->bytes, t + 1, sizeof o->bytes);
          mine.push_back(o);
        }
        for (T* o : mine)
          for (unsigned char b : o->bytes)
            if (b != t + 1) corrupt = true;
        std::vector<T*> theirs;
        {
          std::lock_guard<std::mutex> guard(handOverLock);
          for (int i = 0; i < n / 2; ++i) {
            handOver.push_back(mine.back());
            mine.pop_back();
          }
          theirs.swap(handOver);
          for (std::size_t i = 0; i < theirs.size() / 2; ++i) {
            handOver.push_back(theirs.back());
            theirs.pop_back();
          }
        }
        for (T* o : theirs) {
          const unsigned char b = o->bytes[0];
          for (unsigned char x : o->bytes)
            if (x != b) corrupt = true;
          delete o;
        }
        while (mine.size() > 20) {
          delete mine.back();
          mine.pop_back();
        }
      }
      for (T* o : mine) delete o;
    });
  }
  for (auto& th : threads) th.join();
  for (T* o : handOver) delete o;
  EXPECT_FALSE(corrupt);
  const auto s = T::statistics();
  EXPECT_EQ(s.allocatedBlocks, 0u);
  EXPECT_EQ(s.freeSlots, static_cast<std::uint32_t>(s.chunksHeld * s.slotsPerChunk));
}

}  // namespace
