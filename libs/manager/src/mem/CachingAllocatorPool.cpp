#include "mem/CachingAllocatorPool.h"

#include "log/FullLog.h"

#include <mutex>
#include <new>

namespace hx::mem {
namespace {

constexpr int kHeaderBytes = 8;
// Each slot handed out counts this much in the allocated-memory statistics,
// whatever its size.
constexpr std::uint32_t kCountedSlotBytes = 12;
constexpr int kHeapChunk = -1;

struct SlotHeader {
  std::int32_t chunk;
  std::int32_t index;
};
static_assert(sizeof(SlotHeader) == kHeaderBytes);

// The pool's own statistics change only under its lock, so a plain store
// suffices; readers without the lock still see whole values.
void bump(std::atomic<std::uint32_t>& counter, std::uint32_t delta)
{
  counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

SlotHeader* headerOf(void* object) { return reinterpret_cast<SlotHeader*>(static_cast<unsigned char*>(object) - kHeaderBytes); }

}  // namespace

CachingAllocatorPool::CachingAllocatorPool(int growChunks, int chunkBytes, int slotBytes, std::string name)
    : mGrowChunks(growChunks),
      mChunkBytes(chunkBytes),
      mSingleElementSize(slotBytes),
      mElementsPerChunk(chunkBytes / slotBytes),
      mName(std::move(name)),
      mNextFreeBlock(Point(0, 0), mAvailableBlocks.bits())
{
}

void CachingAllocatorPool::addChunk()
{
  if (mNotAllocatedChunks == 0) {
    mNextNotAllocatedChunk = mAvailableBlocks.height();
    const int rows = mAvailableBlocks.height() + mGrowChunks;
    mAvailableBlocks.Resize(Point(mElementsPerChunk, rows));
    mAllocatedChunks.resize(static_cast<std::size_t>(rows), nullptr);
    mNotAllocatedChunks = mGrowChunks;
  }
  const int c = mNextNotAllocatedChunk;
  auto* chunk = static_cast<unsigned char*>(::operator new(static_cast<std::size_t>(mChunkBytes)));
  mAllocatedChunks[c] = chunk;
  bump(mLocalVirtualAllocatedMemory, static_cast<std::uint32_t>(mChunkBytes));
  CachingAllocatorBase::mGlobalVirtualAllocatedMemory += static_cast<std::uint32_t>(mChunkBytes);
  bump(mLocalVirtualAllocatedBlocks, static_cast<std::uint32_t>(mElementsPerChunk));
  CachingAllocatorBase::mGlobalVirtualAllocatedBlocks += static_cast<std::uint32_t>(mElementsPerChunk);
  for (int j = 0; j < mElementsPerChunk; ++j) {
    auto* header = reinterpret_cast<SlotHeader*>(chunk + static_cast<std::size_t>(j) * mSingleElementSize);
    *header = SlotHeader{c, j};
  }
  // All of the chunk's slots are free: its row is set a word at a time.
  mAvailableBlocks.Set(Rect(0, c, mElementsPerChunk, c + 1));
  mNextFreeBlock = BitArray::iterator(Point(0, c), mAvailableBlocks.bits());
  if (--mNotAllocatedChunks == 0) {
    mNextNotAllocatedChunk = -1;
  } else {
    int next = c + 1;
    while (next < static_cast<int>(mAllocatedChunks.size()) && mAllocatedChunks[next] != nullptr) ++next;
    mNextNotAllocatedChunk = next;
  }
}

void* CachingAllocatorPool::allocate(std::size_t size)
{
  if (size > static_cast<std::size_t>(mSingleElementSize - kHeaderBytes)) {
    // A derived class larger than the pooled class: give it heap memory
    // with the same header layout so that release can tell it apart.
    if (!mOversizeLogged.exchange(true)) {
      HX_LOG(LogWarning) << "class pool " << mName << ": object of " << size << " bytes exceeds its slot of "
                         << mSingleElementSize << " bytes, served from the heap";
    }
    auto* raw = static_cast<unsigned char*>(::operator new(size + kHeaderBytes));
    *reinterpret_cast<SlotHeader*>(raw) = SlotHeader{kHeapChunk, 0};
    ++mHeapObjects;
    return raw + kHeaderBytes;
  }

  unsigned char* slot = nullptr;
  {
    std::lock_guard<threading::ShortHoldLock> guard(mLock);
    slot = takeSlot_locked();
  }
  // The process-wide counts are shared by every pool and thread: added
  // outside the section, which then stays as short as the pool needs.
  CachingAllocatorBase::mGlobalAllocatedMemory += kCountedSlotBytes;
  ++CachingAllocatorBase::mGlobalAllocatedBlocks;
  return slot + kHeaderBytes;
}

void CachingAllocatorPool::allocateSlots(void** out, std::size_t count)
{
  if (count == 0) return;
  {
    std::lock_guard<threading::ShortHoldLock> guard(mLock);
    for (std::size_t i = 0; i < count; ++i) out[i] = takeSlot_locked() + kHeaderBytes;
  }
  CachingAllocatorBase::mGlobalAllocatedMemory += static_cast<std::uint32_t>(count) * kCountedSlotBytes;
  CachingAllocatorBase::mGlobalAllocatedBlocks += static_cast<std::uint32_t>(count);
}

unsigned char* CachingAllocatorPool::takeSlot_locked()
{
  if (mAvailableBlocks.sumSetPositions() == 0) addChunk();
  const BitArray& bits = mAvailableBlocks.bits();
  if (mNextFreeBlock.atEnd() || !bits.test(static_cast<unsigned>(mNextFreeBlock.x()), static_cast<unsigned>(mNextFreeBlock.y()))) {
    ++mNextFreeBlock;
    // The cursor never passes a free slot; should it ever reach the end
    // with slots free, a scan from the start finds them.
    if (mNextFreeBlock.atEnd()) mNextFreeBlock = BitArray::iterator(Point(0, 0), bits);
  }
  const int j = mNextFreeBlock.x();
  const int c = mNextFreeBlock.y();
  mAvailableBlocks.Reset(static_cast<unsigned>(j), static_cast<unsigned>(c));
  bump(mLocalAllocatedMemory, kCountedSlotBytes);
  bump(mLocalAllocatedBlocks, 1);
  return mAllocatedChunks[c] + static_cast<std::size_t>(j) * mSingleElementSize;
}

void CachingAllocatorPool::release(void* object) noexcept
{
  SlotHeader* header = headerOf(object);
  if (header->chunk == kHeapChunk) {
    --mHeapObjects;
    ::operator delete(header);
    return;
  }
  {
    std::lock_guard<threading::ShortHoldLock> guard(mLock);
    putSlot_locked(header->chunk, header->index);
  }
  CachingAllocatorBase::mGlobalAllocatedMemory -= kCountedSlotBytes;
  --CachingAllocatorBase::mGlobalAllocatedBlocks;
}

void CachingAllocatorPool::putSlot_locked(int c, int j)
{
  mAvailableBlocks.Set(static_cast<unsigned>(j), static_cast<unsigned>(c));
  const std::uint32_t plenty = static_cast<std::uint32_t>(mGrowChunks) * static_cast<std::uint32_t>(mElementsPerChunk);
  if (mAvailableBlocks.sumSetPositions() > plenty && mAvailableBlocks.rowCount(c) == mElementsPerChunk) {
    mAvailableBlocks.Reset(Rect(0, c, mElementsPerChunk, c + 1));
    if (mNextNotAllocatedChunk == -1 || mNextNotAllocatedChunk > c) mNextNotAllocatedChunk = c;
    ++mNotAllocatedChunks;
    ::operator delete(mAllocatedChunks[c]);
    mAllocatedChunks[c] = nullptr;
    bump(mLocalVirtualAllocatedMemory, 0u - static_cast<std::uint32_t>(mChunkBytes));
    CachingAllocatorBase::mGlobalVirtualAllocatedMemory -= static_cast<std::uint32_t>(mChunkBytes);
    bump(mLocalVirtualAllocatedBlocks, 0u - static_cast<std::uint32_t>(mElementsPerChunk));
    CachingAllocatorBase::mGlobalVirtualAllocatedBlocks -= static_cast<std::uint32_t>(mElementsPerChunk);
  } else if (c < mNextFreeBlock.y() || (c == mNextFreeBlock.y() && j < mNextFreeBlock.x())) {
    mNextFreeBlock = BitArray::iterator(Point(j, c), mAvailableBlocks.bits());
  }
  bump(mLocalAllocatedMemory, 0u - kCountedSlotBytes);
  bump(mLocalAllocatedBlocks, 0u - 1u);
}

CachingAllocatorStatistics CachingAllocatorPool::statistics()
{
  std::lock_guard<threading::ShortHoldLock> guard(mLock);
  CachingAllocatorStatistics s;
  s.slotBytes = mSingleElementSize;
  s.slotsPerChunk = mElementsPerChunk;
  s.chunkSlots = mAvailableBlocks.height();
  for (unsigned char* chunk : mAllocatedChunks) s.chunksHeld += chunk != nullptr;
  s.freeSlots = mAvailableBlocks.sumSetPositions();
  s.virtualAllocatedMemory = mLocalVirtualAllocatedMemory;
  s.virtualAllocatedBlocks = mLocalVirtualAllocatedBlocks;
  s.allocatedMemory = mLocalAllocatedMemory;
  s.allocatedBlocks = mLocalAllocatedBlocks;
  s.heapObjects = mHeapObjects;
  return s;
}

}  // namespace hx::mem
