#include "bitmap_compression/LayeredBitmapEx.h"

#include "Crc16.h"
#include "bitmap_compression/ColorStamps.h"
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/JpegCoder.h"
#include "bitmap_compression/PaletteBasedTile.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "bitmap_compression/PixelDescription.h"
#include "bitmap_compression/PixelMask.h"
#include "bitmap_compression/PrefetchLines.h"
#include "bitmap_compression/ProcessTileFrequency.h"
#include "bitmap_compression/ReferenceTile.h"
#include "bitmap_compression/SortedPixelClouds.h"
#include "bitmap_compression/TrueColorTile.h"
#include "debug/ControlFlow.h"
#include "graphic/BitArray.h"
#include "graphic/Bitmap.h"
#include "graphic/ColorFilter.h"
#include "graphic/RGBQUAD.h"
#include "graphic/Rectlist.h"
#include "graphic/Region.h"
#include "graphic/StatBitArray.h"
#include "log/FullLog.h"

#include <algorithm>
#include <bit>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace service::bmp_processing {

namespace {

// The control-flow slot Paint leaves its trace in, and the text of what it
// was asked to draw (for a post-mortem look at a crash while painting).
constexpr std::size_t cTracePaint = 8;
// One per thread: bitmaps on several threads paint at the same time.
thread_local char gPaintTraceComment[512];
// What the comment above was last written from: a flush paints the same
// bitmaps with the same placement again and again, and the text then stays.
struct PaintTraceInput {
  hx::Rect bounds;
  hx::Point offset, size, origin;
  hx::Rect box;
  bool operator==(const PaintTraceInput& other) const
  {
    return bounds == other.bounds && offset == other.offset && size == other.size && origin == other.origin &&
           box == other.box;
  }
};
thread_local PaintTraceInput gPaintTraceInput;
thread_local bool gPaintTraceWritten = false;

constexpr unsigned kAdaptivePaletteClouds = 253;

hx::Rect tileRectOf(int x, int y) { return hx::Rect(16 * x, 16 * y, 16 * x + 16, 16 * y + 16); }

// The tiles a pixel rectangle touches.
hx::Rect tilesOf(const hx::Rect& pixels)
{
  const hx::Rect snapped = pixels.Snap(hx::Point(16, 16));
  return hx::Rect(snapped.left / 16, snapped.top / 16, snapped.right / 16, snapped.bottom / 16);
}

// The pixel mask of the part of the tile at pixel corner `corner` that the
// region covers.
TileMask maskOf(const hx::Region& region, const hx::Rect& tile)
{
  hx::Region part(tile);
  part.AssignIntersect(region);
  part.OffsetRgn(hx::Point(-tile.left, -tile.top));
  TileMask mask;
  mask.AddMask(part);
  return mask;
}

// RectInRegion's answer for a region of the one box `box`: 0 outside, 1
// wholly inside, 2 partly inside.
int rectInBox(const hx::Rect& box, const hx::Rect& r)
{
  if (r.right <= box.left || r.left >= box.right || r.bottom <= box.top || r.top >= box.bottom) return 0;
  return r.left >= box.left && r.right <= box.right && r.top >= box.top && r.bottom <= box.bottom ? 1 : 2;
}

}  // namespace

const LAYER LayeredBitmapEx::ColorGroupToLayer[9] = {PALETTE_LAYER,  PALETTE_LAYER, PALETTE_LAYER,
                                                     PALETTE_LAYER,  TRUECOLOR_LAYER, TRUECOLOR_LAYER,
                                                     DCT_LAYER,      REFERENCE_LAYER, LAYER_COUNT};

bool acceptablePeerArea(const hx::Rect& box, const char* what)
{
  if (box.isEmpty()) return true;
  if (box.left >= 0 && box.top >= 0 && box.right <= LayeredBitmapEx::kMaxGridSide &&
      box.bottom <= LayeredBitmapEx::kMaxGridSide)
    return true;
  HX_LOG(hx::LogError) << what << ": refused an area beyond " << LayeredBitmapEx::kMaxGridSide
                       << " tiles a side:" << box.toString();
  return false;
}

LayeredBitmapEx::LayeredBitmapEx(const hx::Point& size)
    : mBackgroundTile(std::make_unique<TrueColorTile>()),
      mBackgroundColour(hx::RGBQUAD::WHITE_C),
      mZeroDctTile(std::make_unique<DctTile>()),
      mPalette(kColorTableSize, 0u)
{
  std::fill(mBackgroundTile->pixels(), mBackgroundTile->pixels() + 256, mBackgroundColour);
  JpegCoder::Init();
  Resize(size);
}

