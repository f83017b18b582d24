#include "graphic/PLTE.h"

#include <algorithm>
#include <cstring>

namespace hx {

PLTE::PLTE() : PngChunk("PLTE") {}

PLTE::PLTE(const PngChunk& chunk)
{
  copyFrom(chunk);
  takeEntries();
}

void PLTE::takeEntries()
{
  std::memset(entries, 0, sizeof entries);
  count = 0;
  const std::uint32_t length = m_data.size();
  if (length % 3 != 0 || length > sizeof entries) {
    merge(&m_error, hx_WrongFormat);
    return;
  }
  m_data.copy_front(entries, length);
  count = length / 3;
}

void PLTE::serialize(mem::MemoryAtomList& out) const
{
  writeChunk(out, mem::MemoryAtomList(entries, 3 * std::min<std::uint32_t>(count, kMaxEntries)));
}

void PLTE::deserialize(mem::MemoryAtomList& in)
{
  PngChunk::deserialize(in);
  takeEntries();
}

}  // namespace hx
