#include "bitmap_compression/ReferenceTile.h"

#include "bitmap_compression/TileHash.h"
#include "bitmap_compression/PixelMask.h"
#include "graphic/Rect.h"

#include <algorithm>
#include <cstring>

namespace service::bmp_processing {

ReferenceTile::ReferenceTile() { std::memset(mRows, 0, sizeof mRows); }

void ReferenceTile::CopyIn(const std::uint32_t* pixels, int stride, const TileMask& mask)
{
  const bool full = mask.isFull();
  if (!full && mask.isEmpty()) return;
  for (int y = 0; y < 16; ++y) {
    const std::uint32_t* row = pixels + static_cast<long>(stride) * y;
    std::uint32_t word = mRows[y];
    if (full) {
      word = 0;
      for (int x = 0; x < 16; ++x) word |= SliceOf(row[x], x, y) << (30 - 2 * x);
      mRows[y] = word;
      continue;
    }
    for (int x = 0; x < 16; ++x) {
      if (!full && !mask.testBit(16 * y + x)) continue;
      const int shift = 30 - 2 * x;
      word = (word & ~(3u << shift)) | SliceOf(row[x], x, y) << shift;
    }
    mRows[y] = word;
  }
}

void ReferenceTile::CopyOut(std::uint32_t* destination, int stride, const TileMask& mask,
                            const hx::ColorFilter&) const
{
  const bool full = mask.isFull();
  if (!full && mask.isEmpty()) return;
  for (int y = 0; y < 16; ++y) {
    std::uint32_t* out = destination + static_cast<long>(stride) * y;
    for (int g = 0; g < 4; ++g) {
      std::uint32_t grey = 0;
      for (int x = 4 * g; x < 4 * g + 4; ++x) grey |= slice(x, y) << (2 * ((x + y) & 3));
      const std::uint32_t colour = grey | grey << 8 | grey << 16;
      for (int x = 4 * g; x < 4 * g + 4; ++x)
        if (full || mask.testBit(16 * y + x)) out[x] = colour;
    }
  }
}

bool ReferenceTile::equals(const MicroTile& other, const TileMask& mask) const
{
  if (!mask.isEmpty()) return true;
  // Another kind has no rows to compare.
  if (other.GetType() != REFERENCE) return false;
  return std::memcmp(mRows, static_cast<const ReferenceTile&>(other).mRows, sizeof mRows) == 0;
}

bool ReferenceTile::equals(const std::uint32_t* pixels, int stride, const hx::Rect& rect) const
{
  const int left = std::clamp(rect.left, 0, 16), right = std::clamp(rect.right, 0, 16);
  const int top = std::clamp(rect.top, 0, 16), bottom = std::clamp(rect.bottom, 0, 16);
  if (left >= right) return true;
  // A row's slices as one word, compared in the rectangle's bits.
  std::uint32_t columns = 0;
  for (int x = left; x < right; ++x) columns |= 3u << (30 - 2 * x);
  for (int y = top; y < bottom; ++y) {
    const std::uint32_t* row = pixels + static_cast<long>(stride) * y;
    std::uint32_t word = 0;
    for (int x = left; x < right; ++x) word |= SliceOf(row[x], x, y) << (30 - 2 * x);
    if ((mRows[y] & columns) != word) return false;
  }
  return true;
}

MicroTile* ReferenceTile::Clone() const
{
  auto* copy = new ReferenceTile;
  std::memcpy(copy->mRows, mRows, sizeof mRows);
  return copy;
}

void ReferenceTile::UpdateHash(hx::Crc16& crc) const { hashWords(crc, mRows, 16); }

}  // namespace service::bmp_processing
