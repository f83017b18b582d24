// The screen codec's whole path against what it stands in for, on the same
// frames (ScreenFrames.h: text, photo, UI, a video area over the UI, and a
// mixed desktop of text, photo and dialog) at 1920×1080 ("Ours/text") and at
// 3840×2160 ("Ours/text/4K") in one run:
// - ours, encoding: AnalyzeRects, TranscodeTrueColor2Jpeg of the lossy
//   tiles, the palette update, the palette and DCT sections and level-1
//   deflate of the payload, as the relay sends them; decoding: inflate,
//   the section readers, TranscodeJpeg2TrueColor and Paint. Counters: ms
//   per frame of each direction and of each stage, bytes, PSNR;
// - TurboJPEG alone on the whole frame (quality 40, 4:2:0), both ways;
// - zlib's compress2 alone on the raw frame, levels 1 and 6;
// - libvncserver's Tight (JPEG) and ZRLE: a server in this process serves
//   the frame on 127.0.0.1 and a libvncclient client asks for it; time from
//   the update request until the client holds the frame, bytes from the
//   server's sent-bytes statistics, PSNR of the client's framebuffer. Tight
//   runs at the quality level whose PSNR is closest to ours (counter
//   "level");
// - classification alone: Mpx/s and the share of each of the five phases;
// - incremental frames (UI, text): a frame with 1 % of its tiles touched,
//   encoded on the state the full frame left, against full frames encoded
//   in the same run (counters full_ms, enc_ms and ratio%), and the time to
//   read such a frame once (read_once_ms), under which no search for its
//   changed tiles can go.
// screen_codec_ratios.py reads a run's JSON output and lays out, per frame
// class and size, ours against Tight and ZRLE of the same run.
#include "ScreenFrames.h"
#include "bitmap_compression/ClassifyTile.h"
#include "bitmap_compression/CpuFeatures.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "bitmap_compression/ReferenceTile.h"
#include "bitmap_compression/ShiftedColorTable.h"
#include "bitmap_compression/SortedPixelClouds.h"
#include "deflate/CompressState.h"
#include "graphic/BitArray.h"
#include "graphic/Bitmap.h"
#include "graphic/ColorFilter.h"
#include "graphic/Region.h"
#include "graphic/StatBitArray.h"
#include "mem/MemoryAtomList.h"

#include <arpa/inet.h>
#include <immintrin.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <rfb/rfb.h>
#include <rfb/rfbclient.h>
#include <sys/socket.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace service::bmp_processing;
using benchframes::Kind;
using benchframes::Size;
using Clock = std::chrono::steady_clock;

constexpr int kVideoPictures = 8;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The PSNR of #9's bitmap comparison, over the area (mean of the channels).
double psnrOf(const hx::Bitmap& a, const hx::Bitmap& b, const hx::Rect& area)
{
  double squared[3] = {0, 0, 0};
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      for (int c = 0; c < 3; ++c) {
        const double d = double((a.row(y)[x] >> (8 * c)) & 0xff) - double((b.row(y)[x] >> (8 * c)) & 0xff);
        squared[c] += d * d;
      }
  const double n = double(area.width()) * area.height();
  double sum = 0;
  int differing = 0;
  for (double s : squared)
    if (s > 0) {
      sum += 10 * std::log10(255.0 * 255.0 * n / s);
      ++differing;
    }
  return differing == 0 ? 99.0 : sum / differing;
}

// The frame a kind's n-th update shows, and the area that changed.
struct Update {
  hx::BitmapPtr frame;
  hx::Rect area;
};

hx::BitmapPtr copyOf(const hx::Bitmap& base)
{
  hx::BitmapPtr copy(new hx::Bitmap(base.width(), base.height(), false, false));
  for (int y = 0; y < base.height(); ++y)
    std::memcpy(copy->row(y), base.row(y), sizeof(std::uint32_t) * base.width());
  return copy;
}

const std::vector<Update>& updatesOf(Kind kind, Size size)
{
  static std::map<std::pair<Kind, Size>, std::vector<Update>> all;
  auto& updates = all[{kind, size}];
  if (!updates.empty()) return updates;
  InitializeShiftedColorTable();
  const hx::Bitmap& base = benchframes::frame(kind, size);
  const int count = kind == benchframes::Video ? kVideoPictures : 1;
  for (int n = 0; n < count; ++n) {
    hx::BitmapPtr copy = copyOf(base);
    hx::Rect area(0, 0, base.width(), base.height());
    if (kind == benchframes::Video) {
      benchframes::paintVideo(*copy, n, size);
      area = benchframes::videoArea(size);
    }
    updates.push_back({copy, area});
  }
  return updates;
}

