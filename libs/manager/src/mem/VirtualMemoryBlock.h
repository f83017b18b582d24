#pragma once
// hx::mem::VirtualMemoryBlock<Size>: a reference-counted block of Size bytes
// of payload, the storage that the slices of the chained buffer share. The
// payload is not initialised. Blocks come from their class pool.
#include "mem/CachingAllocator.h"
#include "mem/SharedCount.h"

#include <cstdint>

namespace hx::mem {

// Payload bytes of the blocks of hx::mem::MemoryAtomList.
inline constexpr std::uint32_t kMemoryBlockSize = 8140;

template <std::uint32_t Size>
class VirtualMemoryBlock : public SharedCount, public CachingAllocator<VirtualMemoryBlock<Size>, 4, 32700> {
public:
  // User-provided so that `new VirtualMemoryBlock()` does not zero the payload.
  VirtualMemoryBlock() {}

  unsigned char* payload() { return mPayload; }
  const unsigned char* payload() const { return mPayload; }
  static constexpr std::uint32_t size() { return Size; }

private:
  unsigned char mPayload[Size];
};

}  // namespace hx::mem
