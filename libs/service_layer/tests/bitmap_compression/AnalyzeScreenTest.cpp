// AnalyzeRects over a full-HD screen-like frame: what the layers paint, and
// the bookkeeping of changed tiles.
#include "ScreenLikeFrame.h"
#include "bitmap_compression/ClassifyTile.h"
#include "bitmap_compression/ColorStamps.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteBasedTile.h"
#include "bitmap_compression/PixelMask.h"
#include "bitmap_compression/ReferenceTile.h"
#include "bitmap_compression/ShiftedColorTable.h"
#include "graphic/BitArray.h"
#include "graphic/Bitmap.h"
#include "graphic/ColorFilter.h"
#include "graphic/RGBQUAD.h"
#include "graphic/Region.h"
#include "graphic/StatBitArray.h"
#include "mem/MemoryAtomList.h"
#include "support/AtomBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <utility>

namespace {

using namespace service::bmp_processing;
using Statistics = ClassifyTile::Statistics;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kTilesX = kWidth / 16, kTilesY = (kHeight + 15) / 16;

// The marks of a matrix must be exactly the tiles present in the layer, and
// the statistics their bounding box and count.
void expectMarksMatch(const LayeredBitmapEx& bitmap, LAYER layer, const hx::BitArray& marks, const Statistics& stats)
{
  hx::Rect box(937, 937, -937, -937);
  unsigned long count = 0;
  for (int y = 0; y < kTilesY; ++y)
    for (int x = 0; x < kTilesX; ++x) {
      const bool present = bitmap.getTile(x, y, layer) != nullptr;
      ASSERT_EQ(marks.test(x, y), present) << "layer " << layer << " tile " << x << "," << y;
      if (!present) continue;
      box = hx::Rect(std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1));
      ++count;
    }
  EXPECT_EQ(stats, Statistics(box, count)) << "layer " << layer;
}

TEST(AnalyzeScreenTest, LayersPaintTheFrameBack)
{
  InitializeShiftedColorTable();
  const hx::BitmapPtr frame = bmp_testing::screenLikeFrame(kWidth, kHeight);
  ClassifyTile classifier;
  LayeredBitmapEx target, previous;
  Statistics stats[2];
  hx::BitArray changed[2];
  classifier.AnalyzeRects(target, stats, changed, hx::Point(), hx::Point(), hx::Region(hx::Rect(0, 0, kWidth, kHeight)),
                          *frame, previous, 0);
  ASSERT_EQ(target.size(), hx::Point(kTilesX, kTilesY));
  expectMarksMatch(target, PALETTE_LAYER, changed[0], stats[0]);
  expectMarksMatch(target, TRUECOLOR_LAYER, changed[1], stats[1]);
  ASSERT_GT(stats[0].second, 1000u);
  ASSERT_GT(stats[1].second, 300u);

  // The pixels the palette layer covers, before the true-colour layer goes
  // through JPEG.
  std::vector<bool> covered(static_cast<std::size_t>(kWidth) * kHeight, false);
  std::uint32_t painted[256];
  for (int ty = 0; ty < kTilesY; ++ty)
    for (int tx = 0; tx < kTilesX; ++tx) {
      ASSERT_NE(target.getTile(tx, ty, REFERENCE_LAYER), nullptr);
      const auto* tile = static_cast<const PaletteBasedTile*>(target.getTile(tx, ty, PALETTE_LAYER));
      if (tile == nullptr) continue;
      tile->CopyOut(painted, 16, nullptr, 16, TileMask::full(), hx::ColorFilter());
      for (int i = 0; i < 256; ++i) {
        const int x = 16 * tx + i % 16, y = 16 * ty + i / 16;
        if (y < kHeight && painted[i] != TRANSPARENT_STAMP) covered[static_cast<std::size_t>(y) * kWidth + x] = true;
      }
    }

  const hx::Rect all(0, 0, kTilesX, kTilesY);
  ASSERT_EQ(target.TranscodeTrueColor2Jpeg(all), 1);
  ASSERT_EQ(target.TranscodeJpeg2TrueColor(all), 1);
  hx::Bitmap out(kWidth, kHeight, false, 0x00123456u);
  out.SetClipping(hx::Region(out.GetBounds()));
  target.Paint(out, hx::Point(), hx::ColorFilter(), 0);

  double squared = 0;
  std::size_t lossy = 0, palette = 0, offPalette = 0;
  std::uint32_t maxPalette = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t want = frame->row(y)[x] & 0x00ffffffu, got = out.row(y)[x] & 0x00ffffffu;
      if (covered[static_cast<std::size_t>(y) * kWidth + x]) {
        const std::uint32_t d = hx::RGBQUAD::RgbSquareDistance(got, want);
        maxPalette = std::max(maxPalette, d);
        offPalette += d != 0;
        ++palette;
        continue;
      }
      for (int shift = 0; shift <= 16; shift += 8) {
        const double d = double((got >> shift) & 0xff) - double((want >> shift) & 0xff);
        squared += d * d;
      }
      ++lossy;
    }
  // A cloud takes the colours within its join distance (50) and may be
  // packed into a neighbour up to the pack threshold (500), so a palette
  // tile shows such near shades by its cloud's colour: never further than
  // (sqrt(50) + sqrt(500))², and rare on a screen.
  EXPECT_LE(maxPalette, 803u);
  EXPECT_LT(offPalette * 100, palette);
  ASSERT_GT(lossy, 0u);
  ASSERT_GT(palette, lossy);
  // Quality 40 on photo and gradient content stays well above 28 dB.
  const double psnr = 10 * std::log10(255.0 * 255.0 * 3 * double(lossy) / squared);
  EXPECT_GT(psnr, 28.0);
}