// ---------------------------------------------------------------- ours

struct Stages {
  double classify = 0, jpeg = 0, sections = 0, deflate = 0, inflate = 0, read = 0, toTrueColour = 0, paint = 0;
};

// The sender's and receiver's state across the updates of one kind.
class OurCodec {
public:
  OurCodec(int width, int height) : mOut(width, height, false, 0u)
  {
    mDeflater.initializeCompressionStates(1);
    mInflater.initializeDecompressionStates(14);
    mOut.SetClipping(hx::Region(mOut.GetBounds()));
  }

  // Encodes and decodes one update; a still frame starts from empty
  // bitmaps (a first frame), the video area from the previous picture.
  unsigned run(const Update& update, bool fresh, Stages& stages)
  {
    if (fresh || !mSender) {
      mSender = std::make_unique<LayeredBitmapEx>();
      mReceiver = std::make_unique<LayeredBitmapEx>();
      mClassifier = std::make_unique<ClassifyTile>();
    }
    const hx::Region region(update.area);
    auto start = Clock::now();
    ClassifyTile::Statistics stats[2];
    mClassifier->AnalyzeRects(*mSender, stats, mChanged, hx::Point(), hx::Point(), region, *update.frame, *mSender, 0);
    stages.classify += msSince(start);

    start = Clock::now();
    if (stats[1].second != 0) mSender->TranscodeTrueColor2Jpeg(stats[1].first);
    stages.jpeg += msSince(start);

    start = Clock::now();
    const hx::Rect tiles = update.area.Snap(hx::Point(16, 16));
    const hx::Region tileRegion(hx::Rect(tiles.left / 16, tiles.top / 16, tiles.right / 16, tiles.bottom / 16));
    hx::mem::MemoryAtomList paletteBytes, paletteMap, dctMap, payload;
    const PaletteUpdate& palette = mSender->GetAdaptivePalette()->paletteUpdate();
    palette.serialize(paletteBytes);
    mSender->serialize_nrv8_format(paletteMap, payload, PALETTE_LAYER, tileRegion, nullptr, false, nullptr, nullptr);
    mSender->serialize_nrv8_format(dctMap, payload, DCT_LAYER, tileRegion, nullptr, false, nullptr, nullptr);
    stages.sections += msSince(start);

    start = Clock::now();
    mDeflater.deflate(payload);
    stages.deflate += msSince(start);
    const unsigned bytes = paletteBytes.size() + paletteMap.size() + dctMap.size() + payload.size();

    start = Clock::now();
    mInflater.inflate(payload, 0xFFFFFFFFu);
    stages.inflate += msSince(start);

    start = Clock::now();
    PaletteUpdate received;
    received.deserialize(paletteBytes);
    mReceiver->UpdatePalette(received);
    hx::BitArray changed;
    mReceiver->deserialize_nrv8_format(PALETTE_LAYER, tileRegion, false, paletteMap, payload, changed);
    mReceiver->deserialize_nrv8_format(DCT_LAYER, tileRegion, false, dctMap, payload, changed);
    stages.read += msSince(start);

    start = Clock::now();
    mReceiver->TranscodeJpeg2TrueColor(tileRegion.GetRgnBox());
    stages.toTrueColour += msSince(start);

    start = Clock::now();
    mOut.SetClipping(hx::Region(update.area));
    mReceiver->Paint(mOut, hx::Point(), hx::ColorFilter(), 0);
    stages.paint += msSince(start);
    return bytes;
  }

  const hx::Bitmap& out() const { return mOut; }
  const ClassifyTile& classifier() const { return *mClassifier; }

private:
  std::unique_ptr<LayeredBitmapEx> mSender, mReceiver;
  std::unique_ptr<ClassifyTile> mClassifier;
  hx::BitArray mChanged[2];
  hx::CompressState mDeflater, mInflater;
  hx::Bitmap mOut;
};

struct OurResult {
  double psnr = 0;
  double bytes = 0;
};

