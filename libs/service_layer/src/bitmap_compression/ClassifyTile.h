#pragma once
// service::bmp_processing::ClassifyTile: decides, for every 16×16 tile of a
// changed screen area, which layers of a layered bitmap receive it: the
// lossless palette layer (one colour, or 2, 4 or 16 colours over the
// adaptive palette), the lossy true-colour layer (later coded as JPEG), or
// both, split by colour cloud. It leaves a reference tile of every tile it
// handles, so that a later pass skips tiles whose pixels did not change.
//
// A tile's pixels get an edge energy (squared colour distance to seven of
// their neighbours), go to the clouds of a 16-cloud set, and the clouds are
// rated: clouds of a remembered main colour that one or two colours cover
// go to the palette layer, smooth clouds and the largest group of similar
// edge clouds to the true-colour layer, the other edge groups to the
// palette layer; a lossy part of 63 pixels or fewer is not worth a JPEG
// tile and goes to the palette layer as well. A square with no edge pixel,
// no colour on half of it and no pixel of a main colour can only be rated
// lossy throughout: when its colours change from pixel to pixel, as most
// squares of a photo or a video do, it goes to the true-colour layer
// without its clouds being built. A square whose colours step too little
// for any edge pixel (a photo's, a gradient's rows, a control's face) has
// its energies found only when its descriptions are read.
//
// The main-colour registry lives as long as the classifier, so that one
// owner's strips and updates share it. Five stopwatches time the phases for
// the profile report; their counters are up to date whenever no call of the
// classifier is running.
//
// Bad input: the region is clipped to the source bitmap, so no pixel
// outside it is read; tiles with an empty cell are skipped. Classify reads
// 16 rows of 16 pixels at the pointer, each stride pixels after the last:
// the caller keeps them inside its picture.
//
// Thread rule: no locks. One thread at a time uses a classifier, on layered
// bitmaps its owner holds. The profile session number is process-wide.
#include "bitmap_compression/MainColor.h"
#include "bitmap_compression/PhaseTimer.h"
#include "bitmap_compression/PixelCloud.h"
#include "bitmap_compression/PixelDescription.h"
#include "bitmap_compression/SortedPixelClouds.h"
#include "delegate/SmartPtr.h"
#include "graphic/Point.h"
#include "graphic/Rect.h"
#include "time/StopWatchCounter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hx {
class BitArray;
class Bitmap;
class Region;
}  // namespace hx

namespace service::app_sharing {
class RefBitmap;
}

namespace service::bmp_processing {

class LayeredBitmapEx;

class ClassifyTile {
public:
  using SegmentationProperties = PixelCloud::SegmentationProperties;
  using Palette = hx::smart_ptr::SmartPtr<SortedPixelClouds>;
  using Statistics = std::pair<hx::Rect, unsigned long>;

  static constexpr int kTileClouds = 16;
  // Energies above this make a pixel an edge pixel.
  static constexpr std::int32_t kEdgeEnergy = 25000;
  // The pack threshold of a tile's clouds before rating.
  static constexpr std::uint32_t kTilePackThreshold = 500;
  // Edge clouds whose colour lies this close (squared) to a group's mean
  // colour join that group.
  static constexpr std::uint32_t kEdgeGroupDistance = 3124;
  // A lossy part of this many pixels or fewer goes to the palette layer.
  static constexpr std::int32_t kLeastLossyPixels = 63;
  // Single-colour clouds of at least this many pixels name main colours.
  static constexpr std::int32_t kMainColorPixels = 128;
  // The corners of an empty statistics rectangle.
  static constexpr std::int32_t kEmptyCorner = 937;
  // A square decided without its clouds has at least this many runs of one
  // colour (a photo's pixels mostly differ from their right neighbour).
  static constexpr int kFewestPhotoRuns = 128;
  // A square of at most this many runs of one colour is looked at for small
  // steps as well (a gradient's rows of one colour each, a control's face).
  static constexpr int kMostSmoothRuns = 16;
  // The pad behind a square's 256 colours that the neighbour steps read.
  static constexpr int kColourPad = 24;
  // The phases the stopwatches time, in order.
  enum Phase { EDGE_ENERGY, ASSIGN_CLOUDS, FINAL_CLOUDS, FILL_LOSSY, FILL_LOSSLESS, PHASE_COUNT };

  ClassifyTile();
  ~ClassifyTile();
  ClassifyTile(const ClassifyTile&) = delete;
  ClassifyTile& operator=(const ClassifyTile&) = delete;

