#pragma once
// hx::mem::CachingAllocator<T, N, ChunkBytes>: class-specific pool allocation
// for small objects made at a high rate (the slices and blocks of the chained
// buffer, transport packages, screen tiles). A class joins a pool by deriving
// from CachingAllocator<itself, N, ChunkBytes>: its operator new and delete
// then take slots from chunks of ChunkBytes bytes, growing the pool by N
// chunk slots at a time and keeping at least N chunks' worth of free slots
// before a chunk goes back to the heap. The lowest free slot is handed out
// first. Any thread may allocate and release; one lock per pool.
//
// The slot size comes from sizeof(T), checked at compile time when the pool
// is first used. A class derived from T that is larger than T's slot cannot
// be placed there: such objects are served by the general heap instead (and
// logged once), so they can never overrun a slot.
#include "mem/CachingAllocatorBase.h"

#include <cstddef>

namespace hx::mem {

template <class T, int N, int ChunkBytes>
class CachingAllocator : public CachingAllocatorBase {
public:
  static void* operator new(std::size_t size) { return Allocate(pool(), size); }
  static void operator delete(void* object) noexcept
  {
    if (object) Release(pool(), object);
  }

  // Memory for `count` objects of T (not of a larger derived class) into
  // out[0..count), each to be given back by operator delete: the slots that
  // as many operator new calls in a row would hand out, taken at once.
  static void AllocateSlots(void** out, std::size_t count) { CachingAllocatorBase::AllocateSlots(pool(), out, count); }

  static CachingAllocatorStatistics statistics() { return Statistics(pool()); }

private:
  static CachingAllocatorPool& pool()
  {
    constexpr int slotBytes = slotBytesFor(sizeof(T));
    static_assert(N > 0, "a pool grows by at least one chunk slot");
    static_assert(alignof(T) <= 8, "pooled objects are placed at 8-byte boundaries");
    static_assert(slotBytes <= ChunkBytes, "a chunk must hold at least one slot of the pooled class");
    static CachingAllocatorPool* const thePool = CreatePool(N, ChunkBytes, slotBytes, __PRETTY_FUNCTION__);
    return *thePool;
  }
};

}  // namespace hx::mem