// Our PSNR and bytes per update, from one pass over the kind's updates.
const OurResult& ourResult(Kind kind, Size size)
{
  static std::map<std::pair<Kind, Size>, OurResult> results;
  if (auto known = results.find({kind, size}); known != results.end()) return known->second;
  OurCodec codec(benchframes::widthOf(size), benchframes::heightOf(size));
  Stages stages;
  OurResult result;
  const auto& updates = updatesOf(kind, size);
  for (std::size_t i = 0; i < updates.size(); ++i) {
    result.bytes += codec.run(updates[i], i == 0, stages);
    result.psnr += psnrOf(codec.out(), *updates[i].frame, updates[i].area);
  }
  result.bytes /= double(updates.size());
  result.psnr /= double(updates.size());
  return results[{kind, size}] = result;
}

void BM_Ours(benchmark::State& state, Kind kind, Size size)
{
  const auto& updates = updatesOf(kind, size);
  const bool still = kind != benchframes::Video;
  OurCodec codec(benchframes::widthOf(size), benchframes::heightOf(size));
  Stages stages;
  std::size_t n = 0;
  double bytes = 0;
  codec.run(updates[0], true, stages);  // the video's first picture sets the scene
  stages = Stages();
  for (auto _ : state) {
    bytes += codec.run(updates[++n % updates.size()], still, stages);
  }
  const double frames = double(state.iterations());
  const OurResult& result = ourResult(kind, size);
  state.counters["bytes"] = bytes / frames;
  state.counters["psnr"] = result.psnr;
  state.counters["enc_ms"] = (stages.classify + stages.jpeg + stages.sections + stages.deflate) / frames;
  state.counters["dec_ms"] = (stages.inflate + stages.read + stages.toTrueColour + stages.paint) / frames;
  state.counters["classify_ms"] = stages.classify / frames;
  state.counters["jpeg_ms"] = stages.jpeg / frames;
  state.counters["sections_ms"] = stages.sections / frames;
  state.counters["deflate_ms"] = stages.deflate / frames;
  state.counters["inflate_ms"] = stages.inflate / frames;
  state.counters["read_ms"] = stages.read / frames;
  state.counters["dct2rgb_ms"] = stages.toTrueColour / frames;
  state.counters["paint_ms"] = stages.paint / frames;
}

