// The web format: the palette layer as a palette PNG, the true-colour layer
// as an RGB PNG (head and body in two lists) and the DCT layer as one JPEG
// with tables; the true-colour PNG reader.
#include "bitmap_compression/ColorStamps.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteBasedTile.h"
#include "bitmap_compression/PixelMask.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/BitArray.h"
#include "graphic/IDAT.h"
#include "graphic/IHDR.h"
#include "graphic/PLTE.h"
#include "graphic/PngBitmap.h"
#include "graphic/Region.h"
#include "graphic/StatBitArray.h"
#include "log/FullLog.h"
#include "mem/MemoryAtomList.h"

#include <vector>

namespace service::bmp_processing {

void LayeredBitmapEx::serialize_web_format(hx::mem::MemoryAtomList& head, hx::mem::MemoryAtomList& body, LAYER layer,
                                           const hx::Rect& rect, const hx::BitArray* mask) const
{
  if (layer < 0 || layer >= REFERENCE_LAYER || mLayers[layer] == nullptr) return;
  switch (layer) {
  case PALETTE_LAYER:
    serializePaletteLayerAsPng(head, body, rect, mask, nullptr, nullptr);
    break;
  case TRUECOLOR_LAYER:
    serializeTrueColorLayerAsPng(head, body, rect, mask, nullptr, nullptr);
    break;
  default:
    serializeDctLayer(true, body, rect, mask);
    break;
  }
}

unsigned LayeredBitmapEx::serializePaletteLayerAsPng(hx::mem::MemoryAtomList& head, hx::mem::MemoryAtomList& body,
                                                     const hx::Rect& rect, const hx::BitArray* mask,
                                                     const hx::StatBitArray* coarse, hx::StatBitArray* sent) const
{
  return writePng(true, head, body, rect, mask, coarse, sent);
}

unsigned LayeredBitmapEx::serializeTrueColorLayerAsPng(hx::mem::MemoryAtomList& head, hx::mem::MemoryAtomList& body,
                                                       const hx::Rect& rect, const hx::BitArray* mask,
                                                       const hx::StatBitArray* coarse, hx::StatBitArray* sent) const
{
  return writePng(false, head, body, rect, mask, coarse, sent);
}

unsigned LayeredBitmapEx::writePng(bool palette, hx::mem::MemoryAtomList& head, hx::mem::MemoryAtomList& body,
                                   const hx::Rect& rect, const hx::BitArray* mask, const hx::StatBitArray* coarse,
                                   hx::StatBitArray* sent) const
{
  const LAYER layer = palette ? PALETTE_LAYER : TRUECOLOR_LAYER;
  if (mLayers[layer] == nullptr) return 0;
  const int across = rect.isEmpty() ? 0 : rect.width(), down = rect.isEmpty() ? 0 : rect.height();

  hx::PngBitmap first(true, false);
  hx::smart_ptr::SmartPtr<hx::IHDR> header(new hx::IHDR);
  header->width = static_cast<std::uint32_t>(16 * across);
  header->height = static_cast<std::uint32_t>(16 * down);
  header->depth = 8;
  header->colortype = palette ? hx::PNG_INDEXED : hx::PNG_TRUECOLOR;
  first.m_chunks.push_back(header);
  first.serialize(head);

  std::vector<unsigned> colours(kColorTableSize, 0u);
  colours[kSeeThroughIndex] = TRANSPARENT_STAMP;
  colours[kSeeThroughIndex + 1] = EMPTY_STAMP;
  hx::smart_ptr::SmartPtr<hx::IDAT> data(new hx::IDAT);
  hx::mem::MemoryAtomList& raw = data->image();
  unsigned char seeThrough[16], empty[16];
  for (int i = 0; i < 16; ++i) {
    seeThrough[i] = kSeeThroughIndex;
    empty[i] = kSeeThroughIndex + 1;
  }
  unsigned char stampRows[2][48];
  for (int i = 0; i < 16; ++i) {
    for (int s = 0; s < 2; ++s) {
      const std::uint32_t stamp = s == 0 ? TRANSPARENT_STAMP : EMPTY_STAMP;
      stampRows[s][3 * i] = static_cast<unsigned char>(stamp >> 16);
      stampRows[s][3 * i + 1] = static_cast<unsigned char>(stamp >> 8);
      stampRows[s][3 * i + 2] = static_cast<unsigned char>(stamp);
    }
  }
  const unsigned char filter = 0;
  unsigned rows = 0;
  for (int ty = 0; ty < down; ++ty) {
    for (int row = 0; row < 16; ++row) {
      raw.push_back(&filter, 1);
      for (int tx = 0; tx < across; ++tx) {
        const int x = rect.left + tx, y = rect.top + ty;
        const bool selected = isSelected(x, y, mask, coarse);
        if (selected && sent != nullptr && x >= 0 && y >= 0 && x < sent->width() && y < sent->height())
          sent->Set(static_cast<unsigned>(x), static_cast<unsigned>(y));
        const MicroTile* t = selected ? getTile(x, y, layer) : nullptr;
        if (t == nullptr) {
          if (palette)
            raw.push_back(selected ? seeThrough : empty, 16);
          else
            raw.push_back(stampRows[selected ? 0 : 1], 48);
          continue;
        }
        ++rows;
        if (palette) {
          const auto* tile = static_cast<const PaletteBasedTile*>(t);
          if (row == 0) tile->ExportColorTable(colours);
          tile->SerializeRow(raw, row);
        } else {
          static_cast<const TrueColorTile*>(t)->SerializeRgbRow(raw, row);
        }
      }
    }
  }

  hx::PngBitmap second(false, true);
  if (palette) {
    hx::smart_ptr::SmartPtr<hx::PLTE> plte(new hx::PLTE);
    plte->count = kColorTableSize;
    for (unsigned i = 0; i < kColorTableSize; ++i) {
      plte->entries[3 * i] = static_cast<unsigned char>(colours[i] >> 16);
      plte->entries[3 * i + 1] = static_cast<unsigned char>(colours[i] >> 8);
      plte->entries[3 * i + 2] = static_cast<unsigned char>(colours[i]);
    }
    second.m_chunks.push_back(plte);
  }
  second.m_chunks.push_back(data);
  second.serialize(body);
  return rows;
}

void LayeredBitmapEx::deserializeTrueColorLayerFromPng(const hx::Rect& rect, hx::mem::MemoryAtomList& source,
                                                       hx::BitArray& /*changed*/)
{
  if (!acceptablePeerArea(rect, "deserializeTrueColorLayerFromPng")) return;
  hx::PngBitmap png;
  png.deserialize(source);
  const hx::smart_ptr::SmartPtr<hx::IHDR> header = png.find<hx::IHDR>("IHDR");
  const hx::smart_ptr::SmartPtr<hx::IDAT> data = png.find<hx::IDAT>("IDAT");
  const int across = rect.isEmpty() ? 0 : rect.width(), down = rect.isEmpty() ? 0 : rect.height();
  if (png.m_error != hx::NoError || !header || !data || header->colortype != hx::PNG_TRUECOLOR ||
      header->width != static_cast<std::uint32_t>(16 * across) ||
      header->height != static_cast<std::uint32_t>(16 * down)) {
    HX_LOG(hx::LogError) << "problem in decoding png image! (not an RGB image of 16 x" << rect.toString() << ")";
    return;
  }
  if (across == 0 || down == 0) return;
  PreserveWorkSize(rect, TRUECOLOR_LAYER);
  const int width = 16 * across;
  mScratch.assign(static_cast<std::size_t>(width) * 16, 0u);
  hx::mem::MemoryAtomList::iterator at = data->image().begin();
  for (int band = 0; band < down; ++band) {
    for (int row = 0; row < 16; ++row) {
      if (data->readScanline(mScratch.data() + static_cast<std::size_t>(row) * width, at, header.get(), nullptr) !=
          hx::NoError) {
        HX_LOG(hx::LogError) << "problem in decoding png image!";
        return;
      }
    }
    for (int tx = 0; tx < across; ++tx) {
      const int x = rect.left + tx, y = rect.top + band;
      auto* tile = static_cast<TrueColorTile*>(slot(TRUECOLOR_LAYER, x, y));
      if (tile == nullptr) {
        tile = new TrueColorTile;
        slot(TRUECOLOR_LAYER, x, y) = tile;
      }
      tile->CopyIn(mScratch.data() + 16 * tx, width, TileMask::full());
    }
  }
}

void LayeredBitmapEx::deserialize_web_format(LAYER layer, const hx::Region& region, bool delta,
                                             hx::mem::MemoryAtomList& map, hx::mem::MemoryAtomList& payload,
                                             hx::BitArray& changed)
{
  if (layer == DCT_LAYER) deserializeDctLayer(region, delta, map, payload, changed);
}

}  // namespace service::bmp_processing
