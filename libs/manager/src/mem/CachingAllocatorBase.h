#pragma once
// hx::mem::CachingAllocatorBase: what every class pool shares: the
// process-wide statistics (updated atomically, readable without a lock), the
// layout of a slot and the entry points of the pool engine that
// hx::mem::CachingAllocator forwards to.
//
// A slot is 8 bytes of header (chunk slot and index within the chunk, two
// 32-bit signed numbers) followed by the object; a slot is the object's size
// plus 12, rounded up to a multiple of 8.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace hx::mem {

class CachingAllocatorPool;

// A snapshot of one pool, for diagnostics and tests.
struct CachingAllocatorStatistics {
  int slotBytes = 0;        // bytes per slot, header included
  int slotsPerChunk = 0;
  int chunkSlots = 0;       // rows of the free-slot matrix
  int chunksHeld = 0;       // chunk slots that hold memory
  std::uint32_t freeSlots = 0;
  std::uint32_t virtualAllocatedMemory = 0;
  std::uint32_t virtualAllocatedBlocks = 0;
  std::uint32_t allocatedMemory = 0;
  std::uint32_t allocatedBlocks = 0;
  std::uint32_t heapObjects = 0;  // objects too large for a slot, served by the heap
};

class CachingAllocatorBase {
public:
  static std::atomic<std::uint32_t> mGlobalVirtualAllocatedMemory;
  static std::atomic<std::uint32_t> mGlobalVirtualAllocatedBlocks;
  static std::atomic<std::uint32_t> mGlobalAllocatedMemory;
  static std::atomic<std::uint32_t> mGlobalAllocatedBlocks;

  // Where a pooled object lives: its chunk slot and its index in the chunk;
  // chunk -1 for an object that was too large for its pool's slots.
  struct SlotPosition {
    int chunk;
    int index;
  };
  static SlotPosition SlotOf(const void* object);

  static constexpr int slotBytesFor(std::size_t objectBytes) { return static_cast<int>((objectBytes + 19) & ~std::size_t{7}); }

protected:
  // The engine behind every instantiation (one pool each, never destroyed).
  static CachingAllocatorPool* CreatePool(int growChunks, int chunkBytes, int slotBytes, const char* name);
  static void* Allocate(CachingAllocatorPool& pool, std::size_t size);
  static void AllocateSlots(CachingAllocatorPool& pool, void** out, std::size_t count);
  static void Release(CachingAllocatorPool& pool, void* object) noexcept;
  static CachingAllocatorStatistics Statistics(CachingAllocatorPool& pool);
};

}  // namespace hx::mem