// Classification alone: a fresh target per frame (the video: the changing
// area over its previous picture). Throughput over the classified pixels,
// and each phase's share of the five stopwatches' time.
void BM_Classify(benchmark::State& state, Kind kind, Size size)
{
  const auto& updates = updatesOf(kind, size);
  const bool still = kind != benchframes::Video;
  auto classifier = std::make_unique<ClassifyTile>();
  auto target = std::make_unique<LayeredBitmapEx>();
  ClassifyTile::Statistics stats[2];
  classifier->AnalyzeRects(*target, stats, nullptr, hx::Point(), hx::Point(), hx::Region(updates[0].area),
                           *updates[0].frame, *target, 0);
  hx::time::StopWatchCounter before[ClassifyTile::PHASE_COUNT];
  for (int p = 0; p < ClassifyTile::PHASE_COUNT; ++p) before[p] = classifier->counter(ClassifyTile::Phase(p));
  std::size_t n = 0;
  double pixels = 0;
  for (auto _ : state) {
    const Update& update = updates[++n % updates.size()];
    if (still) {
      state.PauseTiming();
      target = std::make_unique<LayeredBitmapEx>();
      state.ResumeTiming();
    }
    classifier->AnalyzeRects(*target, stats, nullptr, hx::Point(), hx::Point(), hx::Region(update.area),
                             *update.frame, *target, 0);
    pixels += double(update.area.width()) * update.area.height();
  }
  state.counters["Mpx/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
  static const char* const names[] = {"edge%", "clouds%", "rating%", "lossy%", "lossless%"};
  double total = 0, spent[ClassifyTile::PHASE_COUNT];
  for (int p = 0; p < ClassifyTile::PHASE_COUNT; ++p) {
    spent[p] = double(classifier->counter(ClassifyTile::Phase(p)).total - before[p].total);
    total += spent[p];
  }
  for (int p = 0; p < ClassifyTile::PHASE_COUNT; ++p) state.counters[names[p]] = total > 0 ? 100 * spent[p] / total : 0;
}

// ---------------------------------------------------------------- incremental frames

// A still frame with 1 % of its tiles touched, spread over the screen: in
// each chosen tile a 4×2 block of pixels takes black or white, whichever is
// farther from the pixel's luminance, so that the tile's fingerprint changes
// (the block covers all four luminance slices of a row).
int tilesAcross(const hx::Bitmap& frame) { return (frame.width() + 15) / 16; }
int tilesDown(const hx::Bitmap& frame) { return (frame.height() + 15) / 16; }

hx::BitmapPtr touchedCopy(const hx::Bitmap& base)
{
  hx::BitmapPtr copy = copyOf(base);
  const int tilesX = tilesAcross(base), tilesY = tilesDown(base), touchedTiles = tilesX * tilesY / 100;
  for (int i = 0; i < touchedTiles; ++i) {
    const int t = static_cast<int>(static_cast<long long>(i) * tilesX * tilesY / touchedTiles);
    const int left = 16 * (t % tilesX) + 5, top = std::min(16 * (t / tilesX) + 6, base.height() - 2);
    for (int y = top; y < top + 2; ++y)
      for (int x = left; x < left + 4; ++x) {
        std::uint32_t& p = copy->row(y)[x];
        p = ReferenceTile::Luminance(p) >= 112 ? 0x000000u : 0xffffffu;
      }
  }
  return copy;
}

// The sender's side as it encodes a following frame: classification over
// the whole screen against the reference tiles the sender holds, JPEG of the
// lossy tiles classified, the palette update, and the palette and DCT
// sections of the tiles classified in this frame (what the relay sends),
// deflated.
class FrameEncoder {
public:
  FrameEncoder()
  {
    mDeflater.initializeCompressionStates(1);
    mSender = std::make_unique<LayeredBitmapEx>();
    mClassifier = std::make_unique<ClassifyTile>();
  }

  unsigned encode(const hx::Bitmap& frame, Stages& stages)
  {
    const hx::Rect screen(0, 0, frame.width(), frame.height());
    auto start = Clock::now();
    ClassifyTile::Statistics stats[2];
    hx::BitArray changed[2];
    mClassifier->AnalyzeRects(*mSender, stats, changed, hx::Point(), hx::Point(), hx::Region(screen), frame, *mSender,
                              0);
    stages.classify += msSince(start);

    start = Clock::now();
    if (stats[1].second != 0) mSender->TranscodeTrueColor2Jpeg(stats[1].first, &changed[1]);
    stages.jpeg += msSince(start);

    start = Clock::now();
    const hx::Region tileRegion(hx::Rect(0, 0, tilesAcross(frame), tilesDown(frame)));
    hx::StatBitArray tiles(changed[0]);
    tiles.AssignUnion(0, changed[1], 0, changed[1].height());
    hx::mem::MemoryAtomList paletteBytes, paletteMap, dctMap, payload;
    mSender->GetAdaptivePalette()->paletteUpdate().serialize(paletteBytes);
    mSender->serialize_nrv8_format(paletteMap, payload, PALETTE_LAYER, tileRegion, &tiles, false, nullptr, nullptr);
    mSender->serialize_nrv8_format(dctMap, payload, DCT_LAYER, tileRegion, &tiles, false, nullptr, nullptr);
    stages.sections += msSince(start);

    start = Clock::now();
    mDeflater.deflate(payload);
    stages.deflate += msSince(start);
    mClassified = tiles.sumSetPositions();
    return paletteBytes.size() + paletteMap.size() + dctMap.size() + payload.size();
  }

  // Tiles classified by the last frame.
  unsigned classified() const { return mClassified; }

private:
  std::unique_ptr<LayeredBitmapEx> mSender;
  std::unique_ptr<ClassifyTile> mClassifier;
  hx::CompressState mDeflater;
  unsigned mClassified = 0;
};

double encodeMs(const Stages& s) { return s.classify + s.jpeg + s.sections + s.deflate; }

// The floor under finding a following frame's changed tiles: every pixel
// read once, row by row, as a plain OR of the frames' words (the touched
// copy and the original in turn, as the incremental frames alternate).
// With AVX2, 8 pixels a load, four loads at a time: as fast as this core
// reads.
__attribute__((target("avx2"))) std::uint32_t orOfRows(const hx::Bitmap& frame)
{
  __m256i all[4] = {};
  for (int y = 0; y < frame.height(); ++y) {
    const std::uint32_t* row = frame.row(y);
    int x = 0;
    for (; x + 32 <= frame.width(); x += 32)
      for (int k = 0; k < 4; ++k)
        all[k] = _mm256_or_si256(all[k], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x + 8 * k)));
    for (; x < frame.width(); ++x) all[0] = _mm256_or_si256(all[0], _mm256_set1_epi32(static_cast<int>(row[x])));
  }
  const __m256i v = _mm256_or_si256(_mm256_or_si256(all[0], all[1]), _mm256_or_si256(all[2], all[3]));
  return static_cast<std::uint32_t>(_mm256_extract_epi32(v, 0) | _mm256_extract_epi32(v, 7));
}

