#include "bitmap_compression/MicroTile.h"

#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/PaletteTile.h"
#include "bitmap_compression/ReferenceTile.h"
#include "bitmap_compression/SingleColorTile.h"
#include "bitmap_compression/TrueColorTile.h"

namespace service::bmp_processing {

void MicroTile::CopyIn(const std::uint32_t*, int, const TileMask&) {}

MicroTile* MicroTile::Create(int kind)
{
  switch (kind) {
  case SINGLE_COLOR:
    return new SingleColorTile;
  case PALETTE_2_COLORS:
    return new PaletteTile<1>;
  case PALETTE_4_COLORS:
    return new PaletteTile<2>;
  case PALETTE_16_COLORS:
    return new PaletteTile<3>;
  case TRUE_COLOR:
  case TRUE_COLOR_EX:
    return new TrueColorTile;
  case DCT_COEFFICIENTS:
    return new DctTile;
  case REFERENCE:
    return new ReferenceTile;
  default:
    return nullptr;
  }
}

// Each class goes back to its own pool; the palette-based kinds first give
// their pixels back to the adaptive palette in their destructors.
void MicroTile::Delete(MicroTile* tile)
{
  if (tile == nullptr) return;
  switch (tile->GetType()) {
  case SINGLE_COLOR:
    delete static_cast<SingleColorTile*>(tile);
    return;
  case PALETTE_2_COLORS:
    delete static_cast<PaletteTile<1>*>(tile);
    return;
  case PALETTE_4_COLORS:
    delete static_cast<PaletteTile<2>*>(tile);
    return;
  case PALETTE_16_COLORS:
    delete static_cast<PaletteTile<3>*>(tile);
    return;
  case TRUE_COLOR:
  case TRUE_COLOR_EX:
    delete static_cast<TrueColorTile*>(tile);
    return;
  case DCT_COEFFICIENTS:
    delete static_cast<DctTile*>(tile);
    return;
  case REFERENCE:
    delete static_cast<ReferenceTile*>(tile);
    return;
  default:
    return;
  }
}

bool HasMMXSupport() { return false; }

int AsmCopyOut(int, std::uint32_t*, int, const std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
               const std::uint64_t*, const std::int16_t*, const std::uint16_t*)
{
  return 0;
}

}  // namespace service::bmp_processing