LayeredBitmapEx::~LayeredBitmapEx() { Resize(hx::Point(0, 0)); }

// ---- size and slots

template <class F>
void LayeredBitmapEx::forEachHeld(LAYER layer, F f) const
{
  const Slots slots = mLayers[layer];
  const std::size_t n = static_cast<std::size_t>(std::max(mSize.x, 0)) * static_cast<std::size_t>(std::max(mSize.y, 0));
  const std::vector<std::uint64_t>& runs = mRuns[layer];
  for (std::size_t w = 0; w < runs.size(); ++w) {
    for (std::uint64_t bits = runs[w]; bits != 0; bits &= bits - 1) {
      const std::size_t first = (w * 64 + static_cast<std::size_t>(std::countr_zero(bits))) * 64;
      const std::size_t end = std::min(first + 64, n);
      for (std::size_t i = nextHeld(slots, first, end); i < end; i = nextHeld(slots, i + 1, end)) f(i);
    }
  }
}

void LayeredBitmapEx::deleteLayer(LAYER layer)
{
  Slots slots = mLayers[layer];
  if (slots == nullptr) return;
  forEachHeld(layer, [slots](std::size_t i) { MicroTile::Delete(slots[i]); });
  std::free(slots);
  mLayers[layer] = nullptr;
  mRuns[layer].clear();
}

std::size_t LayeredBitmapEx::nextHeld(MicroTile* const* slots, std::size_t i, std::size_t n)
{
  for (; i + 8 <= n; i += 8) {
    std::uintptr_t eight[8];
    std::memcpy(eight, slots + i, sizeof eight);
    std::uintptr_t any = 0;
    for (const std::uintptr_t slot : eight) any |= slot;
    if (any != 0) break;
  }
  while (i < n && slots[i] == nullptr) ++i;
  return i;
}

void LayeredBitmapEx::Resize(const hx::Point& size)
{
  if (size == mSize) return;
  const hx::Point wanted(std::max(size.x, 0), std::max(size.y, 0));
  if (static_cast<long long>(wanted.x) * wanted.y == 0) {
    for (int l = 0; l < LAYER_COUNT; ++l) deleteLayer(static_cast<LAYER>(l));
  } else {
    for (int l = 0; l < LAYER_COUNT; ++l)
      if (mLayers[l] != nullptr) Allocate(static_cast<LAYER>(l), wanted);
  }
  mSize = wanted;
}

void LayeredBitmapEx::Allocate(LAYER layer, const hx::Point& size)
{
  if (layer < 0 || layer >= LAYER_COUNT) return;
  const int width = std::max(size.x, 0), height = std::max(size.y, 0);
  // calloc: a large grid's zeroed slots come straight from fresh pages, which
  // only fill in as they are used (a far region's grid is mostly empty).
  // Never null for a layer that exists, even of no size.
  const std::size_t n = std::max<std::size_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 1);
  auto* fresh = static_cast<MicroTile**>(std::calloc(n, sizeof(MicroTile*)));
  if (fresh == nullptr) throw std::bad_alloc();
  std::vector<std::uint64_t> runs((n + 64 * 64 - 1) / (64 * 64), 0);
  Slots old = mLayers[layer];
  if (old != nullptr) {
    // The tiles inside both sizes move to their new slots; those outside
    // the new size are deleted. The old slots go away with their array.
    const auto oldWidth = static_cast<std::size_t>(std::max(mSize.x, 0));
    forEachHeld(layer, [&](std::size_t i) {
      const std::size_t x = i % oldWidth, y = i / oldWidth;
      if (x < static_cast<std::size_t>(width) && y < static_cast<std::size_t>(height)) {
        const std::size_t j = x + y * static_cast<std::size_t>(width);
        fresh[j] = old[i];
        runs[j / (64 * 64)] |= std::uint64_t{1} << (j / 64 % 64);
      } else {
        MicroTile::Delete(old[i]);
      }
    });
    std::free(old);
  }
  mLayers[layer] = fresh;
  mRuns[layer] = std::move(runs);
}

void LayeredBitmapEx::ensureLayer(LAYER layer)
{
  if (mLayers[layer] == nullptr) Allocate(layer, mSize);
}

void LayeredBitmapEx::Delete(LAYER layer)
{
  if (layer >= 0 && layer < LAYER_COUNT) deleteLayer(layer);
}