// The same a word at a time, where the processor has no AVX2.
std::uint32_t orOfRowsPlain(const hx::Bitmap& frame)
{
  std::uint32_t all = 0;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) all |= frame.row(y)[x];
  return all;
}

double readOnceMs(const hx::Bitmap& first, const hx::Bitmap& second, int rounds)
{
  const auto orOf = service::bmp_processing::cpuHasAvx2() ? &orOfRows : &orOfRowsPlain;
  const auto start = Clock::now();
  for (int n = 0; n < rounds; ++n) benchmark::DoNotOptimize(orOf(n % 2 == 0 ? first : second));
  return msSince(start) / rounds;
}

// Full frames against incremental ones in one run: first a few full frames,
// each from a fresh sender (the reference); then, on the last one's state,
// frames that alternate between the touched copy and the original, each of
// them 1 % of the tiles away from the one before; then as many full frames
// again, so that both kinds see the machine's load of the whole run.
void BM_Incremental(benchmark::State& state, Kind kind, Size size)
{
  InitializeShiftedColorTable();
  const hx::Bitmap& base = benchframes::frame(kind, size);
  const hx::BitmapPtr touched = touchedCopy(base);
  constexpr int kFullFrames = 5;
  Stages full;
  double fullBytes = 0;
  std::unique_ptr<FrameEncoder> encoder;
  const auto fullFrames = [&] {
    for (int n = 0; n < kFullFrames; ++n) {
      encoder = std::make_unique<FrameEncoder>();
      fullBytes += encoder->encode(base, full);
    }
  };
  fullFrames();
  Stages incremental;
  double bytes = 0, classified = 0;
  std::size_t n = 0;
  for (auto _ : state) {
    bytes += encoder->encode(++n % 2 == 1 ? *touched : base, incremental);
    classified += encoder->classified();
  }
  fullFrames();
  const double readMs = readOnceMs(*touched, base, 20);
  const double frames = double(state.iterations());
  const double fullMs = encodeMs(full) / (2 * kFullFrames), incrementalMs = encodeMs(incremental) / frames;
  state.counters["full_ms"] = fullMs;
  state.counters["full_bytes"] = fullBytes / (2 * kFullFrames);
  state.counters["enc_ms"] = incrementalMs;
  state.counters["ratio%"] = 100 * incrementalMs / fullMs;
  state.counters["read_once_ms"] = readMs;
  state.counters["bytes"] = bytes / frames;
  state.counters["tiles"] = classified / frames;
  state.counters["classify_ms"] = incremental.classify / frames;
  state.counters["jpeg_ms"] = incremental.jpeg / frames;
  state.counters["sections_ms"] = incremental.sections / frames;
  state.counters["deflate_ms"] = incremental.deflate / frames;
}

// ---------------------------------------------------------------- TurboJPEG and zlib alone

std::vector<unsigned char> rgbOf(const hx::Bitmap& frame, const hx::Rect& area)
{
  std::vector<unsigned char> rgb(static_cast<std::size_t>(area.width()) * area.height() * 3);
  std::size_t i = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      const std::uint32_t p = frame.row(y)[x];
      rgb[i++] = static_cast<unsigned char>(p >> 16);
      rgb[i++] = static_cast<unsigned char>(p >> 8);
      rgb[i++] = static_cast<unsigned char>(p);
    }
  return rgb;
}

