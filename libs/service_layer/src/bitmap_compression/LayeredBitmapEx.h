#pragma once
// service::bmp_processing::LayeredBitmapEx: a picture kept as a grid of
// 16×16 tiles in four layers: palette-based tiles (kinds 0 to 3), true
// colour (4), DCT coefficients (6) and reference fingerprints (7). Each
// layer is absent or an array of width × height owned tile pointers in row
// order. Coordinates are in tiles unless an operation says pixels.
//
// Its codings: the program's binary tile format (what peers send; the
// section readers take the peer's bytes), the web format (PNG and JPEG
// images for the recorder) and the JPEG coding of the DCT layer through the
// one process-wide coder (JpegCoder.h).
//
// Bad input. Every reader takes its fields with bounds-checked reads; a
// section that is cut short, names an unknown tile kind, counts more tiles
// than its rectangle has positions or holds a strip libjpeg cannot decode is
// abandoned with one log line: the tiles it had stored stay (and are marked
// in the change map), nothing outside the region is touched. A region or
// rectangle whose bounding box leaves 0..kMaxGridSide tiles on either axis is
// refused by the readers and transcoders with one log line and nothing
// changed. Positions given to SetTile, Update, the counting operations and
// GetDefinedRegion must lie in the grid (outside positions are ignored).
//
// Thread rule: bound to the constructing thread (hx::SingleThreadPolicy), no
// lock of its own; the JPEG operations hold the shared coder's lock.
#include "bitmap_compression/MicroTile.h"
#include "delegate/SmartPtr.h"
#include "graphic/Point.h"
#include "graphic/Rect.h"
#include "policies/SingleThreadPolicy.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace hx {
class BitArray;
class Bitmap;
class ColorFilter;
class Crc16;
class Region;
class StatBitArray;
namespace mem {
class MemoryAtomList;
}
}  // namespace hx

namespace service::bmp_processing {

class DctTile;
class PaletteUpdate;
class ProcessTileFrequency;
class SortedPixelClouds;
class TrueColorTile;
struct PixelColorCount;

enum LAYER : int {
  PALETTE_LAYER = 0,
  TRUECOLOR_LAYER = 1,
  DCT_LAYER = 2,
  REFERENCE_LAYER = 3,
  LAYER_COUNT = 4,
};

class LayeredBitmapEx : public hx::SingleThreadPolicy {
public:
  class JpegCoder;
  // The one JPEG coder of the process (JpegCoder.h).
  static JpegCoder gSharedCoder;

  // Tile kinds 0 to 8 to their layers.
  static const LAYER ColorGroupToLayer[9];
  // The largest grid side a peer's region may ask for: 2048 tiles, 32768
  // pixels.
  static constexpr int kMaxGridSide = 2048;
  // The most tiles of one JPEG strip (the scanline buffer's width).
  static constexpr int kStripTiles = 512;

  explicit LayeredBitmapEx(const hx::Point& size = hx::Point());
  virtual ~LayeredBitmapEx();
  LayeredBitmapEx(const LayeredBitmapEx&) = delete;
  LayeredBitmapEx& operator=(const LayeredBitmapEx&) = delete;

  // ---- size and slots
  const hx::Point& size() const { return mSize; }
  bool hasLayer(LAYER layer) const { return layer >= 0 && layer < LAYER_COUNT && mLayers[layer] != nullptr; }
  // The same size: nothing. An empty size deletes every tile and leaves all
  // layers absent; otherwise present layers keep the tiles that still fit.
  void Resize(const hx::Point& size);
  // The layer gets a fresh array of that size, keeping the old tiles that
  // fit (the grid size itself is the caller's).
  void Allocate(LAYER layer, const hx::Point& size);
  void Delete(LAYER layer);
  void ClearContent(LAYER layer);
  void ClearContent();
  // Grows the grid to cover the rectangle (or size) and makes the layer
  // present unless it is LAYER_COUNT.
  void PreserveWorkSize(const hx::Rect& rect, LAYER layer);
  void PreserveWorkSize(const hx::Point& size, LAYER layer);
  // Stores the tile (owned from now on), deleting the one held before; null
  // removes. A position outside the grid deletes the given tile and stores
  // nothing.
  void SetTile(const hx::Point& position, LAYER layer, MicroTile* tile);
  // Inline: the classifier asks it for every square of a frame.
  MicroTile* getTile(int x, int y, LAYER layer) const
  {
    if (layer < 0 || layer >= LAYER_COUNT || mLayers[layer] == nullptr || !inGrid(x, y)) return nullptr;
    return tileAt(layer, x, y);
  }