void LayeredBitmapEx::ClearContent(LAYER layer)
{
  if (layer < 0 || layer >= LAYER_COUNT || mLayers[layer] == nullptr) return;
  const Slots slots = mLayers[layer];
  forEachHeld(layer, [slots](std::size_t i) {
    MicroTile::Delete(slots[i]);
    slots[i] = nullptr;
  });
  std::fill(mRuns[layer].begin(), mRuns[layer].end(), 0);
}

void LayeredBitmapEx::ClearContent()
{
  for (int l = 0; l < LAYER_COUNT; ++l) ClearContent(static_cast<LAYER>(l));
}

void LayeredBitmapEx::PreserveWorkSize(const hx::Rect& rect, LAYER layer)
{
  if (!rect.isEmpty() && (rect.right > mSize.x || rect.bottom > mSize.y || rect.left < 0 || rect.top < 0))
    Resize(hx::Point(std::max(mSize.x, rect.right), std::max(mSize.y, rect.bottom)));
  if (layer >= 0 && layer < LAYER_COUNT) ensureLayer(layer);
}

void LayeredBitmapEx::PreserveWorkSize(const hx::Point& size, LAYER layer)
{
  if (size.x > 0 && size.y > 0 && (size.x > mSize.x || size.y > mSize.y))
    Resize(hx::Point(std::max(mSize.x, size.x), std::max(mSize.y, size.y)));
  if (layer >= 0 && layer < LAYER_COUNT) ensureLayer(layer);
}

void LayeredBitmapEx::SetTile(const hx::Point& position, LAYER layer, MicroTile* tile)
{
  if (layer < 0 || layer >= LAYER_COUNT || !inGrid(position.x, position.y)) {
    MicroTile::Delete(tile);
    return;
  }
  if (mLayers[layer] == nullptr) {
    if (tile == nullptr) return;
    ensureLayer(layer);
  }
  MicroTile*& held = slot(layer, position.x, position.y);
  if (held != tile) MicroTile::Delete(held);
  held = tile;
}

// ---- tile selection

bool LayeredBitmapEx::isSelected(int x, int y, const hx::StatBitArray* mask, const hx::StatBitArray* coarse)
{
  if (mask != nullptr && !(x >= 0 && y >= 0 && x < mask->width() && y < mask->height() && mask->test(x, y)))
    return false;
  if (coarse != nullptr &&
      !(x >= 0 && y >= 0 && x / 3 < coarse->width() && y / 3 < coarse->height() && coarse->test(x / 3, y / 3)))
    return false;
  return true;
}

bool LayeredBitmapEx::isSelected(int x, int y, const hx::BitArray* mask, const hx::StatBitArray* coarse)
{
  if (mask != nullptr && !(x >= 0 && y >= 0 && x < mask->width() && y < mask->height() && mask->test(x, y)))
    return false;
  return isSelected(x, y, static_cast<const hx::StatBitArray*>(nullptr), coarse);
}

bool LayeredBitmapEx::skipToMarked(ProcessTileFrequency& codes, const hx::StatBitArray* mask, int& x, int y, int right,
                                   bool& failed)
{
  const int marked = nextMarked(mask, x, y, right);
  if (marked <= x) return false;
  codes.Skipped(static_cast<std::uint64_t>(marked - x));
  failed = codes.failed();
  x = marked;
  return x >= right || failed;
}

int LayeredBitmapEx::nextMarked(const hx::StatBitArray* mask, int x, int y, int right)
{
  if (mask == nullptr) return x;
  const int end = std::min(right, mask->width());
  if (y < 0 || y >= mask->height()) return std::max(x, right);
  int column = std::max(x, 0);
  while (column < end) {
    const auto index = static_cast<std::uint32_t>(column) / 32;
    const std::uint32_t word = mask->bits().word(index, static_cast<std::uint32_t>(y)) >> (column % 32);
    if (word != 0) return std::min(column + std::countr_zero(word), std::max(x, right));
    column = (column / 32 + 1) * 32;
  }
  return std::max(x, right);
}

bool LayeredBitmapEx::isTileAllowed(const hx::Point& position, hx::StatBitArray* mask, bool reset,
                                    const hx::StatBitArray* coarse, hx::StatBitArray* sent)
{
  if (!isSelected(position.x, position.y, mask, coarse)) return false;
  if (reset && mask != nullptr) mask->Reset(position.x, position.y);
  if (sent != nullptr && position.x < sent->width() && position.y < sent->height())
    sent->Set(static_cast<unsigned>(position.x), static_cast<unsigned>(position.y));
  return true;
}

