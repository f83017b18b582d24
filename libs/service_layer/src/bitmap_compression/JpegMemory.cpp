#include "bitmap_compression/JpegMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <jerror.h>

namespace service::bmp_processing {

namespace {

// libjpeg's own bounds: one request at most this many bytes, objects
// aligned for its widest vectors (we take a cache line), sample rows padded
// to whole 64-sample vectors.
constexpr std::size_t kMaxRequest = 1000000000;
constexpr std::size_t kAlignment = 64;
constexpr std::size_t kRowPadding = 64;
// New blocks of a pool are at least this large, so that the many small
// objects of an image share a few blocks.
constexpr std::size_t kMinimumBlock[JPOOL_NUMPOOLS] = {4096, 65536};

constexpr std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

[[noreturn]] void fail(j_common_ptr info, J_MESSAGE_CODE code, int parameter)
{
  info->err->msg_code = code;
  info->err->msg_parm.i[0] = parameter;
  (*info->err->error_exit)(info);
  std::abort();  // error_exit does not return
}

}  // namespace

struct JpegMemory::Block {
  Block* next;
  std::size_t size;  // bytes of data after the header
  std::size_t used;
  static constexpr std::size_t kHeader = kAlignment;
  unsigned char* data() { return reinterpret_cast<unsigned char*>(this) + kHeader; }
};
// One virtual array of either kind: row pointers to the whole array.
struct JpegMemory::VirtualArray {
  void* rows;  // JSAMPARRAY or JBLOCKARRAY once realised
  std::size_t rowBytes;
  JDIMENSION rowCount;
  JDIMENSION maxAccess;
  JDIMENSION firstUndefined;  // rows from here on were never written
  bool preZero;
  bool samples;
  VirtualArray* next;
};

JpegMemory::JpegMemory() = default;

JpegMemory::~JpegMemory()
{
  for (Pool& pool : mPools) release(pool);
}

void JpegMemory::install(j_common_ptr info)
{
  mOriginal = info->mem;
  mManager.pub.alloc_small = &allocSmall;
  mManager.pub.alloc_large = &allocLarge;
  mManager.pub.alloc_sarray = &allocSarray;
  mManager.pub.alloc_barray = &allocBarray;
  mManager.pub.request_virt_sarray = &requestVirtSarray;
  mManager.pub.request_virt_barray = &requestVirtBarray;
  mManager.pub.realize_virt_arrays = &realizeVirtArrays;
  mManager.pub.access_virt_sarray = &accessVirtSarray;
  mManager.pub.access_virt_barray = &accessVirtBarray;
  mManager.pub.free_pool = &freePool;
  mManager.pub.self_destruct = &selfDestruct;
  mManager.pub.max_memory_to_use = mOriginal->max_memory_to_use;
  mManager.pub.max_alloc_chunk = mOriginal->max_alloc_chunk;
  mManager.self = this;
  info->mem = &mManager.pub;
}

std::size_t JpegMemory::bytesHeld() const
{
  std::size_t bytes = 0;
  for (const Pool& pool : mPools) bytes += pool.bytes;
  return bytes;
}

JpegMemory& JpegMemory::of(j_common_ptr info) { return *reinterpret_cast<Manager*>(info->mem)->self; }

void* JpegMemory::allocate(j_common_ptr info, int poolId, std::size_t size, int which)
{
  if (poolId < 0 || poolId >= JPOOL_NUMPOOLS) fail(info, JERR_BAD_POOL_ID, poolId);
  if (size > kMaxRequest) fail(info, JERR_OUT_OF_MEMORY, which);
  static_assert(sizeof(Block) <= Block::kHeader);
  size = roundUp(size, kAlignment);
  Pool& pool = mPools[poolId];
  // Blocks are taken in order, so an image that asks for what the previous
  // one asked for finds each request in the block it found it in before.
  Block* block = pool.current != nullptr ? pool.current : pool.first;
  while (block != nullptr && block->size - block->used < size) block = block->next;
  if (block == nullptr) {
    const std::size_t bytes = size > kMinimumBlock[poolId] ? size : kMinimumBlock[poolId];
    block = static_cast<Block*>(std::aligned_alloc(kAlignment, Block::kHeader + bytes));
    if (block == nullptr) fail(info, JERR_OUT_OF_MEMORY, which);
    block->next = nullptr;
    block->size = bytes;
    block->used = 0;
    (pool.last != nullptr ? pool.last->next : pool.first) = block;
    pool.last = block;
    pool.bytes += bytes;
    ++mBlocksObtained;
  }
  pool.current = block;
  void* object = block->data() + block->used;
  block->used += size;
  return object;
}

void* JpegMemory::rows(j_common_ptr info, int pool, std::size_t rowBytes, JDIMENSION count, bool samples)
{
  if (rowBytes > kMaxRequest) fail(info, JERR_OUT_OF_MEMORY, 9);
  const std::size_t stride = samples ? roundUp(rowBytes, kRowPadding) : rowBytes;
  if (static_cast<std::uint64_t>(stride) * count > kMaxRequest) fail(info, JERR_OUT_OF_MEMORY, 9);
  if (samples) {
    auto* pointers = static_cast<JSAMPARRAY>(allocate(info, pool, sizeof(JSAMPROW) * count, 7));
    auto* data = static_cast<JSAMPLE*>(allocate(info, pool, stride * count, 8));
    for (JDIMENSION r = 0; r < count; ++r) pointers[r] = data + stride * r;
    return pointers;
  }
  auto* pointers = static_cast<JBLOCKARRAY>(allocate(info, pool, sizeof(JBLOCKROW) * count, 7));
  auto* data = static_cast<JBLOCKROW>(allocate(info, pool, stride * count, 8));
  for (JDIMENSION r = 0; r < count; ++r) pointers[r] = data + stride / sizeof(JBLOCK) * r;
  return pointers;
}

JpegMemory::VirtualArray* JpegMemory::request(j_common_ptr info, int pool, bool preZero, std::size_t rowBytes,
                                              JDIMENSION rowCount, JDIMENSION maxAccess, bool samples)
{
  // Virtual arrays live as long as the image, as libjpeg's do.
  if (pool != JPOOL_IMAGE) fail(info, JERR_BAD_POOL_ID, pool);
  auto* array = static_cast<VirtualArray*>(allocate(info, JPOOL_IMAGE, sizeof(VirtualArray), 7));
  *array = VirtualArray{nullptr, rowBytes, rowCount, maxAccess, 0, preZero, samples, mArrays};
  mArrays = array;
  return array;
}

void* JpegMemory::access(j_common_ptr info, VirtualArray* array, JDIMENSION start, JDIMENSION count, bool writable)
{
  const std::uint64_t end = static_cast<std::uint64_t>(start) + count;
  if (end > array->rowCount || count > array->maxAccess || array->rows == nullptr)
    fail(info, JERR_BAD_VIRTUAL_ACCESS, 0);
  if (array->firstUndefined < end) {
    // Rows are defined from the top: writing may not skip one, and reading
    // one never written gives zeros only in a pre-zeroed array.
    JDIMENSION undefined = array->firstUndefined;
    if (undefined < start) {
      if (writable) fail(info, JERR_BAD_VIRTUAL_ACCESS, 0);
      undefined = start;
    }
    if (writable) array->firstUndefined = static_cast<JDIMENSION>(end);
    if (array->preZero) {
      for (std::uint64_t r = undefined; r < end; ++r) {
        void* row = array->samples ? static_cast<void*>(static_cast<JSAMPARRAY>(array->rows)[r])
                                   : static_cast<void*>(static_cast<JBLOCKARRAY>(array->rows)[r]);
        std::memset(row, 0, array->rowBytes);
      }
    } else if (!writable) {
      fail(info, JERR_BAD_VIRTUAL_ACCESS, 0);
    }
  }
  if (array->samples) return static_cast<JSAMPARRAY>(array->rows) + start;
  return static_cast<JBLOCKARRAY>(array->rows) + start;
}

void JpegMemory::reset(int poolId)
{
  Pool& pool = mPools[poolId];
  if (poolId == JPOOL_IMAGE) {
    mArrays = nullptr;
    if (pool.bytes > kRetained) {
      release(pool);
      return;
    }
  }
  for (Block* block = pool.first; block != nullptr; block = block->next) block->used = 0;
  pool.current = pool.first;
}

void JpegMemory::release(Pool& pool)
{
  for (Block* block = pool.first; block != nullptr;) {
    Block* next = block->next;
    std::free(block);
    block = next;
  }
  pool = Pool{};
}

// ---- libjpeg's entry points

void* JpegMemory::allocSmall(j_common_ptr info, int pool, std::size_t size)
{
  return of(info).allocate(info, pool, size, 1);
}

void* JpegMemory::allocLarge(j_common_ptr info, int pool, std::size_t size)
{
  return of(info).allocate(info, pool, size, 3);
}

JSAMPARRAY JpegMemory::allocSarray(j_common_ptr info, int pool, JDIMENSION samplesPerRow, JDIMENSION rows)
{
  return static_cast<JSAMPARRAY>(of(info).rows(info, pool, sizeof(JSAMPLE) * samplesPerRow, rows, true));
}

JBLOCKARRAY JpegMemory::allocBarray(j_common_ptr info, int pool, JDIMENSION blocksPerRow, JDIMENSION rows)
{
  return static_cast<JBLOCKARRAY>(of(info).rows(info, pool, sizeof(JBLOCK) * blocksPerRow, rows, false));
}

jvirt_sarray_ptr JpegMemory::requestVirtSarray(j_common_ptr info, int pool, boolean preZero,
                                               JDIMENSION samplesPerRow, JDIMENSION rows, JDIMENSION maxAccess)
{
  return reinterpret_cast<jvirt_sarray_ptr>(
      of(info).request(info, pool, preZero != FALSE, sizeof(JSAMPLE) * samplesPerRow, rows, maxAccess, true));
}

jvirt_barray_ptr JpegMemory::requestVirtBarray(j_common_ptr info, int pool, boolean preZero,
                                               JDIMENSION blocksPerRow, JDIMENSION rows, JDIMENSION maxAccess)
{
  return reinterpret_cast<jvirt_barray_ptr>(
      of(info).request(info, pool, preZero != FALSE, sizeof(JBLOCK) * blocksPerRow, rows, maxAccess, false));
}

void JpegMemory::realizeVirtArrays(j_common_ptr info)
{
  JpegMemory& self = of(info);
  for (VirtualArray* array = self.mArrays; array != nullptr; array = array->next) {
    if (array->rows != nullptr) continue;
    array->rows = self.rows(info, JPOOL_IMAGE, array->rowBytes, array->rowCount, array->samples);
    array->firstUndefined = 0;
  }
}

JSAMPARRAY JpegMemory::accessVirtSarray(j_common_ptr info, jvirt_sarray_ptr array, JDIMENSION start,
                                        JDIMENSION count, boolean writable)
{
  return static_cast<JSAMPARRAY>(
      of(info).access(info, reinterpret_cast<VirtualArray*>(array), start, count, writable != FALSE));
}

JBLOCKARRAY JpegMemory::accessVirtBarray(j_common_ptr info, jvirt_barray_ptr array, JDIMENSION start,
                                         JDIMENSION count, boolean writable)
{
  return static_cast<JBLOCKARRAY>(
      of(info).access(info, reinterpret_cast<VirtualArray*>(array), start, count, writable != FALSE));
}

void JpegMemory::freePool(j_common_ptr info, int pool)
{
  if (pool < 0 || pool >= JPOOL_NUMPOOLS) fail(info, JERR_BAD_POOL_ID, pool);
  of(info).reset(pool);
}

void JpegMemory::selfDestruct(j_common_ptr info)
{
  JpegMemory& self = of(info);
  for (Pool& pool : self.mPools) self.release(pool);
  self.mArrays = nullptr;
  info->mem = self.mOriginal;
  (*info->mem->self_destruct)(info);
}

}  // namespace service::bmp_processing