TEST(AnalyzeScreenTest, OnlyTilesThatChangedAreMarkedAndCounted)
{
  InitializeShiftedColorTable();
  const hx::BitmapPtr frame = bmp_testing::screenLikeFrame(kWidth, kHeight);
  ClassifyTile classifier;
  LayeredBitmapEx first, empty;
  Statistics stats[2];
  const hx::Region screen(hx::Rect(0, 0, kWidth, kHeight));
  classifier.AnalyzeRects(first, stats, nullptr, hx::Point(), hx::Point(), screen, *frame, empty, 0);

  // A dialog of a new colour with a line of text, off the tile grid.
  const hx::Rect dialog(405, 301, 733, 517);
  frame->FillRect(dialog, 0x00e8d0a0u);
  frame->FillRect(hx::Rect(430, 400, 700, 409), 0x00000000u);
  LayeredBitmapEx second;
  hx::BitArray changed[2];
  classifier.AnalyzeRects(second, stats, changed, hx::Point(), hx::Point(), screen, *frame, first, 0);

  const hx::Rect touched(dialog.left / 16, dialog.top / 16, (dialog.right + 15) / 16, (dialog.bottom + 15) / 16);
  for (int y = 0; y < kTilesY; ++y)
    for (int x = 0; x < kTilesX; ++x) {
      const bool inside = x >= touched.left && x < touched.right && y >= touched.top && y < touched.bottom;
      ASSERT_EQ(changed[0].test(x, y) || changed[1].test(x, y), inside) << x << "," << y;
      ASSERT_EQ(second.getTile(x, y, REFERENCE_LAYER) != nullptr, inside) << x << "," << y;
    }
  expectMarksMatch(second, PALETTE_LAYER, changed[0], stats[0]);
  expectMarksMatch(second, TRUECOLOR_LAYER, changed[1], stats[1]);
  EXPECT_EQ(stats[0].first, touched);
}

// A pixel changed so that its slice changes: black or white, whichever is
// farther from its luminance.
void changeSlice(std::uint32_t& pixel) { pixel = ReferenceTile::Luminance(pixel) >= 112 ? 0x00000000u : 0x00ffffffu; }