bool LayeredBitmapEx::isTileAllowed(const hx::Point& position, const hx::BitArray* mask,
                                    const hx::StatBitArray* coarse, hx::StatBitArray* sent)
{
  if (!isSelected(position.x, position.y, mask, coarse)) return false;
  if (sent != nullptr && position.x < sent->width() && position.y < sent->height())
    sent->Set(static_cast<unsigned>(position.x), static_cast<unsigned>(position.y));
  return true;
}

// ---- queries

unsigned long LayeredBitmapEx::GetNumberTiles(const hx::Rect& rect, LAYER from, LAYER to,
                                              const hx::StatBitArray* mask, const hx::StatBitArray* coarse) const
{
  unsigned long count = 0;
  const int top = std::max(rect.top, 0), bottom = std::min(rect.bottom, mSize.y);
  const int left = std::max(rect.left, 0), right = std::min(rect.right, mSize.x);
  for (int l = std::max<int>(from, 0); l < std::min<int>(to, LAYER_COUNT); ++l) {
    if (mLayers[l] == nullptr) continue;
    for (int y = top; y < bottom; ++y)
      for (int x = nextMarked(mask, left, y, right); x < right; x = nextMarked(mask, x + 1, y, right))
        if (tileAt(static_cast<LAYER>(l), x, y) != nullptr && isSelected(x, y, mask, coarse)) ++count;
  }
  return count;
}

unsigned long LayeredBitmapEx::GetNumberTiles(const hx::Region& region, LAYER from, LAYER to) const
{
  hx::Rectlist rects;
  region.GetRegionData(rects, true, true, 0);
  unsigned long count = 0;
  for (const hx::Rect& r : rects)
    count += GetNumberTiles(r, from, to, static_cast<const hx::StatBitArray*>(nullptr), nullptr);
  return count;
}

unsigned long LayeredBitmapEx::GetNumberTiles(const hx::Rect& rect, COLOR_GROUP from, COLOR_GROUP to) const
{
  if (from < 0 || to > COLOR_GROUP_COUNT || from >= to) return 0;
  unsigned long kinds[COLOR_GROUP_COUNT] = {};
  const int top = std::max(rect.top, 0), bottom = std::min(rect.bottom, mSize.y);
  const int left = std::max(rect.left, 0), right = std::min(rect.right, mSize.x);
  // The layers of the kinds from ... to − 1: bounding the layers by the
  // layer of `to` itself would count nothing for kinds that share a layer.
  for (int l = ColorGroupToLayer[from]; l <= ColorGroupToLayer[to - 1]; ++l) {
    if (mLayers[l] == nullptr) continue;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (const MicroTile* t = tileAt(static_cast<LAYER>(l), x, y)) ++kinds[t->GetType()];
  }
  unsigned long count = 0;
  for (int k = from; k < to; ++k) count += kinds[k];
  return count;
}

std::pair<hx::Rect, unsigned long> LayeredBitmapEx::GetRectWithNumberTiles(const hx::Rect& rect, LAYER from,
                                                                           LAYER to, unsigned long n) const
{
  if (rect.isEmpty()) return {rect, 0};
  unsigned long count = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    count += GetNumberTiles(hx::Rect(rect.left, y, rect.right, y + 1), from, to,
                            static_cast<const hx::StatBitArray*>(nullptr), nullptr);
    if (count >= n) return {hx::Rect(rect.left, rect.top, rect.right, y), count};
  }
  return {rect, count};
}

void LayeredBitmapEx::GetDefinedRegion(const hx::Rect& rect, LAYER layer, hx::Region& out) const
{
  if (layer < 0 || layer >= LAYER_COUNT || mLayers[layer] == nullptr) return;
  for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, mSize.y); ++y)
    for (int x = std::max(rect.left, 0); x < std::min(rect.right, mSize.x); ++x)
      if (tileAt(layer, x, y) != nullptr) out.AddRect(hx::Rect(x, y, x + 1, y + 1));
}

bool LayeredBitmapEx::Contains(const hx::BitArray& marked) const
{
  for (hx::BitArray::iterator it(hx::Point(0, 0), marked); !it.atEnd(); ++it) {
    if (!inGrid(it.x(), it.y())) return false;
    bool any = false;
    for (int l = 0; l < LAYER_COUNT && !any; ++l) any = getTile(it.x(), it.y(), static_cast<LAYER>(l)) != nullptr;
    if (!any) return false;
  }
  return true;
}

