#include "mem/MemoryAtom.h"

#include <cstdint>
#include <ostream>

namespace hx::mem {

MemoryAtom::MemoryAtom() : mLength(kMemoryBlockSize), mBlock(new Block) { mData = mBlock->payload(); }

MemoryAtom::MemoryAtom(Block* block, unsigned char* data, std::uint32_t length)
    : mData(data), mLength(length), mBlock(block)
{
}

MemoryAtom::~MemoryAtom()
{
  // Walk forward over the slices held by their predecessor alone: detach
  // each one's successor before dropping it, so no destructor recurses.
  SharedRef<MemoryAtom> next = std::move(mNext);
  std::uintptr_t predecessor = reinterpret_cast<std::uintptr_t>(this);
  while (next && next->refCount() == 1) {
    SharedRef<MemoryAtom> following = std::move(next->mNext);
    predecessor = reinterpret_cast<std::uintptr_t>(next.get());
    next.reset();
    next = std::move(following);
  }
  // The first following slice that others still hold loses its link back.
  if (next && reinterpret_cast<std::uintptr_t>(next->mPrevious) == predecessor) next->mPrevious = nullptr;
}

SharedRef<MemoryAtom> MemoryAtom::UnlinkRight()
{
  SharedRef<MemoryAtom> next = std::move(mNext);
  if (next) next->mPrevious = mPrevious;
  return next;
}

bool MemoryAtom::CheckIntegrity() const
{
  if (!mBlock) return mLength == 0 && mData == nullptr;
  const unsigned char* payload = mBlock->payload();
  return mLength <= kMemoryBlockSize && mData >= payload && mData + mLength <= payload + kMemoryBlockSize;
}

std::ostream& operator<<(std::ostream& os, const MemoryAtom& atom)
{
  const unsigned char* base = atom.mBlock ? atom.mBlock->payload() : nullptr;
  const auto offset = base ? atom.mData - base : 0;
  return os << "addr: 0x" << std::hex << reinterpret_cast<std::uintptr_t>(atom.mData) << " (base: 0x"
            << reinterpret_cast<std::uintptr_t>(base) << std::dec << " + offset: " << offset << ")"
            << ", len: " << atom.mLength;
}

}  // namespace hx::mem
