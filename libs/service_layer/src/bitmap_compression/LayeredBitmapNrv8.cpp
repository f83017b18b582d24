// The binary tile format's palette and true-colour sections and the
// dispatch by layer (the DCT section is in LayeredBitmapJpeg.cpp). Writers
// code into lists of their own and hand them over only when the whole
// section could be coded.
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteBasedTile.h"
#include "bitmap_compression/ProcessTileFrequency.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/BitArray.h"
#include "graphic/Rectlist.h"
#include "graphic/Region.h"
#include "graphic/StatBitArray.h"
#include "log/FullLog.h"
#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <vector>

namespace service::bmp_processing {

namespace {

// The kind bytes of palette tiles: 0x80 + kind for kinds 0 to 3.
constexpr unsigned char headers[4] = {0x80, 0x81, 0x82, 0x83};
constexpr unsigned char kMaxRepeatCount = 14;

}  // namespace

void LayeredBitmapEx::serialize_nrv8_format(hx::mem::MemoryAtomList& map, hx::mem::MemoryAtomList& payload,
                                            LAYER layer, const hx::Region& region, hx::StatBitArray* mask, bool reset,
                                            const hx::StatBitArray* coarse, hx::StatBitArray* sent) const
{
  switch (layer) {
  case PALETTE_LAYER:
    SerializePaletteLayer(map, payload, region, mask, reset, coarse, sent);
    break;
  case TRUECOLOR_LAYER:
    SerializeTrueColorLayer(map, payload, region, mask, reset, coarse, sent);
    break;
  case DCT_LAYER:
    serializeDctLayer(map, payload, region, mask, reset, coarse, sent);
    break;
  default:
    break;
  }
}

void LayeredBitmapEx::deserialize_nrv8_format(LAYER layer, const hx::Region& region, bool delta,
                                              hx::mem::MemoryAtomList& map, hx::mem::MemoryAtomList& payload,
                                              hx::BitArray& changed)
{
  switch (layer) {
  case PALETTE_LAYER:
    DeserializePaletteLayer(region, map, payload, changed);
    break;
  case TRUECOLOR_LAYER:
    DeserializeTrueColorLayer(region, map, payload, changed);
    break;
  case DCT_LAYER:
    deserializeDctLayer(region, delta, map, payload, changed);
    break;
  default:
    break;
  }
}

unsigned LayeredBitmapEx::SerializePaletteLayer(hx::mem::MemoryAtomList& map, hx::mem::MemoryAtomList& payload,
                                                const hx::Region& region, hx::StatBitArray* mask, bool reset,
                                                const hx::StatBitArray* coarse, hx::StatBitArray* sent) const
{
  return writeTileSection(PALETTE_LAYER, map, payload, region, mask, reset, coarse, sent);
}

unsigned LayeredBitmapEx::SerializeTrueColorLayer(hx::mem::MemoryAtomList& map, hx::mem::MemoryAtomList& payload,
                                                  const hx::Region& region, hx::StatBitArray* mask, bool reset,
                                                  const hx::StatBitArray* coarse, hx::StatBitArray* sent) const
{
  return writeTileSection(TRUECOLOR_LAYER, map, payload, region, mask, reset, coarse, sent);
}

const MicroTile* LayeredBitmapEx::scanPosition(ProcessTileFrequency& codes, int x, int y, LAYER layer,
                                              const hx::StatBitArray* mask, const hx::StatBitArray* coarse,
                                              std::vector<hx::Point>& written, bool& failed) const
{
  const MicroTile* t = getTile(x, y, layer);
  if (t == nullptr || !isSelected(x, y, mask, coarse)) {
    codes.Skipped();
    failed = codes.failed();
    return nullptr;
  }
  codes.Written();
  written.emplace_back(x, y);
  return t;
}

unsigned LayeredBitmapEx::writeTileSection(LAYER layer, hx::mem::MemoryAtomList& map,
                                           hx::mem::MemoryAtomList& payload, const hx::Region& region,
                                           hx::StatBitArray* mask, bool reset, const hx::StatBitArray* coarse,
                                           hx::StatBitArray* sent) const
{
  if (mLayers[layer] == nullptr) return 0;
  hx::Rectlist rects;
  region.GetRegionData(rects, true, true, 0);
  hx::mem::MemoryAtomList localMap, localPayload;
  std::vector<hx::Point> written;
  int previousKind = -1;
  bool countOpen = false;
  unsigned char count = 0;
  hx::mem::MemoryAtomList::iterator countByte;
  bool failed = false;
  {
    ProcessTileFrequency codes(localMap, false);
    for (const hx::Rect& r : rects) {
      for (int y = r.top; y < r.bottom && !failed; ++y) {
        for (int x = r.left; x < r.right && !failed; ++x) {
          if (skipToMarked(codes, mask, x, y, r.right, failed)) break;
          const MicroTile* t = scanPosition(codes, x, y, layer, mask, coarse, written, failed);
          if (t == nullptr) continue;
          if (layer == TRUECOLOR_LAYER) {
            static_cast<const TrueColorTile*>(t)->serialize(localPayload);
            continue;
          }
          const int kind = t->GetType();
          if (kind != previousKind) {
            localPayload.push_back(&headers[kind], 1);
            previousKind = kind;
            countOpen = false;
          } else if (!countOpen || count == kMaxRepeatCount) {
            count = 0;
            localPayload.push_back(&count, 1);
            countByte = localPayload.end();
            countByte -= 1;
            countOpen = true;
          } else {
            ++count;
            hx::mem::MemoryAtomList::iterator at = countByte;
            at.write(&count, 1);
          }
          static_cast<const PaletteBasedTile*>(t)->serialize(localPayload);
        }
      }
    }
    codes.Finish();
    failed = failed || codes.failed();
  }
  if (failed) {
    HX_LOG(hx::LogError) << "SerializeLayer: a run of skipped positions is too long for the run code; nothing written";
    return 0;
  }
  for (const hx::Point& p : written) isTileAllowed(p, mask, reset, coarse, sent);
  map.push_back(localMap);
  payload.push_back(localPayload);
  return static_cast<unsigned>(written.size());
}

void LayeredBitmapEx::DeserializePaletteLayer(const hx::Region& region, hx::mem::MemoryAtomList& map,
                                              hx::mem::MemoryAtomList& payload, hx::BitArray& changed)
{
  readTileSection(PALETTE_LAYER, region, map, payload, changed);
}

void LayeredBitmapEx::DeserializeTrueColorLayer(const hx::Region& region, hx::mem::MemoryAtomList& map,
                                                hx::mem::MemoryAtomList& payload, hx::BitArray& changed)
{
  readTileSection(TRUECOLOR_LAYER, region, map, payload, changed);
}

void LayeredBitmapEx::readTileSection(LAYER layer, const hx::Region& region, hx::mem::MemoryAtomList& map,
                                      hx::mem::MemoryAtomList& payload, hx::BitArray& changed)
{
  if (map.empty()) return;
  const char* what = layer == PALETTE_LAYER ? "DeserializePaletteLayer" : "DeserializeTrueColorLayer";
  if (!acceptablePeerArea(region.GetRgnBox(), what)) return;
  PreserveWorkSize(region.GetRgnBox(), layer);
  if (changed.width() < mSize.x || changed.height() < mSize.y)
    changed.Resize(hx::Point(std::max(changed.width(), mSize.x), std::max(changed.height(), mSize.y)));
  hx::Rectlist rects;
  region.GetRegionData(rects, true, true, 0);
  ProcessTileFrequency codes(map, true);
  int kind = 0;
  unsigned remaining = 0;
  for (const hx::Rect& r : rects) {
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const ProcessTileFrequency::Step step = codes.Next();
        if (step == ProcessTileFrequency::END) {
          HX_LOG(hx::LogError) << what << ": the run code ends before the region; section abandoned";
          return;
        }
        MicroTile*& held = slot(layer, x, y);
        if (step == ProcessTileFrequency::SKIPPED) {
          MicroTile::Delete(held);
          held = nullptr;
          continue;
        }
        if (layer == TRUECOLOR_LAYER) {
          auto* tile = static_cast<TrueColorTile*>(held);
          const bool fresh = tile == nullptr;
          if (fresh) tile = new TrueColorTile;
          if (!tile->deserialize(payload)) {
            if (fresh) MicroTile::Delete(tile);
            HX_LOG(hx::LogError) << what << ": the payload ends inside a tile; section abandoned";
            return;
          }
          held = tile;
          changed.Set(static_cast<unsigned>(x), static_cast<unsigned>(y));
          continue;
        }
        if (remaining > 0) {
          --remaining;
        } else {
          unsigned char b = 0;
          if (payload.pop_front(&b, 1) != 1) {
            HX_LOG(hx::LogError) << what << ": the payload ends before a kind byte; section abandoned";
            return;
          }
          if (b >= 0x80) {
            if (b > headers[SINGLE_COLOR + 3]) {
              HX_LOG(hx::LogError) << what << ": unknown tile kind byte " << static_cast<unsigned>(b)
                                   << "; section abandoned";
              return;
            }
            kind = b - 0x80;
            remaining = 0;
          } else {
            remaining = b;
          }
        }
        auto* tile = static_cast<PaletteBasedTile*>(MicroTile::Create(kind));
        if (!tile->deserialize(payload, mPalette)) {
          MicroTile::Delete(tile);
          HX_LOG(hx::LogError) << what << ": a tile record is cut short or invalid; section abandoned";
          return;
        }
        MicroTile::Delete(held);
        held = tile;
        changed.Set(static_cast<unsigned>(x), static_cast<unsigned>(y));
      }
    }
  }
}

}  // namespace service::bmp_processing