bool LayeredBitmapEx::equals(const LayeredBitmapEx& other, LAYER from, LAYER to) const
{
  if (!(mSize == other.mSize)) return false;
  if (static_cast<long long>(mSize.x) * mSize.y <= 0) return true;
  const TileMask none;
  for (int l = std::max<int>(from, 0); l < std::min<int>(to, LAYER_COUNT); ++l) {
    for (int y = 0; y < mSize.y; ++y) {
      for (int x = 0; x < mSize.x; ++x) {
        const MicroTile* a = getTile(x, y, static_cast<LAYER>(l));
        const MicroTile* b = other.getTile(x, y, static_cast<LAYER>(l));
        if ((a == nullptr) != (b == nullptr)) return false;
        if (a != nullptr && !a->equals(*b, none)) return false;
      }
    }
  }
  return true;
}

std::uint16_t LayeredBitmapEx::GetHash(LAYER layer, const hx::Region& region) const
{
  hx::Crc16 crc;
  hx::Rectlist rects;
  region.GetRegionData(rects, true, true, 0);
  for (const hx::Rect& r : rects) GetHash(crc, layer, r);
  return crc.value();
}

void LayeredBitmapEx::GetHash(hx::Crc16& crc, LAYER layer, const hx::Rect& rect) const
{
  if (layer < 0 || layer >= LAYER_COUNT || mLayers[layer] == nullptr) return;
  for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, mSize.y); ++y)
    for (int x = std::max(rect.left, 0); x < std::min(rect.right, mSize.x); ++x)
      if (const MicroTile* t = tileAt(layer, x, y)) t->UpdateHash(crc);
}

// ---- copying

void LayeredBitmapEx::prefetchReplaced(int x, int y, int firstLayer, int endLayer) const
{
  if (!inGrid(x, y)) return;
  // Deleting a tile reads its class, and its pool the word in front of it:
  // the tiles a merge replaces were last touched when the previous picture
  // was painted, and each deletion would otherwise wait on their line.
  for (int l = firstLayer; l < endLayer; ++l) {
    if (mLayers[l] == nullptr) continue;
    if (const MicroTile* held = tileAt(static_cast<LAYER>(l), x, y))
      prefetchLines(reinterpret_cast<const unsigned char*>(held) - sizeof(std::uint64_t), sizeof(std::uint64_t) + 1);
  }
}

void LayeredBitmapEx::Update(const hx::Point& offset, LayeredBitmapEx& source, const hx::Rect& rect, LAYER from,
                             LAYER to, const hx::BitArray& changed)
{
  if (from == to) return;
  const hx::Rect moved(rect.left + offset.x, rect.top + offset.y, rect.right + offset.x, rect.bottom + offset.y);
  if (!moved.isEmpty() && (moved.right > mSize.x || moved.bottom > mSize.y || moved.left < 0 || moved.top < 0))
    Resize(hx::Point(std::max(mSize.x, moved.right), std::max(mSize.y, moved.bottom)));
  const int firstLayer = std::max<int>(from, 0), endLayer = std::min<int>(to, LAYER_COUNT);
  for (int y = rect.bottom - 1; y >= rect.top; --y) {
    const auto marked = [&](int x) {
      return x >= 0 && y >= 0 && x < changed.width() && y < changed.height() && changed.test(x, y);
    };
    for (int x = rect.right - 1; x >= rect.left; --x) {
      const int ahead = x - kUpdatePrefetchDistance;
      if (ahead >= rect.left && marked(ahead)) prefetchReplaced(ahead + offset.x, y + offset.y, firstLayer, endLayer);
      if (!marked(x)) continue;
      const int tx = x + offset.x, ty = y + offset.y;
      if (!inGrid(tx, ty)) continue;
      for (int l = firstLayer; l < endLayer; ++l) {
        const auto layer = static_cast<LAYER>(l);
        if (source.mLayers[l] == nullptr) {
          if (mLayers[l] != nullptr) {
            MicroTile::Delete(slot(layer, tx, ty));
            slot(layer, tx, ty) = nullptr;
          }
          continue;
        }
        MicroTile* t = source.getTile(x, y, layer);
        if (mLayers[l] == nullptr && t != nullptr) ensureLayer(layer);
        if (mLayers[l] == nullptr) continue;
        if (source.inGrid(x, y)) source.slot(layer, x, y) = nullptr;
        MicroTile*& target = slot(layer, tx, ty);
        if (target != t) MicroTile::Delete(target);
        target = t;
      }
    }
  }
}