// The squares that a following frame of `frame` over `region` classifies
// again after `first`; the frame's bitmap goes to `second`.
std::set<std::pair<int, int>> classifiedAgain(ClassifyTile& classifier, const hx::Region& region,
                                              const hx::Bitmap& frame, LayeredBitmapEx& first,
                                              LayeredBitmapEx& second)
{
  Statistics stats[2];
  hx::BitArray changed[2];
  classifier.AnalyzeRects(second, stats, changed, hx::Point(), hx::Point(), region, frame, first, 0);
  std::set<std::pair<int, int>> classified;
  for (int y = 0; y < (frame.height() + 15) / 16; ++y)
    for (int x = 0; x < (frame.width() + 15) / 16; ++x)
      if (changed[0].test(x, y) || changed[1].test(x, y)) classified.emplace(x, y);
  return classified;
}

// A following frame over one box that does not lie on the tile grid: the
// squares the box covers whole along each band are compared together, the
// cut squares at its edges one by one. Exactly the squares whose pixels in
// the box changed, or whose fingerprint is gone, are classified again; a
// change outside the box, in a square the box cuts, is not seen.
TEST(AnalyzeScreenTest, AFollowingFrameInAnOffGridBoxClassifiesWhatChangedInIt)
{
  InitializeShiftedColorTable();
  constexpr int width = 960, height = 544;
  const hx::BitmapPtr frame = bmp_testing::screenLikeFrame(width, height);
  const hx::Region box(hx::Rect(21, 7, 931, 530));
  ClassifyTile classifier;
  LayeredBitmapEx first, empty;
  Statistics stats[2];
  classifier.AnalyzeRects(first, stats, nullptr, hx::Point(), hx::Point(), box, *frame, empty, 0);

  std::set<std::pair<int, int>> expected;
  for (const auto& [x, y] : {std::pair{40, 20}, std::pair{500, 100}, std::pair{927, 300}, std::pair{22, 529}}) {
    changeSlice(frame->row(y)[x]);  // whole squares, the right and the bottom-left cut square
    expected.emplace(x / 16, y / 16);
  }
  changeSlice(frame->row(200)[935]);  // beside the box, in a square it cuts
  for (const auto& [tx, ty] : {std::pair{2, 5}, std::pair{30, 5}, std::pair{31, 5}, std::pair{1, 9}}) {
    first.SetTile(hx::Point(tx, ty), REFERENCE_LAYER, nullptr);  // inside bands, and the first square of one
    expected.emplace(tx, ty);
  }

  LayeredBitmapEx second;
  EXPECT_EQ(classifiedAgain(classifier, box, *frame, first, second), expected);
}

// A tile of another kind where the previous bitmap keeps its fingerprints is
// no fingerprint: its square is classified again although its pixels did not
// change, inside a band compared together as well as in a square the box
// cuts; every other square of the unchanged frame is left alone.
TEST(AnalyzeScreenTest, AnotherKindInTheReferenceLayerIsNoFingerprint)
{
  InitializeShiftedColorTable();
  constexpr int width = 480, height = 272;
  const hx::BitmapPtr frame = bmp_testing::screenLikeFrame(width, height);
  const hx::Region box(hx::Rect(5, 3, 470, 270));
  ClassifyTile classifier;
  LayeredBitmapEx first, empty;
  Statistics stats[2];
  classifier.AnalyzeRects(first, stats, nullptr, hx::Point(), hx::Point(), box, *frame, empty, 0);

  std::set<std::pair<int, int>> expected;
  const int kinds[] = {SINGLE_COLOR, PALETTE_16_COLORS, TRUE_COLOR, DCT_COEFFICIENTS};
  // The first and the last whole square of a band, one between, and one the
  // box cuts.
  const std::pair<int, int> squares[] = {{1, 1}, {14, 7}, {28, 10}, {29, 16}};
  for (int i = 0; i < 4; ++i) {
    first.SetTile(hx::Point(squares[i].first, squares[i].second), REFERENCE_LAYER, MicroTile::Create(kinds[i]));
    expected.insert(squares[i]);
  }

  LayeredBitmapEx second;
  EXPECT_EQ(classifiedAgain(classifier, box, *frame, first, second), expected);
  for (const auto& [x, y] : expected) {
    const MicroTile* signature = second.getTile(x, y, REFERENCE_LAYER);
    ASSERT_NE(signature, nullptr) << x << "," << y;
    EXPECT_EQ(signature->GetType(), REFERENCE) << x << "," << y;
  }
}