  // ---- tile selection: a mask bit (x, y) and a coarse bit (x / 3, y / 3)
  static bool isSelected(int x, int y, const hx::StatBitArray* mask, const hx::StatBitArray* coarse);
  static bool isSelected(int x, int y, const hx::BitArray* mask, const hx::StatBitArray* coarse);
  static bool isTileAllowed(const hx::Point& position, hx::StatBitArray* mask, bool reset,
                            const hx::StatBitArray* coarse, hx::StatBitArray* sent);
  static bool isTileAllowed(const hx::Point& position, const hx::BitArray* mask, const hx::StatBitArray* coarse,
                            hx::StatBitArray* sent);

  // ---- queries
  unsigned long GetNumberTiles(const hx::Rect& rect, LAYER from, LAYER to, const hx::StatBitArray* mask,
                               const hx::StatBitArray* coarse) const;
  unsigned long GetNumberTiles(const hx::Region& region, LAYER from, LAYER to) const;
  unsigned long GetNumberTiles(const hx::Rect& rect, COLOR_GROUP from, COLOR_GROUP to) const;
  // The rows from the top until the running count reaches n: the rectangle
  // ends above the row that reached it, the count includes that row.
  std::pair<hx::Rect, unsigned long> GetRectWithNumberTiles(const hx::Rect& rect, LAYER from, LAYER to,
                                                            unsigned long n) const;
  void GetDefinedRegion(const hx::Rect& rect, LAYER layer, hx::Region& out) const;
  bool Contains(const hx::BitArray& marked) const;
  bool equals(const LayeredBitmapEx& other, LAYER from, LAYER to) const;
  std::uint16_t GetHash(LAYER layer, const hx::Region& region) const;
  void GetHash(hx::Crc16& crc, LAYER layer, const hx::Rect& rect) const;

  // ---- copying
  // Moves the marked tiles of the source's rectangle to rect + offset.
  void Update(const hx::Point& offset, LayeredBitmapEx& source, const hx::Rect& rect, LAYER from, LAYER to,
              const hx::BitArray& changed);
  void Update(const hx::Point& offset, LayeredBitmapEx& source, const hx::Region& region, LAYER from, LAYER to,
              const hx::BitArray& changed);
  void Clone(const LayeredBitmapEx& source, const hx::Rect& rect);

  // ---- palette
  const std::vector<unsigned>& palette() const { return mPalette; }
  void GetCurrentPalette(PaletteUpdate& update) const;
  // Entries and merge pairs naming an index of 255 or above are ignored
  // (logged once per update).
  void UpdatePalette(const PaletteUpdate& update);
  const hx::smart_ptr::SmartPtr<SortedPixelClouds>& GetAdaptivePalette();
  int SummarizePixels(PixelColorCount* counts) const;

  // ---- change detection and painting (pixels)
  bool CheckForDifference(const hx::Point& a, const hx::Point& b, const hx::Region& area, const hx::Bitmap& image,
                          int border, hx::Region& changed) const;
  void PaintLayer(hx::Bitmap& target, LAYER layer) const;
  void Paint(hx::Bitmap& target, const hx::Point& offset, const hx::ColorFilter& filter, unsigned background) const;

