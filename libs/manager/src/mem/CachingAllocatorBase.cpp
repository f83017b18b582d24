#include "mem/CachingAllocatorBase.h"

#include "mem/CachingAllocatorPool.h"

#include <cstring>

namespace hx::mem {

std::atomic<std::uint32_t> CachingAllocatorBase::mGlobalVirtualAllocatedMemory{0};
std::atomic<std::uint32_t> CachingAllocatorBase::mGlobalVirtualAllocatedBlocks{0};
std::atomic<std::uint32_t> CachingAllocatorBase::mGlobalAllocatedMemory{0};
std::atomic<std::uint32_t> CachingAllocatorBase::mGlobalAllocatedBlocks{0};

CachingAllocatorBase::SlotPosition CachingAllocatorBase::SlotOf(const void* object)
{
  SlotPosition position;
  std::memcpy(&position, static_cast<const unsigned char*>(object) - sizeof position, sizeof position);
  return position;
}

CachingAllocatorPool* CachingAllocatorBase::CreatePool(int growChunks, int chunkBytes, int slotBytes, const char* name)
{
  // Pools live for the whole process: objects may be released during the
  // process's own tear-down, after every static would have been destroyed.
  return new CachingAllocatorPool(growChunks, chunkBytes, slotBytes, name);
}

void* CachingAllocatorBase::Allocate(CachingAllocatorPool& pool, std::size_t size) { return pool.allocate(size); }

void CachingAllocatorBase::AllocateSlots(CachingAllocatorPool& pool, void** out, std::size_t count)
{
  pool.allocateSlots(out, count);
}

void CachingAllocatorBase::Release(CachingAllocatorPool& pool, void* object) noexcept { pool.release(object); }

CachingAllocatorStatistics CachingAllocatorBase::Statistics(CachingAllocatorPool& pool) { return pool.statistics(); }

}  // namespace hx::mem
