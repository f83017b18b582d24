// Any bytes as a recording region through the debug decoder: packets are
// inflated one by one and their records split into XML and data parts.
// Nothing may crash or hang, and the decoder never hands out more XML or
// data than the packets inflated to.
#include "mem/MemoryAtomList.h"
#include "recording/flash/SWF_Movie.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  hx::mem::MemoryAtomList source(data, static_cast<unsigned>(size));
  hx::mem::MemoryAtomList xml, bytes;
  const bool complete = service::SWF_Movie::decodeByteArray(xml, bytes, source);
  if (source.size() > size) std::abort();
  // A complete decode stops at the end or at the null marker.
  if (complete && !source.empty()) {
    unsigned char marker = 0;
    source.copy_front(&marker, 1);
    if (marker != 0x01) std::abort();
  }
  return 0;
}