void BM_TurboJpeg(benchmark::State& state, Kind kind, Size size)
{
  const auto& updates = updatesOf(kind, size);
  std::vector<std::vector<unsigned char>> inputs;
  for (const Update& u : updates) inputs.push_back(rgbOf(*u.frame, u.area));
  const hx::Rect area = updates[0].area;
  tjhandle compressor = tjInitCompress(), decompressor = tjInitDecompress();
  std::vector<unsigned char> decoded(inputs[0].size());
  double bytes = 0, enc = 0, dec = 0;
  std::size_t n = 0;
  for (auto _ : state) {
    const auto& rgb = inputs[++n % inputs.size()];
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    auto start = Clock::now();
    tjCompress2(compressor, rgb.data(), area.width(), 0, area.height(), TJPF_RGB, &jpeg, &size, TJSAMP_420, 40, 0);
    enc += msSince(start);
    start = Clock::now();
    tjDecompress2(decompressor, jpeg, size, decoded.data(), area.width(), 0, area.height(), TJPF_RGB, 0);
    dec += msSince(start);
    tjFree(jpeg);
    bytes += double(size);
  }
  // PSNR of the last picture.
  hx::Bitmap shown(benchframes::widthOf(size), benchframes::heightOf(size), false, 0u);
  std::size_t i = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x, i += 3)
      shown.row(y)[x] = std::uint32_t(decoded[i]) << 16 | std::uint32_t(decoded[i + 1]) << 8 | decoded[i + 2];
  const double frames = double(state.iterations());
  state.counters["bytes"] = bytes / frames;
  state.counters["enc_ms"] = enc / frames;
  state.counters["dec_ms"] = dec / frames;
  state.counters["psnr"] = psnrOf(shown, *updates[n % updates.size()].frame, area);
  tjDestroy(compressor);
  tjDestroy(decompressor);
}

void BM_Zlib(benchmark::State& state, Kind kind, Size size, int level)
{
  const auto& updates = updatesOf(kind, size);
  const hx::Rect area = updates[0].area;
  std::vector<std::vector<Bytef>> inputs;
  for (const Update& u : updates) {
    std::vector<Bytef> raw;
    for (int y = area.top; y < area.bottom; ++y) {
      const auto* row = reinterpret_cast<const Bytef*>(u.frame->row(y) + area.left);
      raw.insert(raw.end(), row, row + 4 * area.width());
    }
    inputs.push_back(std::move(raw));
  }
  std::vector<Bytef> out(compressBound(static_cast<uLong>(inputs[0].size())));
  double bytes = 0;
  std::size_t n = 0;
  for (auto _ : state) {
    const auto& raw = inputs[++n % inputs.size()];
    uLongf size = static_cast<uLongf>(out.size());
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level);
    bytes += double(size);
  }
  state.counters["bytes"] = bytes / double(state.iterations());
}

// ---------------------------------------------------------------- libvncserver

void quiet(const char*, ...) {}

// A libvncserver server on 127.0.0.1 (a port chosen at run time) with its
// own event-loop threads, and one libvncclient client.
class VncPair {
public:
  VncPair(const char* encoding, int quality, int width, int height)
      : mWidth(width), mHeight(height), mPixels(static_cast<std::size_t>(width) * height, 0)
  {
    rfbLogEnable(0);
    rfbClientLog = rfbClientErr = &quiet;
    mScreen = rfbGetScreen(nullptr, nullptr, width, height, 8, 3, 4);
    mScreen->frameBuffer = reinterpret_cast<char*>(mPixels.data());
    // No pointer drawn into the pictures: the server's default one would
    // stand in the top-left corner of every frame the client is compared on.
    mScreen->cursor = nullptr;
    mScreen->serverFormat.redShift = 16;
    mScreen->serverFormat.greenShift = 8;
    mScreen->serverFormat.blueShift = 0;
    mScreen->autoPort = FALSE;
    mScreen->port = freePort();
    mScreen->ipv6port = 0;
    mScreen->listenInterface = htonl(INADDR_LOOPBACK);
    mScreen->deferUpdateTime = 0;
    mScreen->alwaysShared = TRUE;
    mScreen->screenData = this;
    mScreen->newClientHook = [](rfbClientPtr cl) {
      static_cast<VncPair*>(cl->screen->screenData)->mServerSide = cl;
      return RFB_CLIENT_ACCEPT;
    };
    rfbInitServer(mScreen);
    rfbRunEventLoop(mScreen, -1, TRUE);

    mClient = rfbGetClient(8, 3, 4);
    mClient->format.redShift = 16;
    mClient->format.greenShift = 8;
    mClient->format.blueShift = 0;
    mClient->appData.encodingsString = encoding;
    mClient->appData.enableJPEG = quality >= 0 ? TRUE : FALSE;
    if (quality >= 0) mClient->appData.qualityLevel = quality;
    mClient->serverHost = strdup("127.0.0.1");
    mClient->serverPort = mScreen->port;
    rfbClientSetClientData(mClient, &kTag, this);
    mClient->GotFrameBufferUpdate = [](rfbClient* client, int x, int y, int w, int h) {
      auto* self = static_cast<VncPair*>(rfbClientGetClientData(client, &kTag));
      const hx::Rect& a = self->mWanted;
      const long long cw = std::max(0, std::min(x + w, a.right) - std::max(x, a.left));
      const long long ch = std::max(0, std::min(y + h, a.bottom) - std::max(y, a.top));
      self->mCovered += cw * ch;
    };
    mReady = rfbInitClient(mClient, nullptr, nullptr) != 0;
    if (!mReady) mClient = nullptr;  // rfbInitClient frees a client that failed
    else
      waitForFrame();  // the update the client asks for when it starts
  }
  ~VncPair()
  {
    if (mClient != nullptr) rfbClientCleanup(mClient);
    rfbShutdownServer(mScreen, TRUE);
    rfbScreenCleanup(mScreen);
  }
  bool ready() const { return mReady && !mFailed; }