void LayeredBitmapEx::Update(const hx::Point& offset, LayeredBitmapEx& source, const hx::Region& region, LAYER from,
                             LAYER to, const hx::BitArray& changed)
{
  hx::Rectlist rects;
  region.GetRegionData(rects, true, true, 0);
  for (const hx::Rect& r : rects) Update(offset, source, r, from, to, changed);
}

void LayeredBitmapEx::Clone(const LayeredBitmapEx& source, const hx::Rect& rect)
{
  if (!rect.isEmpty() && (rect.width() > mSize.x || rect.height() > mSize.y))
    Resize(hx::Point(std::max(mSize.x, rect.width()), std::max(mSize.y, rect.height())));
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x)
      for (int l = 0; l < LAYER_COUNT; ++l)
        if (const MicroTile* t = source.getTile(x, y, static_cast<LAYER>(l)))
          SetTile(hx::Point(x - rect.left, y - rect.top), static_cast<LAYER>(l), t->Clone());
}

// ---- palette

void LayeredBitmapEx::GetCurrentPalette(PaletteUpdate& update) const
{
  for (unsigned i = 0; i < mPalette.size(); ++i)
    if (mPalette[i] != 0) update.mSecondMap.emplace(i, mPalette[i]);
}

void LayeredBitmapEx::UpdatePalette(const PaletteUpdate& update)
{
  std::vector<unsigned> indexMap(256, PaletteBasedTile::kNoRemap);
  bool refused = false;
  for (const auto& [from, to] : update.mMerges) {
    if (from >= kColorTableSize || to >= kColorTableSize) {
      refused = true;
      continue;
    }
    mPalette[from] = mPalette[to];
    indexMap[from] = to;
  }
  for (const PaletteUpdate::ColorMap* map : {&update.mFirstMap, &update.mSecondMap}) {
    for (const auto& [index, colour] : *map) {
      if (index >= kColorTableSize) {
        refused = true;
        continue;
      }
      mPalette[index] = colour;
    }
  }
  if (refused) {
    HX_LOG(hx::LogError) << "LayeredBitmapEx: palette update names an index past the colour table; ignored";
  }
  if (mLayers[PALETTE_LAYER] == nullptr || (update.mMerges.empty() && update.mSecondMap.empty())) return;
  const std::size_t n = static_cast<std::size_t>(mSize.x) * static_cast<std::size_t>(mSize.y);
  for (std::size_t i = n; i-- > 0;)
    if (MicroTile* t = mLayers[PALETTE_LAYER][i]) static_cast<PaletteBasedTile*>(t)->ExchangeColorTable(indexMap, mPalette);
}

const hx::smart_ptr::SmartPtr<SortedPixelClouds>& LayeredBitmapEx::GetAdaptivePalette()
{
  if (!mAdaptivePalette) mAdaptivePalette = hx::smart_ptr::SmartPtr<SortedPixelClouds>(new SortedPixelClouds(kAdaptivePaletteClouds));
  return mAdaptivePalette;
}

int LayeredBitmapEx::SummarizePixels(PixelColorCount* counts) const
{
  if (mLayers[PALETTE_LAYER] == nullptr) return 0;
  int sum = 0;
  const std::size_t n = static_cast<std::size_t>(mSize.x) * static_cast<std::size_t>(mSize.y);
  for (std::size_t i = n; i-- > 0;)
    if (const MicroTile* t = mLayers[PALETTE_LAYER][i]) sum += static_cast<const PaletteBasedTile*>(t)->SummarizePixels(counts);
  return sum;
}

// ---- change detection

