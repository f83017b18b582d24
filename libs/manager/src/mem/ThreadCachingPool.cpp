#include "mem/ThreadCachingPool.h"

#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define HX_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define HX_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define HX_POOL_POISON(p, n) ((void)(p), (void)(n))
#define HX_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace hx::mem {
namespace {

using Pool = ThreadCachingPool;
constexpr std::size_t kClasses = Pool::kLargestPooled / Pool::kGranule;

// A free block's first bytes link it to the next free one. With the address
// sanitizer the rest of a free block is poisoned, so a use after release is
// still reported; the link stays readable, because the leak checker does not
// follow pointers kept in poisoned memory.
struct FreeBlock {
  FreeBlock* next;
};

FreeBlock* readNext(FreeBlock* block) { return block->next; }

void poisonFree(FreeBlock* block, std::size_t bytes)
{
  HX_POOL_POISON(reinterpret_cast<unsigned char*>(block) + sizeof(FreeBlock), bytes - sizeof(FreeBlock));
}

// The fuzz tree hands every block straight to the heap, so that the leak
// check finds each call freed within the input that made it.
#if defined(NORVALE_CALL_POOL_TO_HEAP)
constexpr bool kToHeap = true;
#else
constexpr bool kToHeap = false;
#endif

std::size_t classOf(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / Pool::kGranule; }
std::size_t classBytes(std::size_t c) { return (c + 1) * Pool::kGranule; }

// Full magazines (chains of exactly kMagazine blocks) waiting for a thread
// that allocates.
struct Depot {
  std::mutex lock;
  std::vector<FreeBlock*> full;
};

// Never destroyed: threads may release blocks after the statics are gone.
Depot* depots()
{
  static Depot* const all = new Depot[kClasses];
  return all;
}

void freeChain(FreeBlock* chain, std::size_t c)
{
  while (chain != nullptr) {
    FreeBlock* next = readNext(chain);
    HX_POOL_UNPOISON(chain, classBytes(c));
    ::operator delete(chain);
    chain = next;
  }
}

// A full magazine to the depot, or back to the heap when the depot is full.
void depositMagazine(FreeBlock* chain, std::size_t c)
{
  Depot& depot = depots()[c];
  {
    std::lock_guard<std::mutex> guard(depot.lock);
    if (depot.full.size() < Pool::kDepotMagazines) {
      depot.full.push_back(chain);
      return;
    }
  }
  freeChain(chain, c);
}

FreeBlock* withdrawMagazine(std::size_t c)
{
  Depot& depot = depots()[c];
  std::lock_guard<std::mutex> guard(depot.lock);
  if (depot.full.empty()) return nullptr;
  FreeBlock* chain = depot.full.back();
  depot.full.pop_back();
  return chain;
}

// Per size class: the list being filled and emptied, its length, and one
// full magazine in reserve, so that a thread alternating around a magazine
// boundary does not go to the depot every time.
struct ThreadCache {
  FreeBlock* head[kClasses] = {};
  unsigned count[kClasses] = {};
  FreeBlock* spare[kClasses] = {};
  ~ThreadCache();
};

// Set once the thread's cache is destroyed; later requests of this thread
// (other thread-local destructors) use the heap directly.
thread_local bool tCacheGone = false;
thread_local ThreadCache tCache;

ThreadCache::~ThreadCache()
{
  tCacheGone = true;
  for (std::size_t c = 0; c < kClasses; ++c) {
    if (count[c] == Pool::kMagazine)
      depositMagazine(head[c], c);
    else
      freeChain(head[c], c);
    if (spare[c] != nullptr) depositMagazine(spare[c], c);
    head[c] = spare[c] = nullptr;
    count[c] = 0;
  }
}

}  // namespace

void* ThreadCachingPool::allocate(std::size_t bytes)
{
  if (kToHeap || bytes > kLargestPooled) return ::operator new(bytes);
  const std::size_t c = classOf(bytes);
  if (!tCacheGone) {
    ThreadCache& cache = tCache;
    if (cache.head[c] == nullptr) {
      FreeBlock* refill = cache.spare[c];
      cache.spare[c] = nullptr;
      if (refill == nullptr) refill = withdrawMagazine(c);
      if (refill != nullptr) {
        cache.head[c] = refill;
        cache.count[c] = kMagazine;
      }
    }
    if (FreeBlock* block = cache.head[c]) {
      cache.head[c] = readNext(block);
      --cache.count[c];
      HX_POOL_UNPOISON(block, classBytes(c));
      return block;
    }
  }
  // Always the class's full size: the block may later serve any request of
  // its class, whoever frees it.
  return ::operator new(classBytes(c));
}

void ThreadCachingPool::release(void* block, std::size_t bytes) noexcept
{
  if (block == nullptr) return;
  if (kToHeap || bytes > kLargestPooled) {
    ::operator delete(block);
    return;
  }
  const std::size_t c = classOf(bytes);
  if (tCacheGone) {
    ::operator delete(block);
    return;
  }
  ThreadCache& cache = tCache;
  if (cache.count[c] == kMagazine) {
    // The list is a full magazine: it becomes the reserve, the old reserve
    // goes to the depot for the threads that allocate.
    if (cache.spare[c] != nullptr) depositMagazine(cache.spare[c], c);
    cache.spare[c] = cache.head[c];
    cache.head[c] = nullptr;
    cache.count[c] = 0;
  }
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = cache.head[c];
  poisonFree(freed, classBytes(c));
  cache.head[c] = freed;
  ++cache.count[c];
}

unsigned ThreadCachingPool::depotMagazines(std::size_t bytes)
{
  if (bytes > kLargestPooled) return 0;
  Depot& depot = depots()[classOf(bytes)];
  std::lock_guard<std::mutex> guard(depot.lock);
  return static_cast<unsigned>(depot.full.size());
}

}  // namespace hx::mem
