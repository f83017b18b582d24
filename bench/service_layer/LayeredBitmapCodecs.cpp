// The layered bitmap's codings against what they stand in for:
// - writing and reading a DCT section of one 512-tile strip and
//   TranscodeJpeg2TrueColor of it, against TurboJPEG compressing and
//   decompressing the same 8192×16 pixels at quality 40, 4:2:0;
// - the palette and DCT sections of a full-HD screen (flat tiles as
//   single-colour palette tiles, the rest through TranscodeTrueColor2Jpeg),
//   written, deflated at level 1 and read back, against zlib's compress2 at
//   level 1 of the raw frame alone (time, and bytes as counters);
// - the web palette PNG of a full-HD palette layer against QImage's PNG
//   writer of the same indexed picture;
// - Paint of a full-HD layered bitmap with the identity filter and with a
//   non-identity one, against Bitmap::BitBlt of the same area.
#include "../manager/ScreenshotPicture.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteBasedTile.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "bitmap_compression/PixelMask.h"
#include "bitmap_compression/TrueColorTile.h"
#include "deflate/CompressState.h"
#include "graphic/BitArray.h"
#include "graphic/Bitmap.h"
#include "graphic/ColorFilter.h"
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"

#include <QBuffer>
#include <dlfcn.h>
#include <QImage>
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <type_traits>
#include <memory>
#include <vector>

namespace {

using namespace service::bmp_processing;

constexpr int kTilesX = 120, kTilesY = 68;  // 1920 × 1088

const hx::Bitmap& screen()
{
  static const hx::BitmapPtr picture = benchpicture::screenshot();
  return *picture;
}

// The screen's pixel at (x, y), rows past the picture repeating its last.
std::uint32_t pixelAt(int x, int y) { return screen().row(std::min(y, 1079))[x] & 0x00ffffffu; }

TrueColorTile* tileAt(int tx, int ty)
{
  auto* tile = new TrueColorTile;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) tile->pixels()[16 * y + x] = pixelAt(16 * tx + x, 16 * ty + y);
  return tile;
}

// The screen as a layered bitmap: flat tiles as single-colour palette tiles
// (up to 250 colours), the rest as DCT tiles made by TranscodeTrueColor2Jpeg.
std::unique_ptr<LayeredBitmapEx> layeredScreen(bool keepTrueColour)
{
  auto bitmap = std::make_unique<LayeredBitmapEx>(hx::Point(kTilesX, kTilesY));
  std::map<std::uint32_t, unsigned> indices;
  PaletteUpdate palette;
  std::vector<std::pair<hx::Point, unsigned>> flats;
  for (int ty = 0; ty < kTilesY; ++ty) {
    for (int tx = 0; tx < kTilesX; ++tx) {
      TrueColorTile* tile = tileAt(tx, ty);
      const std::uint32_t first = tile->pixels()[0];
      const bool flat = std::all_of(tile->pixels(), tile->pixels() + 256, [&](std::uint32_t p) { return p == first; });
      if (flat && (indices.count(first) != 0 || indices.size() < 250)) {
        const auto [it, added] = indices.emplace(first, static_cast<unsigned>(indices.size()));
        if (added) palette.mFirstMap[it->second] = first;
        flats.emplace_back(hx::Point(tx, ty), it->second);
        MicroTile::Delete(tile);
        continue;
      }
      bitmap->SetTile(hx::Point(tx, ty), TRUECOLOR_LAYER, tile);
    }
  }
  bitmap->UpdatePalette(palette);
  for (const auto& [p, index] : flats) {
    auto* single = static_cast<PaletteBasedTile*>(MicroTile::Create(SINGLE_COLOR));
    const auto byte = static_cast<unsigned char>(index);
    hx::mem::MemoryAtomList record(&byte, 1);
    single->deserialize(record, bitmap->palette());
    bitmap->SetTile(p, PALETTE_LAYER, single);
  }
  bitmap->TranscodeTrueColor2Jpeg(hx::Rect(0, 0, kTilesX, kTilesY));
  if (!keepTrueColour) bitmap->Delete(TRUECOLOR_LAYER);
  return bitmap;
}

// ---- one strip of 512 tiles

struct Strip {
  std::unique_ptr<LayeredBitmapEx> bitmap;
  std::vector<unsigned char> rgb;  // the same 8192 × 16 pixels
};

const Strip& strip()
{
  static const Strip s = [] {
    Strip made;
    made.bitmap = std::make_unique<LayeredBitmapEx>(hx::Point(512, 1));
    made.rgb.resize(8192 * 16 * 3);
    for (int i = 0; i < 512; ++i) {
      // Tiles of the screen's busy areas, row by row.
      const int tx = 40 + i % 80, ty = 10 + i / 80;
      TrueColorTile* tile = tileAt(tx, ty);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          const std::uint32_t p = tile->pixels()[16 * y + x];
          unsigned char* out = &made.rgb[3 * (8192 * y + 16 * i + x)];
          out[0] = static_cast<unsigned char>(p >> 16);
          out[1] = static_cast<unsigned char>(p >> 8);
          out[2] = static_cast<unsigned char>(p);
        }
      made.bitmap->SetTile(hx::Point(i, 0), TRUECOLOR_LAYER, tile);
    }
    made.bitmap->TranscodeTrueColor2Jpeg(hx::Rect(0, 0, 512, 1));
    return made;
  }();
  return s;
}