bool LayeredBitmapEx::CheckForDifference(const hx::Point& a, const hx::Point& b, const hx::Region& area,
                                         const hx::Bitmap& image, int border, hx::Region& changed) const
{
  if (area.NumRects() == 0) return false;
  if (mLayers[REFERENCE_LAYER] == nullptr) {
    const hx::Rect box = area.GetRgnBox();
    changed.AddRect(hx::Rect(box.left, box.top - border, box.right, box.bottom + border));
    return true;
  }
  const int dx = a.x - b.x, dy = a.y - b.y;
  bool added = false;
  hx::Rectlist rects;
  area.GetRegionData(rects, true, true, 0);
  for (const hx::Rect& r : rects) {
    const hx::Rect clipped(std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, image.width()),
                           std::min(r.bottom, image.height()));
    if (clipped.isEmpty()) continue;
    const hx::Rect span = tilesOf(hx::Rect(clipped.left + dx, clipped.top + dy, clipped.right + dx, clipped.bottom + dy));
    for (int ty = span.top; ty < span.bottom; ++ty) {
      for (int tx = span.left; tx < span.right; ++tx) {
        // The tile in image coordinates and the part of it the rectangle covers.
        const hx::Rect tile(16 * tx - dx, 16 * ty - dy, 16 * tx - dx + 16, 16 * ty - dy + 16);
        const hx::Rect part(std::max(tile.left, clipped.left), std::max(tile.top, clipped.top),
                            std::min(tile.right, clipped.right), std::min(tile.bottom, clipped.bottom));
        if (part.isEmpty()) continue;
        bool different = true;
        if (inGrid(tx, ty)) {
          if (const auto* ref = static_cast<const ReferenceTile*>(tileAt(REFERENCE_LAYER, tx, ty))) {
            const hx::Rect local(part.left - tile.left, part.top - tile.top, part.right - tile.left,
                                 part.bottom - tile.top);
            const std::uint32_t* corner = image.pixels() + static_cast<std::ptrdiff_t>(tile.top) * image.width() + tile.left;
            different = !ref->equals(corner, image.width(), local);
          }
        }
        if (!different) continue;
        const hx::Rect grown(part.left - border, part.top - border, part.right + border, part.bottom + border);
        changed.AddRect(grown.Snap(hx::Point(16, 16)));
        added = true;
      }
    }
  }
  return added;
}

// ---- painting

void LayeredBitmapEx::PaintLayer(hx::Bitmap& target, LAYER layer) const
{
  if (layer < 0 || layer >= LAYER_COUNT || mLayers[layer] == nullptr || target.isEmpty()) return;
  const hx::Point origin = target.GetOrigin();
  hx::Region region(target.GetClipping());
  if (region.NumRects() == 0) return;
  region.AssignIntersect(hx::Region(hx::Rect(-origin.x, -origin.y, target.width() - origin.x, target.height() - origin.y)));
  if (region.NumRects() == 0) return;
  const hx::Rect box = tilesOf(region.GetRgnBox());
  const hx::ColorFilter identity;
  for (int y = std::max(box.top, 0); y < std::min(box.bottom, mSize.y); ++y) {
    for (int x = std::max(box.left, 0); x < std::min(box.right, mSize.x); ++x) {
      const MicroTile* t = tileAt(layer, x, y);
      if (t == nullptr) continue;
      const hx::Rect tile = tileRectOf(x, y);
      const int inside = region.RectInRegion(tile);
      if (inside == 0) continue;
      std::uint32_t* corner = target.pixels() + static_cast<std::ptrdiff_t>(tile.top + origin.y) * target.width() +
                              (tile.left + origin.x);
      if (inside == 1)
        t->CopyOut(corner, target.width(), TileMask::full(), identity);
      else
        t->CopyOut(corner, target.width(), maskOf(region, tile), identity);
    }
  }
}

void LayeredBitmapEx::prefetchPaintTiles(int x, int y) const
{
  if (!inGrid(x, y)) return;
  // A tile lies wherever its pool put it: the painter would otherwise wait
  // on each tile's first line before it can begin the copy. A true-colour
  // tile's pixels are fetched whole, a palette tile's fields and indices.
  if (const MicroTile* below = mLayers[TRUECOLOR_LAYER] != nullptr ? tileAt(TRUECOLOR_LAYER, x, y) : nullptr)
    prefetchLines(below, sizeof(TrueColorTile));
  if (const MicroTile* over = mLayers[PALETTE_LAYER] != nullptr ? tileAt(PALETTE_LAYER, x, y) : nullptr)
    prefetchLines(over, 256);
}