  // Classifies every tile of the region whose reference in previous
  // differs (or is absent) into target, and stores a new reference tile for
  // it. Region and source share the source's pixel coordinates; a source
  // pixel p belongs at p − sourceOrigin + targetOffset in the target.
  // statistics[0] and [1] receive the bounding rectangle (tiles) and count
  // of the tiles that went to the palette and to the true-colour layer;
  // changed, when given, points to two matrices (palette, true colour) in
  // which those tiles are marked. One update cycle of the target's adaptive
  // palette: opened, finished when some tile went to the palette layer, and
  // closed (state 2) at the end. `unused` is not read.
  void AnalyzeRects(LayeredBitmapEx& target, Statistics* statistics, hx::BitArray* changed,
                    const hx::Point& targetOffset, const hx::Point& sourceOrigin, const hx::Region& region,
                    const hx::Bitmap& source, LayeredBitmapEx& previous, std::uint32_t background,
                    const hx::Bitmap* unused = nullptr);

  // One tile: its new tiles go to the target at the tile position; returns
  // 1 (true colour only), 2 (palette only) or 4 (both).
  SegmentationProperties Classify(const std::uint32_t* pixels, int stride, LayeredBitmapEx& target,
                                  const hx::Point& tile, const Palette& palette);
  // The steps of Classify.
  void copyIn(const std::uint32_t* pixels, int stride);
  void estimatePixelProperties();
  void assignPixelsToColorClouds();
  SegmentationProperties assignTileToLayers(const std::uint32_t* pixels, int stride, LayeredBitmapEx& target,
                                            const hx::Point& tile, const Palette& palette);
  SegmentationProperties estimateAndAssign(const std::uint32_t* pixels, int stride, LayeredBitmapEx& target,
                                           const hx::Point& tile, const Palette& palette);
  // Rates every cloud of the tile set and sets the two cloud counts.
  void RateClouds();
  // Restarts the tile set and zeroes the two cloud counts.
  void Reset();

  // ---- the entry through a reference bitmap (nothing in the program calls it)
  // Pixels whose map value is 0 or has a low bit set take the background
  // colour, and their map value gets the background's hash (low bits kept).
  // refPosition is the tile's top-left pixel in the map; map positions
  // outside it count as unrecorded and are not written.
  void copyIn(const std::uint32_t* pixels, int stride, app_sharing::RefBitmap& reference,
              const hx::Point& refPosition, std::uint32_t background);
  SegmentationProperties Classify(const std::uint32_t* pixels, int stride, app_sharing::RefBitmap& reference,
                                  const hx::Point& refPosition, std::uint32_t background, LayeredBitmapEx& target,
                                  const hx::Point& tile, const Palette& palette);
  // Classifies the marked tiles of the matrix; the source pixel of tile (x,
  // y) is 16·(x + origin.x), 16·(y + origin.y) and its map position 16·x,
  // 16·y. Tiles whose square leaves the source are skipped. One pair (palette
  // rectangle, true-colour rectangle) per rectangle of marked tiles.
  void analyzeRects(LayeredBitmapEx& target, std::vector<std::pair<hx::Rect, hx::Rect>>& results,
                    const hx::Bitmap& source, const hx::Point& origin, app_sharing::RefBitmap& reference,
                    const hx::BitArray& marked, std::uint32_t background);
  std::pair<hx::Rect, hx::Rect> analyzeRect(LayeredBitmapEx& target, const hx::Bitmap& source,
                                            const hx::Point& origin, app_sharing::RefBitmap& reference,
                                            const hx::BitArray& marked, const hx::Rect& rect,
                                            std::uint32_t background);
  // Removes the layer-1 and layer-0 tiles of the marked tiles in the rectangle.
  static void emptyRect(LayeredBitmapEx& target, const hx::BitArray& marked, const hx::Rect& rect);
  static void emptyRects(LayeredBitmapEx& target, const hx::BitArray& marked, const std::vector<hx::Rect>& rects);
  static void finishPaletteOnRect(LayeredBitmapEx& target, const hx::Rect& rect);
  static void finishPaletteOnRects(LayeredBitmapEx& target, const std::vector<std::pair<hx::Rect, hx::Rect>>& rects);
  // Widens the rectangle to hold tile (x, y); an empty rectangle becomes its
  // square, and a coordinate of 0x7FFFFFFF leaves it as it is.
  static void updateMinMaxRect(hx::Rect& rect, std::int32_t x, std::int32_t y);

  // ---- profile report (LogProfile lines)
  void StartProfileLog();
  void ProfileLog();