const hx::Region& stripRegion()
{
  static const hx::Region region(hx::Rect(0, 0, 512, 1));
  return region;
}

void BM_DctSectionWrite512(benchmark::State& state)
{
  const Strip& s = strip();
  for (auto _ : state) {
    hx::mem::MemoryAtomList map, payload;
    s.bitmap->serializeDctLayer(map, payload, stripRegion(), nullptr, false, nullptr, nullptr);
    benchmark::DoNotOptimize(payload.size());
  }
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_DctSectionWrite512);

void BM_DctSectionRead512(benchmark::State& state)
{
  const Strip& s = strip();
  hx::mem::MemoryAtomList map, payload;
  s.bitmap->serializeDctLayer(map, payload, stripRegion(), nullptr, false, nullptr, nullptr);
  state.counters["bytes"] = payload.size();
  LayeredBitmapEx receiver(hx::Point(512, 1));
  hx::BitArray changed;
  for (auto _ : state) {
    hx::mem::MemoryAtomList m(map), p(payload);
    receiver.deserializeDctLayer(stripRegion(), false, m, p, changed);
  }
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_DctSectionRead512);

void BM_TranscodeJpeg2TrueColor512(benchmark::State& state)
{
  LayeredBitmapEx bitmap(hx::Point(512, 1));
  bitmap.Clone(*strip().bitmap, hx::Rect(0, 0, 512, 1));
  for (auto _ : state) bitmap.TranscodeJpeg2TrueColor(hx::Rect(0, 0, 512, 1));
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_TranscodeJpeg2TrueColor512);

// libvncclient, which the library links, carries TurboJPEG functions of its
// own under the same names and comes first in the lookup; they crash on
// Debian's libjpeg. The reference is libjpeg-turbo's own TurboJPEG.
struct TurboJpeg {
  decltype(&tjInitCompress) initCompress;
  decltype(&tjInitDecompress) initDecompress;
  decltype(&tjCompress2) compress2;
  decltype(&tjDecompress2) decompress2;
  decltype(&tjFree) free;
  decltype(&tjDestroy) destroy;
};

const TurboJpeg& turbo()
{
  static const TurboJpeg functions = [] {
    void* library = dlopen("libturbojpeg.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) std::abort();
    auto get = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
      if (function == nullptr) std::abort();
    };
    TurboJpeg t{};
    get(t.initCompress, "tjInitCompress");
    get(t.initDecompress, "tjInitDecompress");
    get(t.compress2, "tjCompress2");
    get(t.decompress2, "tjDecompress2");
    get(t.free, "tjFree");
    get(t.destroy, "tjDestroy");
    return t;
  }();
  return functions;
}

void BM_TurboCompress512(benchmark::State& state)
{
  const Strip& s = strip();
  const TurboJpeg& tj = turbo();
  tjhandle compressor = tj.initCompress();
  unsigned long size = 0;
  for (auto _ : state) {
    unsigned char* jpeg = nullptr;
    tj.compress2(compressor, s.rgb.data(), 8192, 0, 16, TJPF_RGB, &jpeg, &size, TJSAMP_420, 40, 0);
    tj.free(jpeg);
  }
  state.counters["bytes"] = static_cast<double>(size);
  tj.destroy(compressor);
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_TurboCompress512);

void BM_TurboDecompress512(benchmark::State& state)
{
  const Strip& s = strip();
  const TurboJpeg& tj = turbo();
  tjhandle compressor = tj.initCompress(), decompressor = tj.initDecompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tj.compress2(compressor, s.rgb.data(), 8192, 0, 16, TJPF_RGB, &jpeg, &size, TJSAMP_420, 40, 0);
  std::vector<unsigned char> out(s.rgb.size());
  for (auto _ : state) tj.decompress2(decompressor, jpeg, size, out.data(), 8192, 0, 16, TJPF_RGB, 0);
  tj.free(jpeg);
  tj.destroy(decompressor);
  tj.destroy(compressor);
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_TurboDecompress512);

// ---- a full-HD screen through the binary format and zlib level 1

const LayeredBitmapEx& screenTiles()
{
  static const std::unique_ptr<LayeredBitmapEx> bitmap = layeredScreen(false);
  return *bitmap;
}

const hx::Region& screenRegion()
{
  static const hx::Region region(hx::Rect(0, 0, kTilesX, kTilesY));
  return region;
}

