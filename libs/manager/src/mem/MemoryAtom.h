#pragma once
// hx::mem::MemoryAtom: one slice of a hx::mem::MemoryAtomList: a run of
// bytes inside a shared hx::mem::VirtualMemoryBlock, linked to the next slice
// (holding it) and to the previous one (not holding it). Slices of one block
// overlap only when they were made as views of the same bytes. Slices come
// from their class pool; a slice is used by one thread at a time, like the
// list that holds it.
#include "mem/CachingAllocator.h"
#include "mem/SharedCount.h"
#include "mem/SharedRef.h"
#include "mem/VirtualMemoryBlock.h"

#include <cstdint>
#include <iosfwd>

namespace hx::mem {

class MemoryAtom : public SharedCount, public CachingAllocator<MemoryAtom, 2, 16350> {
public:
  using Block = VirtualMemoryBlock<kMemoryBlockSize>;

  // A fresh block of its own: data is the payload's start, length 8140.
  MemoryAtom();
  // A slice of the given block (referenced unless null).
  MemoryAtom(Block* block, unsigned char* data, std::uint32_t length);
  MemoryAtom(const MemoryAtom&) = delete;
  MemoryAtom& operator=(const MemoryAtom&) = delete;
  // Releases the following slices that only this one holds, one by one
  // rather than recursively, so a long chain cannot exhaust the stack.
  ~MemoryAtom();

  // Points the next slice's previous at this slice's previous and hands the
  // next slice out (null when there is none).
  SharedRef<MemoryAtom> UnlinkRight();

  // With a block: length at most 8140 and the bytes inside the payload.
  // Without: length 0 and no data.
  bool CheckIntegrity() const;

  unsigned char* end() const { return mData + mLength; }
  // True when the slice ends exactly where `data` lies in the same block.
  bool endsAt(const Block* block, const unsigned char* data) const
  {
    return mBlock.get() == block && block != nullptr && mData + mLength == data;
  }

  SharedRef<MemoryAtom> mNext;
  MemoryAtom* mPrevious = nullptr;
  unsigned char* mData = nullptr;
  std::uint32_t mLength = 0;
  SharedRef<Block> mBlock;
};

// "addr: 0x<data> (base: 0x<payload> + offset: <n>), len: <length>".
std::ostream& operator<<(std::ostream& os, const MemoryAtom& atom);

}  // namespace hx::mem