  const PixelDescription* pixelDescriptions() const { return descriptions(); }
  const SortedPixelClouds& tileClouds() const { return mTileSet; }
  const MainColor& mainColors() const { return *mMainColors; }
  MainColor& mainColors() { return *mMainColors; }
  int lossyCloudCount() const { return mLossyCount; }
  int paletteCloudCount() const { return mPaletteCount; }
  const hx::time::StopWatchCounter& counter(Phase phase) const { return mCounters[phase]; }
  hx::time::StopWatchCounter& counter(Phase phase) { return mCounters[phase]; }
  const std::string& profileSessionName() const { return mSessionName; }
  // The millisecond clock of the profile report (hx::time::time_ms unless a
  // test drives it).
  void setProfileClock(std::uint64_t (*clock)()) { mClock = clock; }

private:
  // Classify's steps on the square's colours in mColours, one contiguous
  // block of 256 + kColourPad entries (32-byte aligned, the pad zero) beside
  // the pixel descriptions: the energies and the runs of equal colours are
  // found there a vector of pixels at a time. pixels and stride: where the
  // true-colour tile copies the square from.
  SegmentationProperties classifyColours(const std::uint32_t* pixels, int stride, LayeredBitmapEx& target,
                                         const hx::Point& tile, const Palette& palette);
  // The runs of equal colours go to the tile set; each pixel's cloud index
  // goes to mIndices, from which (with mColours and mEnergies) its
  // description is written when first read. Bit i of the four words: pixel
  // i ends a run of one colour, and pixel i is an edge pixel.
  void assignRuns(const std::uint32_t* colours, const std::uint64_t* runEnds, const std::uint64_t* edges);
  // The same for a square whose 256 colours are all this one.
  void assignFlat(std::uint32_t colour);
  // Whether the rating would send every cloud of the square to the
  // true-colour layer, found without building the clouds: no edge pixel, no
  // colour on half the square, no pixel of a main colour (the run and edge
  // words of a square that is not flat). Squares of fewer than
  // kFewestPhotoRuns runs of one colour are not looked at: false.
  bool lossyWithoutClouds(const std::uint32_t* colours, const std::uint64_t* runEnds,
                          const std::uint64_t* edges) const;
  // The layer assignment of such a square: a true-colour tile only. The
  // tile set stays empty, the cloud indices of the descriptions are −1, and
  // the whole square counts as one lossy cloud. start: the reading of the
  // phase timer that ended the cloud phase; the rating, which has nothing
  // to do, is an empty span there.
  SegmentationProperties assignLossyFrom(const std::uint32_t* pixels, int stride, LayeredBitmapEx& target,
                                         const hx::Point& tile, std::uint64_t start);
  // assignTileToLayers with its first phase timed from start (a reading of
  // the phase timer taken when the step before ended).
  SegmentationProperties assignLayersFrom(const std::uint32_t* pixels, int stride, LayeredBitmapEx& target,
                                          const hx::Point& tile, const Palette& palette, std::uint64_t start);

  // The descriptions, brought up to date from the square's colours, energies
  // and cloud indices when a square's were left pending.
  PixelDescription* descriptions() const
  {
    if (mPendingIndices != nullptr) writePending();
    return mPixels;
  }
  void writePending() const;

  // Written when first read: only a palette tile of two or more colours
  // reads the descriptions while the pipeline runs; most squares of a photo
  // or a video get none, and most squares of a user interface get a
  // single-colour tile. mPendingIndices, when not null, holds the cloud indices of a
  // square whose descriptions are still to be written from mColours and
  // mEnergies.
  mutable PixelDescription mPixels[256];
  mutable const std::int32_t* mPendingIndices = nullptr;
  // And whether its energies are still to be found in mEnergies.
  mutable bool mEnergiesPending = false;
  // The square's colours (the pad zero), energies and cloud indices (eight
  // spare entries take the stores that run past the last pixel's).
  alignas(32) std::uint32_t mColours[256 + kColourPad] = {};
  alignas(32) mutable std::int32_t mEnergies[256] = {};
  alignas(32) std::int32_t mIndices[256 + 8] = {};
  SortedPixelClouds mTileSet{kTileClouds};
  // Whether the square Classify took last was of one colour (mColours[0]).
  bool mFlat = false;
  // Whether a step took pixels into the tile set, packed or rated it since
  // its last restart.
  bool mTileSetUsed = true;
  std::unique_ptr<MainColor> mMainColors;
  std::string mSessionName;
  std::uint64_t mProfileStart = 0;
  std::int32_t mLossyCount = 0;
  std::int32_t mPaletteCount = 0;
  hx::time::StopWatchCounter mCounters[PHASE_COUNT];
  // Times the phases into mCounters, which it brings up to date when the
  // outermost call that opened a window (AnalyzeRects, Classify) returns.
  PhaseTimer mTimer{mCounters, PHASE_COUNT};
  std::uint64_t (*mClock)();
};

}  // namespace service::bmp_processing