  // ---- binary tile format (LayeredBitmapNrv8.cpp)
  void serialize_nrv8_format(hx::mem::MemoryAtomList& map, hx::mem::MemoryAtomList& payload, LAYER layer,
                             const hx::Region& region, hx::StatBitArray* mask, bool reset,
                             const hx::StatBitArray* coarse, hx::StatBitArray* sent) const;
  void deserialize_nrv8_format(LAYER layer, const hx::Region& region, bool delta, hx::mem::MemoryAtomList& map,
                               hx::mem::MemoryAtomList& payload, hx::BitArray& changed);
  unsigned SerializePaletteLayer(hx::mem::MemoryAtomList& map, hx::mem::MemoryAtomList& payload,
                                 const hx::Region& region, hx::StatBitArray* mask, bool reset,
                                 const hx::StatBitArray* coarse, hx::StatBitArray* sent) const;
  unsigned SerializeTrueColorLayer(hx::mem::MemoryAtomList& map, hx::mem::MemoryAtomList& payload,
                                   const hx::Region& region, hx::StatBitArray* mask, bool reset,
                                   const hx::StatBitArray* coarse, hx::StatBitArray* sent) const;
  // 0xFFFFFFFF without a DCT layer.
  unsigned serializeDctLayer(hx::mem::MemoryAtomList& map, hx::mem::MemoryAtomList& payload,
                             const hx::Region& region, hx::StatBitArray* mask, bool reset,
                             const hx::StatBitArray* coarse, hx::StatBitArray* sent) const;
  unsigned SerializeIncrementalDctLayer(hx::mem::MemoryAtomList& map, hx::mem::MemoryAtomList& payload,
                                        const LayeredBitmapEx& reference, const hx::Region& region, int* differing,
                                        int* equal, hx::StatBitArray* mask, bool reset,
                                        const hx::StatBitArray* coarse, hx::StatBitArray* sent) const;
  void DeserializePaletteLayer(const hx::Region& region, hx::mem::MemoryAtomList& map,
                               hx::mem::MemoryAtomList& payload, hx::BitArray& changed);
  void DeserializeTrueColorLayer(const hx::Region& region, hx::mem::MemoryAtomList& map,
                                 hx::mem::MemoryAtomList& payload, hx::BitArray& changed);
  void deserializeDctLayer(const hx::Region& region, bool delta, hx::mem::MemoryAtomList& map,
                           hx::mem::MemoryAtomList& payload, hx::BitArray& changed);

  // ---- web format (LayeredBitmapWeb.cpp)
  void serialize_web_format(hx::mem::MemoryAtomList& head, hx::mem::MemoryAtomList& body, LAYER layer,
                            const hx::Rect& rect, const hx::BitArray* mask) const;
  unsigned serializePaletteLayerAsPng(hx::mem::MemoryAtomList& head, hx::mem::MemoryAtomList& body,
                                      const hx::Rect& rect, const hx::BitArray* mask, const hx::StatBitArray* coarse,
                                      hx::StatBitArray* sent) const;
  unsigned serializeTrueColorLayerAsPng(hx::mem::MemoryAtomList& head, hx::mem::MemoryAtomList& body,
                                        const hx::Rect& rect, const hx::BitArray* mask,
                                        const hx::StatBitArray* coarse, hx::StatBitArray* sent) const;
  // Reads an RGB PNG of exactly 16 × the rectangle into the true-colour
  // layer; any other image is refused (logged, nothing read).
  void deserializeTrueColorLayerFromPng(const hx::Rect& rect, hx::mem::MemoryAtomList& source,
                                        hx::BitArray& changed);
  // Only the DCT layer, through the binary DCT reader.
  void deserialize_web_format(LAYER layer, const hx::Region& region, bool delta, hx::mem::MemoryAtomList& map,
                              hx::mem::MemoryAtomList& payload, hx::BitArray& changed);

  // ---- JPEG coding of the DCT layer (LayeredBitmapJpeg.cpp)
  // 1 after transcoding, 0 without the source layer (or a refused rectangle).
  int TranscodeJpeg2TrueColor(const hx::Rect& rect);
  int TranscodeTrueColor2Jpeg(const hx::Rect& rect);
  // Only the true-colour tiles the mask marks (all with a null mask). A
  // tile's coefficients depend on its own pixels alone (one MCU), so the
  // marked tiles get the coefficients the whole rectangle would give them.
  int TranscodeTrueColor2Jpeg(const hx::Rect& rect, const hx::BitArray* mask);
  // One JPEG image of the rectangle (zero tiles where nothing is selected);
  // the number of DCT tiles in it, 0 and nothing written without the layer.
  unsigned serializeDctLayer(bool withTables, hx::mem::MemoryAtomList& target, const hx::Rect& rect,
                             const hx::BitArray* mask) const;
  // Block j of the image's first block row into the j-th position of the
  // rectangle. An image that does not decode or has too few blocks changes
  // nothing (logged). Returns true.
  bool deserializeDctLayer(const hx::Rect& rect, bool delta, hx::mem::MemoryAtomList& source);

private:
  using Slots = MicroTile**;