  // Shows the picture's area on the server and has the client fetch it
  // (an incremental request, so that only the changed area travels, once);
  // returns the bytes the server sent for it.
  int fetch(const hx::Bitmap& picture, const hx::Rect& area)
  {
    for (int y = area.top; y < area.bottom; ++y)
      std::memcpy(&mPixels[static_cast<std::size_t>(y) * mWidth + area.left], picture.row(y) + area.left,
                  sizeof(std::uint32_t) * area.width());
    const int before = rfbStatGetSentBytes(mServerSide);
    rfbMarkRectAsModified(mScreen, area.left, area.top, area.right, area.bottom);
    SendFramebufferUpdateRequest(mClient, area.left, area.top, area.width(), area.height(), TRUE);
    waitForArea(area);
    return rfbStatGetSentBytes(mServerSide) - before;
  }

  // The client's framebuffer as a bitmap.
  void shown(hx::Bitmap& out) const
  {
    for (int y = 0; y < mHeight; ++y) {
      const auto* in =
          reinterpret_cast<const std::uint32_t*>(mClient->frameBuffer) + static_cast<std::size_t>(y) * mWidth;
      for (int x = 0; x < mWidth; ++x) out.row(y)[x] = in[x] & 0x00ffffffu;
    }
  }

private:
  static int freePort()
  {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
  }

  // Handles the server's messages until updates have covered the area (an
  // update may come in several messages). WaitForMessage only watches the
  // socket: what the client has already read into its buffer (a small
  // update read along with the messages before it) is handled without
  // waiting, or it would wait for a message that has come.
  void waitForArea(const hx::Rect& area)
  {
    mWanted = area;
    mCovered = 0;
    const long long needed = static_cast<long long>(area.width()) * area.height();
    // The server codes a rectangle whole before it sends any of it: five
    // seconds without a message for each full-HD screen's worth of pixels
    // (a 4K photo in ZRLE takes over a second on a loaded machine) mean the
    // update will not complete.
    const long long patience = 5 * std::max(1LL, needed / (1920LL * 1080));
    long long silent = 0;
    while (mCovered < needed) {
      if (mClient->buffered == 0 && WaitForMessage(mClient, 1000000) <= 0) {
        if (++silent == patience) {
          std::fprintf(stderr, "update incomplete: %lld of %lld pixels\n", mCovered, needed);
          mFailed = true;
          return;
        }
        continue;
      }
      silent = 0;
      if (!HandleRFBServerMessage(mClient)) {
        mFailed = true;
        return;
      }
    }
  }
  void waitForFrame() { waitForArea(hx::Rect(0, 0, mWidth, mHeight)); }

  static inline int kTag = 0;
  const int mWidth, mHeight;
  std::vector<std::uint32_t> mPixels;
  rfbScreenInfoPtr mScreen = nullptr;
  rfbClientPtr mServerSide = nullptr;
  rfbClient* mClient = nullptr;
  bool mReady = false;
  bool mFailed = false;
  hx::Rect mWanted;
  long long mCovered = 0;
};

