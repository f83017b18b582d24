// Tile records from peers: the first byte picks the kind (single colour,
// palettes of 2, 4 and 16 colours, true colour), the rest is read as that
// kind's record into a fresh tile with a 255-entry colour table. Reading
// never touches memory outside the tile and the table; an accepted record
// paints and writes back, and the written record reads again to the same
// bytes.
#include "bitmap_compression/ColorStamps.h"
#include "bitmap_compression/PaletteBasedTile.h"
#include "bitmap_compression/PixelMask.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/ColorFilter.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace service::bmp_processing;

namespace {

struct Deleter {
  void operator()(MicroTile* tile) const { MicroTile::Delete(tile); }
};

std::vector<unsigned char> bytesOf(const hx::mem::MemoryAtomList& list)
{
  std::vector<unsigned char> bytes(list.size());
  list.copy(bytes.data());
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 1 || size > 4096) return 0;
  const int kind = data[0] % 5;
  hx::mem::MemoryAtomList in(data + 1, static_cast<unsigned>(size - 1));
  std::vector<unsigned> table(kColorTableSize);
  for (unsigned i = 0; i < table.size(); ++i) table[i] = 0x00010203u * i;
  const std::unique_ptr<MicroTile, Deleter> tile(MicroTile::Create(kind));
  std::vector<std::uint32_t> picture(256, 0x00ffffff), below(256, 0x00123456);
  hx::mem::MemoryAtomList out;

  if (kind == TRUE_COLOR) {
    auto* trueColour = static_cast<TrueColorTile*>(tile.get());
    if (!trueColour->deserialize(in)) return 0;
    trueColour->CopyOut(picture.data(), 16, service::PixelMask<16, 16>::full(), hx::ColorFilter());
    trueColour->serialize(out);
    const std::vector<unsigned char> written = bytesOf(out);
    if (written.size() != 512) std::abort();
    if (!trueColour->deserialize(out)) std::abort();
    hx::mem::MemoryAtomList again;
    trueColour->serialize(again);
    if (bytesOf(again) != written) std::abort();
    return 0;
  }

  auto* palette = static_cast<PaletteBasedTile*>(tile.get());
  if (!palette->deserialize(in, table)) {
    if (palette->usedEntries() != 0 || palette->seeThroughSlot() != -1) std::abort();
    return 0;
  }
  palette->CopyOut(picture.data(), 16, below.data(), 16, service::PixelMask<16, 16>::full(), hx::ColorFilter());
  palette->ExportColorTable(table);
  std::vector<unsigned> remap(256, PaletteBasedTile::kNoRemap);
  remap[data[size - 1]] = data[size - 1] % kColorTableSize;
  if (!palette->ExchangeColorTable(remap, table)) std::abort();
  palette->serialize(out);
  for (int row = 0; row < 16; ++row) palette->SerializeRow(out, row);
  const std::vector<unsigned char> written = bytesOf(out);
  hx::mem::MemoryAtomList record(written.data(), static_cast<unsigned>(written.size()));
  const std::unique_ptr<MicroTile, Deleter> back(MicroTile::Create(kind));
  if (!static_cast<PaletteBasedTile*>(back.get())->deserialize(record, table)) std::abort();
  hx::mem::MemoryAtomList again;
  static_cast<PaletteBasedTile*>(back.get())->serialize(again);
  const std::vector<unsigned char> reread = bytesOf(again);
  if (reread != std::vector<unsigned char>(written.begin(), written.begin() + static_cast<long>(reread.size())))
    std::abort();
  return 0;
}