// A following frame of a screen whose sides are not multiples of 16: its rows
// do not start on the tile grid's memory pattern, the last whole square of
// each band borders the cut column on the right, and the bottom band is cut.
// Exactly the squares with a changed slice are classified again, and their
// new fingerprints are those a first frame of the changed picture records.
TEST(AnalyzeScreenTest, AFollowingFrameOfAnOddSizedScreenFindsChangesAtItsEdges)
{
  InitializeShiftedColorTable();
  constexpr int width = 1000, height = 525;
  const hx::BitmapPtr frame = bmp_testing::screenLikeFrame(width, height);
  const hx::Region screen(hx::Rect(0, 0, width, height));
  ClassifyTile classifier;
  LayeredBitmapEx first, empty;
  Statistics stats[2];
  classifier.AnalyzeRects(first, stats, nullptr, hx::Point(), hx::Point(), screen, *frame, empty, 0);

  std::set<std::pair<int, int>> expected;
  // The first square, the last whole ones of two bands, the cut column, the
  // cut bottom band and the corner square cut both ways.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{990, 100}, std::pair{976, 511}, std::pair{995, 200},
                             std::pair{500, 520}, std::pair{998, 524}}) {
    changeSlice(frame->row(y)[x]);
    expected.emplace(x / 16, y / 16);
  }

  LayeredBitmapEx second;
  EXPECT_EQ(classifiedAgain(classifier, screen, *frame, first, second), expected);

  ClassifyTile fresh;
  LayeredBitmapEx whole;
  fresh.AnalyzeRects(whole, stats, nullptr, hx::Point(), hx::Point(), screen, *frame, empty, 0);
  for (const auto& [x, y] : expected) {
    const MicroTile* got = second.getTile(x, y, REFERENCE_LAYER);
    const MicroTile* want = whole.getTile(x, y, REFERENCE_LAYER);
    ASSERT_NE(got, nullptr) << x << "," << y;
    ASSERT_NE(want, nullptr) << x << "," << y;
    EXPECT_TRUE(got->equals(*want, TileMask())) << x << "," << y;
  }
}

// The frame with every hundredth tile touched: a 4×2 block of black or
// white, whichever is farther from each pixel's luminance, so that every
// touched tile's fingerprint changes.
hx::BitmapPtr touchedCopy(const hx::Bitmap& base, int tilesX, int tilesY, std::vector<hx::Point>& touched)
{
  hx::BitmapPtr copy(new hx::Bitmap(base.width(), base.height(), false, false));
  for (int y = 0; y < base.height(); ++y)
    for (int x = 0; x < base.width(); ++x) copy->row(y)[x] = base.row(y)[x];
  const int count = tilesX * tilesY / 100;
  for (int i = 0; i < count; ++i) {
    const int t = i * tilesX * tilesY / count;
    touched.emplace_back(t % tilesX, t / tilesX);
    for (int y = 16 * (t / tilesX) + 6; y < 16 * (t / tilesX) + 8; ++y)
      for (int x = 16 * (t % tilesX) + 5; x < 16 * (t % tilesX) + 9; ++x) changeSlice(copy->row(y)[x]);
  }
  return copy;
}

