// A full-HD update received by the bitmap window content (inflate, the
// palette and DCT sections, the transcode to true colour, the merge and
// Paint into the composed image), in ms per update, on the shared frames
// of the screen codec's benchmarks (ScreenFrames.h), against the decoders
// alone on the same frames in the same run: zlib's inflate of the same
// deflated payload plus tjDecompress2 of the frame's area as one JPEG at
// quality 40. BM_ContentReceive repaints the whole composed image after
// each update; BM_ContentReceiveRepaintingChanged repaints what the
// content reported as changed, as the window tree does with the invalid
// region it is told.
// The content before Qt: Qt's keyword macros would rewrite its signals.
#include "applicationsharing/BmpContentTesting.h"
#include "ScreenFrames.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

using benchframes::Kind;
using service::testing::BmpContent;
using service::testing::RegionMessage;
using service::testing::TileSender;

constexpr int kW = benchframes::kWidth, kH = benchframes::kHeight;
constexpr int kVideoPictures = 8;

// A kind's updates as the peer sends them: a still frame as the first
// message of a fresh stream, the video as its first picture and then the
// changing area picture by picture on one stream.
struct Updates {
  std::vector<RegionMessage> messages;
  std::vector<hx::Rect> areas;
  std::vector<hx::BitmapPtr> frames;
};

const Updates& updatesOf(Kind kind)
{
  static std::map<Kind, Updates> all;
  Updates& u = all[kind];
  if (!u.messages.empty()) return u;
  TileSender sender;
  const hx::Bitmap& base = benchframes::frame(kind);
  const int count = kind == benchframes::Video ? kVideoPictures + 1 : 1;
  for (int n = 0; n < count; ++n) {
    hx::BitmapPtr copy(new hx::Bitmap(kW, kH, false, false));
    for (int y = 0; y < kH; ++y) std::memcpy(copy->row(y), base.row(y), sizeof(std::uint32_t) * kW);
    hx::Rect area(0, 0, kW, kH);
    if (n > 0) {
      benchframes::paintVideo(*copy, n - 1);
      area = benchframes::videoArea();
    }
    u.messages.push_back(sender.encode(*copy, area));
    u.areas.push_back(area);
    u.frames.push_back(copy);
  }
  return u;
}

enum class Repaint { Whole, Changed };

struct Screen {
  Screen()
  {
    image.SetClipping(hx::Region(image.GetBounds()));
    hx::Region covered;
    content.ConnectPaintingEvents(tree.root);
    content.UpdatePaintingRegion(hx::Point(), hx::Region(image.GetBounds()), covered, hx::Region(image.GetBounds()),
                                 0, service::applicationsharing::ColorFilterUrpAdapter(), true);
  }
  service::testing::TreeEnd tree;
  BmpContent content;
  hx::Bitmap image{kW, kH, false, 0u};
};

// False when the content reported no change to repaint.
bool receive(Screen& screen, const RegionMessage& m, Repaint repaint)
{
  service::testing::feed(screen.content, m);
  if (repaint == Repaint::Changed) {
    const hx::Region changed = screen.tree.takeInvalid();
    if (changed.NumRects() == 0) return false;
    screen.image.SetClipping(changed);
  }
  screen.content.Paint(screen.image, false);
  return true;
}

void contentReceive(benchmark::State& state, Kind kind, Repaint repaint)
{
  const Updates& u = updatesOf(kind);
  const bool video = kind == benchframes::Video;
  std::unique_ptr<Screen> screen = std::make_unique<Screen>();
  if (video) receive(*screen, u.messages[0], repaint);
  std::size_t n = 0;
  for (auto _ : state) {
    if (video) {
      // The stream goes on picture by picture; after the last, a fresh
      // content takes the first picture again (not timed).
      if (n == kVideoPictures) {
        state.PauseTiming();
        screen = std::make_unique<Screen>();
        receive(*screen, u.messages[0], repaint);
        n = 0;
        state.ResumeTiming();
      }
      if (!receive(*screen, u.messages[++n], repaint)) state.SkipWithError("no change reported");
    } else {
      state.PauseTiming();
      screen = std::make_unique<Screen>();
      state.ResumeTiming();
      if (!receive(*screen, u.messages[0], repaint)) state.SkipWithError("no change reported");
    }
  }
}

void BM_ContentReceive(benchmark::State& state, Kind kind) { contentReceive(state, kind, Repaint::Whole); }

void BM_ContentReceiveRepaintingChanged(benchmark::State& state, Kind kind)
{
  contentReceive(state, kind, Repaint::Changed);
}

// The decoders alone: inflate of the same deflated payload (one stream for
// the video, as the content has) and one JPEG of the update's area.
void BM_DecodersAlone(benchmark::State& state, Kind kind)
{
  const Updates& u = updatesOf(kind);
  const bool video = kind == benchframes::Video;
  tjhandle decompressor = tjInitDecompress();
  std::vector<std::vector<unsigned char>> jpegs, payloads;
  for (std::size_t i = 0; i < u.messages.size(); ++i) {
    // Encoded by Qt: the process also holds libvncclient, whose own
    // TurboJPEG encoder symbols shadow the library's.
    const hx::Rect& area = u.areas[i];
    QImage image(area.width(), area.height(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y)
      std::memcpy(image.scanLine(y), u.frames[i]->row(area.top + y) + area.left, 4u * area.width());
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 40);
    jpegs.emplace_back(encoded.begin(), encoded.end());
    std::string bytes;
    u.messages[i].payload.peek(bytes);
    payloads.emplace_back(bytes.begin(), bytes.end());
  }
  std::vector<unsigned char> decoded(std::size_t(kW) * kH * 3), inflated(std::size_t(kW) * kH * 8);
  z_stream zs{};
  inflateInit2(&zs, 14);
  std::size_t n = 0;
  const auto decode = [&](std::size_t i) {
    zs.next_in = payloads[i].data();
    zs.avail_in = static_cast<uInt>(payloads[i].size());
    zs.next_out = inflated.data();
    zs.avail_out = static_cast<uInt>(inflated.size());
    inflate(&zs, Z_SYNC_FLUSH);
    tjDecompress2(decompressor, jpegs[i].data(), jpegs[i].size(), decoded.data(), u.areas[i].width(), 0,
                  u.areas[i].height(), TJPF_RGB, 0);
  };
  if (video) decode(0);
  for (auto _ : state) {
    if (video) {
      if (n == kVideoPictures) {
        state.PauseTiming();
        inflateReset(&zs);
        decode(0);
        n = 0;
        state.ResumeTiming();
      }
      decode(++n);
    } else {
      inflateReset(&zs);
      decode(0);
    }
  }
  inflateEnd(&zs);
  tjDestroy(decompressor);
}

#define NRV_KIND(kind)                                                                                   \
  BENCHMARK_CAPTURE(BM_ContentReceive, kind, benchframes::kind)->Unit(benchmark::kMillisecond);        \
  BENCHMARK_CAPTURE(BM_ContentReceiveRepaintingChanged, kind, benchframes::kind)                       \
      ->Unit(benchmark::kMillisecond);                                                                 \
  BENCHMARK_CAPTURE(BM_DecodersAlone, kind, benchframes::kind)->Unit(benchmark::kMillisecond)
NRV_KIND(Text);
NRV_KIND(Photo);
NRV_KIND(Ui);
NRV_KIND(Video);

}  // namespace