  // The first column from x on, below right, that the mask selects in row y
  // (right when none; x itself without a mask): the writers skip the
  // unmarked stretch between a following frame's few tiles in one step.
  static int nextMarked(const hx::StatBitArray* mask, int x, int y, int right);
  // Moves x over the unmarked stretch before the next marked column, each
  // counted as skipped by `codes`; true when the row is done or the count
  // failed (then `failed` is set).
  static bool skipToMarked(ProcessTileFrequency& codes, const hx::StatBitArray* mask, int& x, int y, int right,
                           bool& failed);
  // A slot to write (or read, then write). Its run of 64 slots is marked as
  // one that may hold tiles (mRuns): only marked runs can, so the walks over
  // a whole layer (resizing, deleting, clearing) look at those alone. A grid
  // sized to a region near its far edge is otherwise empty.
  MicroTile*& slot(LAYER layer, int x, int y)
  {
    const auto i = static_cast<std::size_t>(x + y * mSize.x);
    mRuns[layer][i / (64 * 64)] |= std::uint64_t{1} << (i / 64 % 64);
    return mLayers[layer][i];
  }
  // The tile of a slot, only to read it (the slot is not marked).
  MicroTile* tileAt(LAYER layer, int x, int y) const { return mLayers[layer][x + y * mSize.x]; }
  // The first of slots[i] .. slots[n - 1] that holds a tile (n when none),
  // passing empty slots eight at a time.
  static std::size_t nextHeld(MicroTile* const* slots, std::size_t i, std::size_t n);
  // Calls f(index) for every slot of the layer that holds a tile, in order.
  template <class F>
  void forEachHeld(LAYER layer, F f) const;
  bool inGrid(int x, int y) const { return x >= 0 && y >= 0 && x < mSize.x && y < mSize.y; }
  // Paint asks for the tiles this many positions ahead of the one it draws.
  static constexpr int kPaintPrefetchDistance = 4;
  // How many positions ahead of its visit Update asks for the tiles it will
  // replace (prefetchReplaced).
  static constexpr int kUpdatePrefetchDistance = 4;
  // Starts fetching the memory of the tiles at (x, y) that Paint will read
  // (nothing outside the grid).
  void prefetchPaintTiles(int x, int y) const;
  // The tiles of layers [firstLayer, endLayer) at (x, y), about to be
  // replaced; nothing outside the grid.
  void prefetchReplaced(int x, int y, int firstLayer, int endLayer) const;
  void ensureLayer(LAYER layer);
  void deleteLayer(LAYER layer);
  unsigned writeDctSection(hx::mem::MemoryAtomList& map, hx::mem::MemoryAtomList& payload,
                           const LayeredBitmapEx* reference, const hx::Region& region, int* differing, int* equal,
                           hx::StatBitArray* mask, bool reset, const hx::StatBitArray* coarse,
                           hx::StatBitArray* sent) const;
  // One position a section writer scans: the tile when it is written (its
  // position recorded), null when skipped; a run the code cannot hold sets
  // failed.
  const MicroTile* scanPosition(ProcessTileFrequency& codes, int x, int y, LAYER layer, const hx::StatBitArray* mask,
                                const hx::StatBitArray* coarse, std::vector<hx::Point>& written, bool& failed) const;
  void readTileSection(LAYER layer, const hx::Region& region, hx::mem::MemoryAtomList& map,
                       hx::mem::MemoryAtomList& payload, hx::BitArray& changed);
  unsigned writeTileSection(LAYER layer, hx::mem::MemoryAtomList& map, hx::mem::MemoryAtomList& payload,
                            const hx::Region& region, hx::StatBitArray* mask, bool reset,
                            const hx::StatBitArray* coarse, hx::StatBitArray* sent) const;
  unsigned writePng(bool palette, hx::mem::MemoryAtomList& head, hx::mem::MemoryAtomList& body,
                    const hx::Rect& rect, const hx::BitArray* mask, const hx::StatBitArray* coarse,
                    hx::StatBitArray* sent) const;

  Slots mLayers[LAYER_COUNT] = {nullptr, nullptr, nullptr, nullptr};
  // Per layer one bit per run of 64 slots (index / 64) that slot() handed
  // out since the layer was allocated; the slots of unmarked runs are null.
  std::vector<std::uint64_t> mRuns[LAYER_COUNT];
  hx::Point mSize;
  std::unique_ptr<TrueColorTile> mBackgroundTile;
  mutable unsigned mBackgroundColour;
  std::unique_ptr<DctTile> mZeroDctTile;
  std::vector<unsigned> mPalette;
  hx::smart_ptr::SmartPtr<SortedPixelClouds> mAdaptivePalette;
  std::vector<unsigned> mScratch;
};

// True when the region's (or rectangle's) bounding box lies within
// 0..kMaxGridSide tiles on both axes; otherwise logs what refused it.
bool acceptablePeerArea(const hx::Rect& box, const char* what);

}  // namespace service::bmp_processing
