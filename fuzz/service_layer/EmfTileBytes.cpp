// Metafile tiles from a peer's "mAdapter" bytes: decoding must end cleanly
// on any bytes (never past the buffer, never inflating past the cap), a
// refused tile must be empty (no metafile), and an accepted one must come
// back the same from its own encoding.
#include "applicationsharing/EmfTile.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using service::EmfTile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > 1 << 20) return 0;
  EmfTile tile;
  tile.mAdapter = hx::mem::MemoryAtomList(data, static_cast<unsigned>(size));
  if (tile.deserialize(tile.mAdapter) != hx::NoError) {
    if (tile.mEmf || tile.mDrawingFlag || tile.mCarriedByte != 0 || !(tile.mPlacement == hx::RelativeRectRegion()))
      std::abort();
    return 0;
  }
  if (!tile.mEmf || tile.mEmf->length() > EmfTile::kMaxInnerBytes) std::abort();
  hx::mem::MemoryAtomList again;
  tile.serialize(again);
  EmfTile back;
  if (back.deserialize(again) != hx::NoError || again.size() != 0) std::abort();
  if (!(back.mPlacement == tile.mPlacement) || back.mCarriedByte != tile.mCarriedByte ||
      back.mDrawingFlag != tile.mDrawingFlag || back.mEmf->length() != tile.mEmf->length() ||
      (tile.mEmf->length() != 0 && std::memcmp(back.mEmf->bytes(), tile.mEmf->bytes(), tile.mEmf->length()) != 0))
    std::abort();
  return 0;
}