// A following frame costs work only where tiles changed: JPEG of the lossy
// tiles classified in it, sections of those tiles picked by a mask, and
// palette indices finished for the tiles made in it. Its bytes must be
// those of the full path: JPEG of every true-colour tile of the lossy
// rectangle, sections written without a mask from a copy that holds only
// the classified tiles, and the indices of the palette rectangle finished.
TEST(AnalyzeScreenTest, FollowingFramesEncodeAsTheFullPath)
{
  InitializeShiftedColorTable();
  constexpr int width = 960, height = 544, tilesX = width / 16, tilesY = height / 16;
  const hx::BitmapPtr frame = bmp_testing::screenLikeFrame(width, height);
  std::vector<hx::Point> touched;
  const hx::BitmapPtr changedFrame = touchedCopy(*frame, tilesX, tilesY, touched);
  const hx::Region screen(hx::Rect(0, 0, width, height));
  const hx::Region tileRegion(hx::Rect(0, 0, tilesX, tilesY));

  struct Sender {
    ClassifyTile classifier;
    LayeredBitmapEx bitmap;
    Statistics stats[2];
    hx::BitArray changed[2];
    void classify(const hx::Bitmap& picture, const hx::Region& area)
    {
      changed[0] = hx::BitArray();
      changed[1] = hx::BitArray();
      classifier.AnalyzeRects(bitmap, stats, changed, hx::Point(), hx::Point(), area, picture, bitmap, 0);
    }
  };
  Sender ours, full;
  int frameNumber = 0;
  for (const hx::Bitmap* picture : {frame.get(), changedFrame.get(), frame.get()}) {
    SCOPED_TRACE(frameNumber);
    ours.classify(*picture, screen);
    full.classify(*picture, screen);
    // The palette tiles made are finished: the full path's walk over the
    // palette rectangle would find none pending.
    for (int y = 0; y < tilesY; ++y)
      for (int x = 0; x < tilesX; ++x)
        if (const auto* tile = static_cast<const PaletteBasedTile*>(ours.bitmap.getTile(x, y, PALETTE_LAYER))) {
          ASSERT_FALSE(tile->indicesPending()) << x << "," << y;
        }
    ClassifyTile::finishPaletteOnRect(full.bitmap, full.stats[0].first);
    ASSERT_NE(ours.stats[1].second, 0u);
    ASSERT_EQ(ours.bitmap.TranscodeTrueColor2Jpeg(ours.stats[1].first, &ours.changed[1]), 1);
    ASSERT_EQ(full.bitmap.TranscodeTrueColor2Jpeg(full.stats[1].first), 1);
    ASSERT_TRUE(ours.bitmap.equals(full.bitmap, PALETTE_LAYER, LAYER_COUNT));

    hx::StatBitArray classified(ours.changed[0]);
    classified.AssignUnion(0, ours.changed[1], 0, ours.changed[1].height());
    if (frameNumber++ == 0) {
      ASSERT_EQ(classified.sumSetPositions(), unsigned(tilesX * tilesY));
    } else {
      // Only the touched tiles, lossy and palette ones among them.
      ASSERT_EQ(classified.sumSetPositions(), touched.size());
      for (const hx::Point& p : touched) ASSERT_TRUE(classified.test(p.x, p.y)) << p.x << "," << p.y;
      ASSERT_NE(ours.stats[0].second, 0u);
    }

    LayeredBitmapEx picked;
    picked.Clone(full.bitmap, hx::Rect(0, 0, tilesX, tilesY));
    for (int y = 0; y < tilesY; ++y)
      for (int x = 0; x < tilesX; ++x)
        if (!classified.test(x, y))
          for (LAYER layer : {PALETTE_LAYER, TRUECOLOR_LAYER, DCT_LAYER})
            picked.SetTile(hx::Point(x, y), layer, nullptr);
    hx::mem::MemoryAtomList ourMaps[2], ourPayload, fullMaps[2], fullPayload;
    hx::StatBitArray mask = classified;
    for (LAYER layer : {PALETTE_LAYER, DCT_LAYER}) {
      const int k = layer == PALETTE_LAYER ? 0 : 1;
      ours.bitmap.serialize_nrv8_format(ourMaps[k], ourPayload, layer, tileRegion, &mask, false, nullptr, nullptr);
      picked.serialize_nrv8_format(fullMaps[k], fullPayload, layer, tileRegion, nullptr, false, nullptr, nullptr);
    }
    EXPECT_EQ(service::testing::bytesOf(ourMaps[0]), service::testing::bytesOf(fullMaps[0]));
    EXPECT_EQ(service::testing::bytesOf(ourMaps[1]), service::testing::bytesOf(fullMaps[1]));
    EXPECT_EQ(service::testing::bytesOf(ourPayload), service::testing::bytesOf(fullPayload));
    EXPECT_GT(ourPayload.size(), 0u);
  }
}

}  // namespace
