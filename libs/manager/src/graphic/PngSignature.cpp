#include "graphic/PngSignature.h"

#include "mem/MemoryAtomList.h"

#include <cstring>

namespace hx {

void PngSignature::serialize(mem::MemoryAtomList& out) const { out.push_back(cSignature, sizeof cSignature); }

void PngSignature::deserialize(mem::MemoryAtomList& in)
{
  std::memset(bytes, 0, sizeof bytes);
  in.pop_front(bytes, sizeof bytes);
}

}  // namespace hx
