#include "bitmap_compression/SingleColorTile.h"

#include "bitmap_compression/CpuFeatures.h"
#include "bitmap_compression/TileHash.h"
#include "bitmap_compression/ColorStamps.h"
#include "bitmap_compression/PixelBlend.h"
#include "bitmap_compression/PixelMask.h"
#include "bitmap_compression/SortedPixelClouds.h"
#include "mem/MemoryAtomList.h"

#include <algorithm>

namespace service::bmp_processing {

#if defined(NORVALE_X86_VECTORS)
namespace {

// 16 rows of 16 pixels of one colour, a row in two stores.
__attribute__((target("avx2"))) void fillTileAvx2(std::uint32_t* destination, int stride, std::uint32_t colour)
{
  const __m256i fill = _mm256_set1_epi32(static_cast<int>(colour));
  for (int y = 0; y < 16; ++y) {
    auto* out = reinterpret_cast<__m256i*>(destination + static_cast<long>(stride) * y);
    _mm256_storeu_si256(out, fill);
    _mm256_storeu_si256(out + 1, fill);
  }
}

}  // namespace
#endif

SingleColorTile::SingleColorTile() = default;

SingleColorTile::~SingleColorTile() { releaseFrom(slots()); }

// The one entry counts whatever the used-entries field holds.
PaletteBasedTile::Slots SingleColorTile::slots() const
{
  return Slots{const_cast<std::uint32_t*>(&mColour), const_cast<std::uint32_t*>(&mEntry), 1, -1, kPixels,
               mOwnPalette.get(), mIndicesPending};
}

void SingleColorTile::makeEmpty()
{
  releaseFrom(slots());
  mOwnPalette = nullptr;
  mIndicesPending = false;
  mColour = 0;
  mEntry = 0;
}

void SingleColorTile::CopyOut(std::uint32_t* destination, int stride, const TileMask& mask,
                              const hx::ColorFilter&) const
{
  const bool full = mask.isFull();
  if (!full && mask.isEmpty()) return;
  for (int y = 0; y < 16; ++y) {
    std::uint32_t* out = destination + static_cast<long>(stride) * y;
    const unsigned bits = full ? 0xffffu : mask.rowBits(y);
    if (bits == 0xffffu) {
      std::fill(out, out + 16, mColour);
      continue;
    }
    for (unsigned b = bits; b != 0; b &= b - 1) out[__builtin_ctz(b)] = mColour;
  }
}

void SingleColorTile::CopyOut(std::uint32_t* destination, int stride, const std::uint32_t*, int,
                              const TileMask& mask, const hx::ColorFilter& filter) const
{
  const bool full = mask.isFull();
  if (!full && mask.isEmpty()) return;
  const PixelBlend blend(filter);
  const std::uint32_t colour = blend.filter(mColour);
  // A colour of alpha 0 covers what it is blended into: the rows are filled.
  const bool covers = (colour >> 24) == 0;
#if defined(NORVALE_X86_VECTORS)
  if (full && covers && cpuHasAvx2()) {
    fillTileAvx2(destination, stride, colour);
    return;
  }
#endif
  for (int y = 0; y < 16; ++y) {
    std::uint32_t* out = destination + static_cast<long>(stride) * y;
    const unsigned bits = full ? 0xffffu : mask.rowBits(y);
    if (covers && bits == 0xffffu) {
      std::fill(out, out + 16, colour);
      continue;
    }
    for (unsigned b = bits; b != 0; b &= b - 1) PixelBlend::blend(out[__builtin_ctz(b)], colour);
  }
}

bool SingleColorTile::equals(const MicroTile& other, const TileMask&) const
{
  return other.GetType() == SINGLE_COLOR && static_cast<const SingleColorTile&>(other).mColour == mColour;
}

MicroTile* SingleColorTile::Clone() const
{
  auto* copy = new SingleColorTile;
  copy->mAdaptivePalette = mAdaptivePalette;
  copy->mSeeThroughSlot = mSeeThroughSlot;
  copy->mUsedEntries = mUsedEntries;
  copy->mIndicesPending = mIndicesPending;
  copy->mColour = mColour;
  copy->mEntry = mEntry;
  return copy;
}

void SingleColorTile::UpdateHash(hx::Crc16& crc) const
{
  hashWords(crc, &mColour, 1);
}

void SingleColorTile::serialize(hx::mem::MemoryAtomList& out) const
{
  const auto byte = static_cast<unsigned char>(IndexOf(mEntry));
  out.push_back(&byte, 1);
}

bool SingleColorTile::deserialize(hx::mem::MemoryAtomList& in, const ColorTable& colours)
{
  makeEmpty();
  unsigned char byte = 0;
  if (in.size() < 1) return false;
  in.pop_front(&byte, 1);
  if (byte >= kColorTableSize) return false;
  mEntry = MakeEntry(byte, 0);
  UpdateColorTable(colours);
  return true;
}

void SingleColorTile::SerializeRow(hx::mem::MemoryAtomList& out, int row) const
{
  if (row < 0 || row > 15) return;
  unsigned char bytes[16];
  std::fill(std::begin(bytes), std::end(bytes), static_cast<unsigned char>(IndexOf(mEntry)));
  out.push_back(bytes, sizeof bytes);
}

bool SingleColorTile::CopyIn(TrueColorTile*, const PixelDescription*,
                             const hx::smart_ptr::SmartPtr<SortedPixelClouds>& adaptivePalette,
                             SortedPixelClouds& tileSet, std::uint32_t)
{
  if (adaptivePalette.get() == nullptr) return false;
  PixelCloud* chosen = nullptr;
  for (auto& entry : tileSet.map()) {
    if (entry.second->mRating == PixelCloud::PALETTE_LAYER) {
      chosen = entry.second;
      break;
    }
  }
  if (chosen == nullptr) return false;
  makeEmpty();
  mOwnPalette = adaptivePalette;
  mEntry = MakeEntry(static_cast<std::uint32_t>(adaptivePalette->InsertPixelSet(*chosen)), 0);
  chosen->mTileLocalPosition = 0;
  mIndicesPending = true;
  return true;
}

bool SingleColorTile::ExchangeColorTable(const ColorTable& indexMap, const ColorTable& colours)
{
  if (!exchange(slots(), indexMap)) return false;
  UpdateColorTable(colours);
  return true;
}

void SingleColorTile::UpdateColorTable(const ColorTable& colours) { update(slots(), colours); }

std::uint16_t SingleColorTile::ExportColorTable(ColorTable& colours) const { return exportTo(slots(), colours); }

void SingleColorTile::FinishPaletteIndizes()
{
  finish(slots());
  if (mOwnPalette.get() != nullptr) mIndicesPending = false;
}

int SingleColorTile::SummarizePixels(PixelColorCount* counts) const { return summarize(slots(), counts); }

void SingleColorTile::Fill(std::uint32_t) {}

void SingleColorTile::SetPixel(int, int, int) {}

}  // namespace service::bmp_processing
