#pragma once
// hx::mem::ThreadCachingPool: memory for small objects that one thread makes
// and another frees at a high rate — the queued calls of every work queue,
// made by the poster and destroyed by the receiver. The general heap pays
// for that pattern on both sides (the poster's thread cache never refills,
// the receiver's overflows into the shared arena under its lock); here each
// thread keeps free blocks per size class and hands them on in magazines of
// 64, so a poster and its receiver meet at a lock once per 64 objects.
//
// Any thread may allocate and release; a block may be released on another
// thread than the one that allocated it. Sizes above kLargestPooled, and
// every request from a thread whose cache is already gone (thread-local
// destructors at thread exit), go to the general heap; release must be given
// the size that was allocated. What the pool keeps is bounded: per size class
// two magazines per thread and kDepotMagazines in the shared depot; beyond
// that blocks go back to the heap.
#include <cstddef>

namespace hx::mem {

class ThreadCachingPool {
public:
  static constexpr std::size_t kLargestPooled = 512;
  static constexpr std::size_t kGranule = 32;
  static constexpr unsigned kMagazine = 64;
  static constexpr unsigned kDepotMagazines = 16;

  // Never null; throws std::bad_alloc like operator new when the heap fails.
  static void* allocate(std::size_t bytes);
  // `bytes` is the size given to allocate; a null block is ignored.
  static void release(void* block, std::size_t bytes) noexcept;

  // Full magazines in the shared depot of the class serving `bytes`.
  static unsigned depotMagazines(std::size_t bytes);
};

}  // namespace hx::mem
