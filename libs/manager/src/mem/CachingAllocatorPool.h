#pragma once
// hx::mem::CachingAllocatorPool: the engine of one class pool (used only
// through hx::mem::CachingAllocator). Chunks of chunkBytes bytes are cut into
// slots; a hx::StatBitArray keeps one row per chunk slot and one column per
// slot, a set bit meaning free, and a cursor stands where no free slot lies
// before it in (chunk, slot) order. All operations take the pool's
// recursive lock, a hx::threading::ShortHoldLock: its sections are a few bit
// operations, entered by every thread that makes or drops a slice, block or
// package, and a waiter that went to sleep at once would cost more than the
// section. The statistics are atomic and readable without it.
#include "graphic/StatBitArray.h"
#include "mem/CachingAllocatorBase.h"
#include "threading/ShortHoldLock.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace hx::mem {

class CachingAllocatorPool {
public:
  CachingAllocatorPool(int growChunks, int chunkBytes, int slotBytes, std::string name);
  CachingAllocatorPool(const CachingAllocatorPool&) = delete;
  CachingAllocatorPool& operator=(const CachingAllocatorPool&) = delete;

  // Memory for one object of `size` bytes; objects larger than a slot's
  // room come from the heap. Throws std::bad_alloc when the heap refuses.
  void* allocate(std::size_t size);
  // Slots for `count` objects that fit a slot, into out[0..count): the slots
  // and statistics that as many allocate calls in a row would give, taken
  // under one hold of the lock (each hold is a locked instruction, which
  // waits for the caller's earlier stores to leave the core).
  void allocateSlots(void** out, std::size_t count);
  void release(void* object) noexcept;
  CachingAllocatorStatistics statistics();

private:
  void addChunk();
  // The slot handed out (its header's address) and the slot given back, with
  // the pool's own counts; the caller holds mLock.
  unsigned char* takeSlot_locked();
  void putSlot_locked(int chunk, int index);

  const int mGrowChunks;
  const int mChunkBytes;
  const int mSingleElementSize;
  const int mElementsPerChunk;
  const std::string mName;

  threading::ShortHoldLock mLock;
  StatBitArray mAvailableBlocks;
  BitArray::iterator mNextFreeBlock;
  std::vector<unsigned char*> mAllocatedChunks;
  int mNotAllocatedChunks = 0;
  int mNextNotAllocatedChunk = -1;

  std::atomic<std::uint32_t> mLocalVirtualAllocatedMemory{0};
  std::atomic<std::uint32_t> mLocalVirtualAllocatedBlocks{0};
  std::atomic<std::uint32_t> mLocalAllocatedMemory{0};
  std::atomic<std::uint32_t> mLocalAllocatedBlocks{0};
  std::atomic<std::uint32_t> mHeapObjects{0};
  std::atomic<bool> mOversizeLogged{false};
};

}  // namespace hx::mem