void LayeredBitmapEx::Paint(hx::Bitmap& target, const hx::Point& offset, const hx::ColorFilter& filter,
                            unsigned background) const
{
  if (target.isEmpty()) return;
  if (background != mBackgroundColour) {
    std::fill(mBackgroundTile->pixels(), mBackgroundTile->pixels() + 256, background);
    mBackgroundColour = background;
  }
  const hx::Point origin = target.GetOrigin();
  const hx::Region& clip = target.GetClipping();
  const hx::Rect raw = clip.GetRgnBox();
  const hx::Rect box(std::max(raw.left, -origin.x), std::max(raw.top, -origin.y),
                     std::min(raw.right, target.width() - origin.x), std::min(raw.bottom, target.height() - origin.y));

  hx::debug::traceControlFlow(cTracePaint, this);
  const PaintTraceInput traced{target.GetBounds(), offset, mSize, origin, box};
  if (!gPaintTraceWritten || !(traced == gPaintTraceInput)) {
    std::snprintf(gPaintTraceComment, sizeof gPaintTraceComment, "%s|%s|%s|%s|%s", target.GetBounds().toString().c_str(),
                  offset.toString().c_str(), mSize.toString().c_str(), origin.toString().c_str(), box.toString().c_str());
    gPaintTraceInput = traced;
    gPaintTraceWritten = true;
  }

  if (clip.NumRects() == 0 || box.isEmpty()) return;
  hx::Region paint(clip);
  paint.OffsetRgn(origin);
  // box lies within the target's bounds seen from the origin, so the moved
  // clip held to it lies within the target; a clip within those bounds
  // already is its own box's part.
  if (!(box == raw))
    paint.AssignIntersect(hx::Region(hx::Rect(box.left + origin.x, box.top + origin.y, box.right + origin.x,
                                              box.bottom + origin.y)));
  if (paint.NumRects() == 0) return;

  const hx::Rect tiles = tilesOf(hx::Rect(box.left + offset.x, box.top + offset.y, box.right + offset.x,
                                          box.bottom + offset.y));
  // Device position of the layered bitmap's pixel (0, 0).
  const int shiftX = origin.x - offset.x, shiftY = origin.y - offset.y;
  // A paint region of one box (a window's whole picture) is tested without
  // the region's band search.
  const bool oneBox = paint.NumRects() == 1;
  const hx::Rect paintBox = paint.GetRgnBox();
  bool reported = false;
  // The device box the painted pixels lie in: the target lines asked for
  // ahead of a tile stay within it.
  const int deviceLeft = paintBox.left, deviceRight = paintBox.right;
  const int deviceTop = paintBox.top, deviceBottom = paintBox.bottom;
  for (int y = tiles.top; y < tiles.bottom; ++y) {
    const int rowTop = std::max(16 * y + shiftY, deviceTop), rowBottom = std::min(16 * y + shiftY + 16, deviceBottom);
    for (int x = tiles.left; x < tiles.right; ++x) {
      prefetchPaintTiles(x + kPaintPrefetchDistance, y);
      // A tile's sixteen rows lie a target row apart, sixteen streams of
      // one line each that no hardware prefetcher follows: without asking
      // for them ahead the copy waits on each line it writes.
      const int aheadLeft = std::max(16 * (x + kPaintPrefetchDistance) + shiftX, deviceLeft);
      const int aheadRight = std::min(16 * (x + kPaintPrefetchDistance) + shiftX + 16, deviceRight);
      if (aheadLeft < aheadRight)
        for (int row = rowTop; row < rowBottom; ++row)
          prefetchLines<1>(target.pixels() + static_cast<std::ptrdiff_t>(row) * target.width() + aheadLeft,
                           sizeof(std::uint32_t) * static_cast<std::size_t>(aheadRight - aheadLeft));
      if (x < 0 || y < 0) {
        if (!reported) {
          std::ostringstream text;
          text << "potential crash ... environment: " << target.GetBounds().toString() << "\n"
               << offset.toString() << "\n"
               << mSize.toString() << "\n"
               << origin.toString() << "\n"
               << box.toString();
          HX_LOG(hx::LogError) << text.str();
          reported = true;
        }
        continue;
      }
      const TrueColorTile* below = static_cast<const TrueColorTile*>(getTile(x, y, TRUECOLOR_LAYER));
      if (below == nullptr) below = mBackgroundTile.get();
      const auto* over = static_cast<const PaletteBasedTile*>(getTile(x, y, PALETTE_LAYER));
      const hx::Rect device(16 * x + shiftX, 16 * y + shiftY, 16 * x + shiftX + 16, 16 * y + shiftY + 16);
      const int inside = oneBox ? rectInBox(paintBox, device) : paint.RectInRegion(device);
      if (inside == 0) continue;
      const TileMask partial = inside == 1 ? TileMask() : maskOf(paint, device);
      const TileMask& mask = inside == 1 ? TileMask::full() : partial;
      std::uint32_t* corner = target.pixels() + static_cast<std::ptrdiff_t>(device.top) * target.width() + device.left;
      if (over != nullptr)
        over->CopyOut(corner, target.width(), below->pixels(), 16, mask, filter);
      else
        below->CopyOut(corner, target.width(), mask, filter);
    }
  }
}

}  // namespace service::bmp_processing