void BM_ScreenSectionsDeflatedAndReadBack(benchmark::State& state)
{
  const LayeredBitmapEx& sender = screenTiles();
  LayeredBitmapEx receiver;
  receiver.UpdatePalette([&] {
    PaletteUpdate update;
    sender.GetCurrentPalette(update);
    return update;
  }());
  hx::BitArray changed;
  unsigned sent = 0;
  for (auto _ : state) {
    hx::mem::MemoryAtomList paletteMap, dctMap, payload;
    sender.serialize_nrv8_format(paletteMap, payload, PALETTE_LAYER, screenRegion(), nullptr, false, nullptr, nullptr);
    sender.serialize_nrv8_format(dctMap, payload, DCT_LAYER, screenRegion(), nullptr, false, nullptr, nullptr);
    hx::CompressState deflater, inflater;
    deflater.initializeCompressionStates(1);
    deflater.deflate(payload);
    sent = paletteMap.size() + dctMap.size() + payload.size();
    inflater.initializeDecompressionStates(14);
    inflater.inflate(payload, 0xFFFFFFFFu);
    receiver.deserialize_nrv8_format(PALETTE_LAYER, screenRegion(), false, paletteMap, payload, changed);
    receiver.deserialize_nrv8_format(DCT_LAYER, screenRegion(), false, dctMap, payload, changed);
  }
  state.counters["bytes"] = sent;
}
BENCHMARK(BM_ScreenSectionsDeflatedAndReadBack)->Unit(benchmark::kMillisecond);

void BM_ZlibLevel1RawFrame(benchmark::State& state)
{
  const hx::Bitmap& frame = screen();
  const uLong raw = static_cast<uLong>(frame.width()) * frame.height() * 4;
  std::vector<Bytef> out(compressBound(raw));
  uLongf size = 0;
  for (auto _ : state) {
    size = static_cast<uLongf>(out.size());
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(frame.pixels()), raw, 1);
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_ZlibLevel1RawFrame)->Unit(benchmark::kMillisecond);

// ---- the web palette PNG

const LayeredBitmapEx& paletteScreen()
{
  static const std::unique_ptr<LayeredBitmapEx> bitmap = layeredScreen(true);
  return *bitmap;
}

void BM_WebPalettePng(benchmark::State& state)
{
  const LayeredBitmapEx& bitmap = paletteScreen();
  unsigned bytes = 0;
  for (auto _ : state) {
    hx::mem::MemoryAtomList head, body;
    bitmap.serialize_web_format(head, body, PALETTE_LAYER, hx::Rect(0, 0, kTilesX, kTilesY), nullptr);
    bytes = head.size() + body.size();
  }
  state.counters["bytes"] = bytes;
}
BENCHMARK(BM_WebPalettePng)->Unit(benchmark::kMillisecond);

void BM_QImagePalettePng(benchmark::State& state)
{
  // The same indexed picture: the web PNG's indices and colour table.
  const LayeredBitmapEx& bitmap = paletteScreen();
  QImage image(16 * kTilesX, 16 * kTilesY, QImage::Format_Indexed8);
  QList<QRgb> colours(255, 0);
  for (unsigned i = 0; i < 253; ++i) colours[static_cast<int>(i)] = 0xff000000u | bitmap.palette()[i];
  colours[253] = 0xffff55ffu;
  colours[254] = 0xffff56ffu;
  image.setColorTable(colours);
  for (int ty = 0; ty < kTilesY; ++ty)
    for (int tx = 0; tx < kTilesX; ++tx) {
      const auto* tile = static_cast<const PaletteBasedTile*>(bitmap.getTile(tx, ty, PALETTE_LAYER));
      for (int row = 0; row < 16; ++row) {
        hx::mem::MemoryAtomList indices;
        if (tile != nullptr) tile->SerializeRow(indices, row);
        uchar* line = image.scanLine(16 * ty + row) + 16 * tx;
        if (tile != nullptr)
          indices.copy(line);
        else
          std::fill(line, line + 16, uchar(253));
      }
    }
  qint64 bytes = 0;
  for (auto _ : state) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    bytes = buffer.size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_QImagePalettePng)->Unit(benchmark::kMillisecond);

// ---- painting a full-HD layered bitmap

void paint(benchmark::State& state, const hx::ColorFilter& filter)
{
  const LayeredBitmapEx& bitmap = paletteScreen();
  hx::Bitmap target(1920, 1080, false, 0u);
  target.SetClipping(hx::Region(target.GetBounds()));
  for (auto _ : state) bitmap.Paint(target, hx::Point(), filter, 0x00ffffffu);
  state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}

void BM_PaintIdentity(benchmark::State& state) { paint(state, hx::ColorFilter()); }
BENCHMARK(BM_PaintIdentity)->Unit(benchmark::kMillisecond);

void BM_PaintFiltered(benchmark::State& state) { paint(state, hx::ColorFilter(10, 0.9f, 0, 1.1f, -10, 1.0f, 0, 1.0f)); }
BENCHMARK(BM_PaintFiltered)->Unit(benchmark::kMillisecond);

void BM_BitBltSameArea(benchmark::State& state)
{
  const hx::Bitmap& source = screen();
  hx::Bitmap target(1920, 1080, false, 0u);
  const hx::Region all(source.GetBounds());
  for (auto _ : state) target.BitBlt(hx::Point(0, 0), source, all, false);
  state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_BitBltSameArea)->Unit(benchmark::kMillisecond);

}  // namespace