// The Tight quality level whose PSNR on the kind's updates is closest to ours.
int tightLevel(Kind kind, Size size)
{
  static std::map<std::pair<Kind, Size>, int> levels;
  if (auto known = levels.find({kind, size}); known != levels.end()) return known->second;
  const double ours = ourResult(kind, size).psnr;
  const auto& updates = updatesOf(kind, size);
  const int width = benchframes::widthOf(size), height = benchframes::heightOf(size);
  hx::Bitmap shown(width, height, false, 0u);
  int best = 0;
  double bestGap = 1e9;
  for (int level = 0; level <= 9; ++level) {
    VncPair pair("tight", level, width, height);
    if (!pair.ready()) {
      std::fprintf(stderr, "tight %s %s level %d: no client\n", benchframes::nameOf(kind), benchframes::nameOf(size),
                   level);
      break;
    }
    pair.fetch(*updates.back().frame, updates.back().area);
    if (!pair.ready()) continue;  // a picture the update did not complete says nothing of the level
    pair.shown(shown);
    const double psnr = psnrOf(shown, *updates.back().frame, updates.back().area);
    std::fprintf(stderr, "tight %s %s level %d: psnr %.2f (ours %.2f)\n", benchframes::nameOf(kind),
                 benchframes::nameOf(size), level, psnr, ours);
    const double gap = std::fabs(psnr - ours);
    if (gap < bestGap) {
      best = level;
      bestGap = gap;
    }
  }
  return levels[{kind, size}] = best;
}

void BM_Vnc(benchmark::State& state, Kind kind, Size size, const char* encoding)
{
  const bool tight = std::strcmp(encoding, "tight") == 0;
  const int level = tight ? tightLevel(kind, size) : -1;
  const auto& updates = updatesOf(kind, size);
  const int width = benchframes::widthOf(size), height = benchframes::heightOf(size);
  VncPair pair(encoding, level, width, height);
  if (!pair.ready()) {
    state.SkipWithError("the libvncclient client could not connect");
    return;
  }
  double bytes = 0;
  std::size_t n = 0;
  for (auto _ : state) {
    const Update& update = updates[++n % updates.size()];
    bytes += pair.fetch(*update.frame, update.area);
    if (!pair.ready()) {
      state.SkipWithError("an update did not complete");
      return;
    }
  }
  hx::Bitmap shown(width, height, false, 0u);
  pair.shown(shown);
  const Update& last = updates[n % updates.size()];
  state.counters["bytes"] = bytes / double(state.iterations());
  state.counters["psnr"] = psnrOf(shown, *last.frame, last.area);
  if (tight) state.counters["level"] = level;
}

// Full HD under the names the figures have always had, 3840×2160 with "/4K"
// after the kind.
void registerAll()
{
  auto ms = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
  for (Size size : benchframes::kSizes)
    for (Kind kind : benchframes::kKinds) {
      const std::string name = std::string(benchframes::nameOf(kind)) + (size == benchframes::Uhd ? "/4K" : "");
      ms(benchmark::RegisterBenchmark(("Ours/" + name).c_str(), BM_Ours, kind, size));
      ms(benchmark::RegisterBenchmark(("Classify/" + name).c_str(), BM_Classify, kind, size));
      ms(benchmark::RegisterBenchmark(("TurboJpegQ40/" + name).c_str(), BM_TurboJpeg, kind, size));
      ms(benchmark::RegisterBenchmark(("ZlibLevel1/" + name).c_str(), BM_Zlib, kind, size, 1));
      ms(benchmark::RegisterBenchmark(("ZlibLevel6/" + name).c_str(), BM_Zlib, kind, size, 6));
      ms(benchmark::RegisterBenchmark(("VncTightJpeg/" + name).c_str(), BM_Vnc, kind, size, "tight"));
      ms(benchmark::RegisterBenchmark(("VncZrle/" + name).c_str(), BM_Vnc, kind, size, "zrle"));
    }
  for (Size size : benchframes::kSizes)
    for (Kind kind : {benchframes::Ui, benchframes::Text}) {
      const std::string name = std::string(benchframes::nameOf(kind)) + (size == benchframes::Uhd ? "/4K" : "");
      ms(benchmark::RegisterBenchmark(("Incremental/" + name).c_str(), BM_Incremental, kind, size));
    }
}

const bool gRegistered = (registerAll(), true);

}  // namespace
