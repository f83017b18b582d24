#pragma once
// The bitmap window content's layer chain over a small type store, and the
// sending side of its tests: a sender that classifies frames as the sharing
// peer does, writes the palette and DCT sections and deflates their payload
// at level 1 with the stream position of a real compressor, and the
// window-tree end the content reports to (a manager's collector, token and
// root interface).
#include "applicationsharing/ChangeCollector.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/WindowBmpContentPainting.h"
#include "applicationsharing/WindowBmpContentProxy.h"
#include "applicationsharing/WindowBmpContentRMI.h"
#include "applicationsharing/WindowBmpContentRecording.h"
#include "bitmap_compression/ClassifyTile.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "bitmap_compression/PixelMask.h"
#include "bitmap_compression/ShiftedColorTable.h"
#include "bitmap_compression/SortedPixelClouds.h"
#include "deflate/CompressState.h"
#include "graphic/BitArray.h"
#include "graphic/Bitmap.h"
#include "graphic/Rectlist.h"
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace service::testing {

struct BmpTestStore;
using BmpContent =
    WindowBmpContentRecording<WindowBmpContentPainting<WindowBmpContentProxy<BmpTestStore>>>;
struct BmpTestStore {
  using WindowBmpContentType = BmpContent;
};

// One "OnSetRegionEvent" as the peer sends it, with the palette update
// that goes before it when the palette changed.
struct RegionMessage {
  int compressorId = 1;
  unsigned position = 0;
  hx::Region palette;
  hx::Region dct;
  hx::mem::MemoryAtomList paletteMap;
  bool delta = false;
  hx::mem::MemoryAtomList dctMap;
  unsigned rawSize = 0;
  hx::mem::MemoryAtomList payload;
  std::optional<bmp_processing::PaletteUpdate> paletteUpdate;
};

// The sharing peer's encoder: its own layered bitmap (the source picture
// as the receiver must end up with it), the classifier and the eight
// compression streams.
class TileSender {
public:
  TileSender()
  {
    bmp_processing::InitializeShiftedColorTable();
    mClassifier = std::make_unique<bmp_processing::ClassifyTile>();
  }

  // The tiles of `area` (pixels) of the frame, through stream `id`; a
  // section left out gets an empty region and writes nothing.
  RegionMessage encode(const hx::Bitmap& frame, const hx::Rect& area, int id = 1, bool withPalette = true,
                       bool withDct = true)
  {
    const hx::Rect snapped = area.Snap(hx::Point(16, 16));
    return encodeTiles(frame,
                       hx::Region(hx::Rect(snapped.left / 16, snapped.top / 16, snapped.right / 16, snapped.bottom / 16)),
                       id, withPalette, withDct);
  }

  // The same for a region of whole tiles (tile units).
  RegionMessage encodeTiles(const hx::Bitmap& frame, const hx::Region& tiles, int id = 1, bool withPalette = true,
                            bool withDct = true)
  {
    using namespace bmp_processing;
    RegionMessage message;
    message.compressorId = id;
    hx::Region pixels;
    hx::Rectlist rects;
    tiles.GetRegionData(rects, true, true, 0);
    for (const hx::Rect& r : rects) pixels.AddRect(hx::Rect(16 * r.left, 16 * r.top, 16 * r.right, 16 * r.bottom));
    ClassifyTile::Statistics stats[2];
    mClassifier->AnalyzeRects(mBitmap, stats, mChanged, hx::Point(), hx::Point(), pixels, frame, mBitmap, 0);
    if (stats[1].second != 0) mBitmap.TranscodeTrueColor2Jpeg(stats[1].first);
    const PaletteUpdate& palette = mBitmap.GetAdaptivePalette()->paletteUpdate();
    if (!palette.empty()) message.paletteUpdate = palette;
    if (withPalette) {
      message.palette = tiles;
      mBitmap.serialize_nrv8_format(message.paletteMap, message.payload, PALETTE_LAYER, tiles, nullptr, false,
                                    nullptr, nullptr);
    }
    if (withDct) {
      message.dct = tiles;
      mBitmap.serialize_nrv8_format(message.dctMap, message.payload, DCT_LAYER, tiles, nullptr, false, nullptr,
                                    nullptr);
    }
    deflate(message);
    return message;
  }

  // Deflates the message's payload with its stream, stamping the position.
  void deflate(RegionMessage& message)
  {
    hx::CompressState& stream = mStreams[message.compressorId];
    if (stream.mode != hx::CompressState::Deflating) stream.initializeCompressionStates(1);
    message.position = static_cast<unsigned>(bmp_content::streamPosition(stream));
    message.rawSize = message.payload.size();
    stream.deflate(message.payload);
  }

  // The stream starts anew: its next message carries position 0.
  void reopen(int id) { mStreams[id].releaseCompressionStates(); }

  const bmp_processing::LayeredBitmapEx& bitmap() const { return mBitmap; }

private:
  bmp_processing::LayeredBitmapEx mBitmap;
  std::unique_ptr<bmp_processing::ClassifyTile> mClassifier;
  hx::BitArray mChanged[2];
  std::array<hx::CompressState, 8> mStreams;
};

// The picture a content shows, tile by tile over the sender's grid: the
// palette and the DCT layer (the true colour layer is the receiver's own
// transcode, and its grid is rounded up to whole blocks).
inline bool samePicture(const bmp_processing::LayeredBitmapEx& received, const bmp_processing::LayeredBitmapEx& sent,
                        std::string* difference = nullptr)
{
  using namespace bmp_processing;
  const TileMask none;
  const hx::Point& size = sent.size();
  if (received.size().x < size.x || received.size().y < size.y) return false;
  for (LAYER layer : {PALETTE_LAYER, DCT_LAYER})
    for (int y = 0; y < size.y; ++y)
      for (int x = 0; x < size.x; ++x) {
        const MicroTile* a = received.getTile(x, y, layer);
        const MicroTile* b = sent.getTile(x, y, layer);
        if ((a == nullptr) != (b == nullptr) || (a != nullptr && !a->equals(*b, none))) {
          if (difference != nullptr)
            *difference = "layer " + std::to_string(layer) + " tile " + std::to_string(x) + "," + std::to_string(y) +
                          (a == nullptr ? " missing" : b == nullptr ? " extra" : " differs");
          return false;
        }
      }
  return true;
}

// A copy of the frame.
inline hx::BitmapPtr copyOf(const hx::Bitmap& frame)
{
  hx::BitmapPtr copy(new hx::Bitmap(frame.width(), frame.height(), false, false));
  for (int y = 0; y < frame.height(); ++y) std::memcpy(copy->row(y), frame.row(y), 4u * frame.width());
  return copy;
}

// The frame with a video-like area whose content moves with n.
inline void paintVideo(hx::Bitmap& frame, int n, const hx::Rect& area)
{
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      frame.row(y)[x] = static_cast<std::uint32_t>(((x + 3 * n) * 5) & 0xff) << 16 |
                        static_cast<std::uint32_t>(((y + 2 * n) * 3) & 0xff) << 8 |
                        static_cast<std::uint32_t>((x * y + n * 7) & 0xff);
}

// Hands the message to the content (a bitmap content of any store) as the
// RPC layer would after decoding.
template <class Content>
void feed(Content& content, RegionMessage message)
{
  if (message.paletteUpdate) content.OnUpdatePaletteEvent(*message.paletteUpdate);
  content.OnSetRegionEvent(message.compressorId, message.position, message.palette, message.dct,
                           message.paletteMap, message.delta, message.dctMap, message.rawSize, message.payload);
}

// A window tree's layer end: what the content reports lands in the
// collector.
struct TreeEnd {
  TreeEnd() : token(new ExportInterface::IsValid), root(&collector, token) { root.setExporting(true); }
  ~TreeEnd() { token->invalidate(); }
  // The changed area reported since the last call.
  hx::Region takeInvalid()
  {
    hx::Region region;
    collector.GetAndResetContentChange(&region);
    return region;
  }
  ExportInterface::ChangeCollector collector;
  SmartPtr<ExportInterface::IsValid> token;
  ExportInterface root;
};

}  // namespace service::testing
