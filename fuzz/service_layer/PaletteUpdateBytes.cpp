// Palette updates from peers: reading must end cleanly on any bytes (never
// past the buffer), a refused form must leave the record empty and the
// buffer whole, and an accepted one must write back into the same bytes'
// meaning: read again, it gives the same maps and merge list.
#include "bitmap_compression/PaletteUpdate.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <cstdlib>

using service::bmp_processing::PaletteUpdate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > 1 << 16) return 0;
  hx::mem::MemoryAtomList in(data, static_cast<unsigned>(size));
  PaletteUpdate update;
  if (!update.deserialize(in)) {
    if (!update.empty() || in.size() != size) std::abort();
    return 0;
  }
  if (in.size() > size) std::abort();
  // Every slot of a byte form is one byte; maps of fewer than 256 entries
  // write back exactly.
  if (update.mFirstMap.size() > 255 || update.mSecondMap.size() > 255 || update.mMerges.size() > 255) std::abort();
  hx::mem::MemoryAtomList again;
  update.serialize(again);
  PaletteUpdate back;
  if (!back.deserialize(again) || again.size() != 0) std::abort();
  if (back.mFirstMap != update.mFirstMap || back.mSecondMap != update.mSecondMap || back.mMerges != update.mMerges)
    std::abort();
  return 0;
}
