// The bitmap content's relay: BroadcastDelta with 1, 8 and 32 subscribers
// spread over the five speed groups, every block row of a full-HD UI frame
// pending for all of them, as time per call and bytes deflated per
// subscriber; against deflating every row once per subscriber on a stream
// of its own in the same run (what the shared streams save).
// The content before Qt: Qt's keyword macros would rewrite its signals.
#include "applicationsharing/BmpRelayTesting.h"
#include "ScreenFrames.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using service::testing::BmpContent;
using service::testing::Bookkeeping;
using service::testing::TileSender;

constexpr int kW = benchframes::kWidth, kH = benchframes::kHeight;

// The UI frame as the peer's first message, received by a content whose
// subscribers (channel i in group i % 5) joined before it.
struct Relay {
  explicit Relay(int subscribers) : books(content, 64)
  {
    for (int i = 0; i < subscribers; ++i) books.add(i, i % 5);
    books.place(hx::Rect(0, 0, kW, kH));
    for (int g = 0; g < 5; ++g) books.setBudget(g, 0);
    service::testing::feed(content, sender.encode(benchframes::frame(benchframes::Ui), hx::Rect(0, 0, kW, kH)));
  }
  // Every tile pending again for every group and every group-4 subscriber.
  void owe() { service::testing::oweWholePicture(content, *books.control); }
  std::int64_t deflatedBytes() const
  {
    std::int64_t bytes = 0;
    for (const hx::CompressState& stream : content.mCompressors.mCompressors) bytes += stream.compressorBytesOut;
    return bytes;
  }

  BmpContent content;
  Bookkeeping books;
  TileSender sender;
};

void BM_BroadcastDelta(benchmark::State& state)
{
  const int subscribers = static_cast<int>(state.range(0));
  Relay relay(subscribers);
  std::int64_t deflated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    relay.owe();
    const std::int64_t before = relay.deflatedBytes();
    state.ResumeTiming();
    relay.books.flush();
    state.PauseTiming();
    deflated += relay.deflatedBytes() - before;
    state.ResumeTiming();
  }
  state.counters["deflated_bytes_per_subscriber"] =
      benchmark::Counter(double(deflated) / double(subscribers), benchmark::Counter::kAvgIterations);
}

// Each subscriber its own stream: every block row serialised once, then
// deflated once per subscriber.
void BM_DeflateEveryRowPerSubscriber(benchmark::State& state)
{
  const int subscribers = static_cast<int>(state.range(0));
  Relay relay(subscribers);
  std::vector<hx::mem::MemoryAtomList> rows;
  const hx::Point size = relay.content.mBitmap.size();
  for (int r = 0; 3 * r < size.y; ++r) {
    hx::mem::MemoryAtomList paletteMap, dctMap, payload;
    const hx::Region band(hx::Rect(0, 3 * r, size.x, 3 * r + 3));
    relay.content.mBitmap.serialize_nrv8_format(paletteMap, payload, service::bmp_processing::PALETTE_LAYER, band,
                                                nullptr, false, nullptr, nullptr);
    relay.content.mBitmap.serialize_nrv8_format(dctMap, payload, service::bmp_processing::DCT_LAYER, band, nullptr,
                                                false, nullptr, nullptr);
    rows.push_back(payload);
  }
  std::vector<std::unique_ptr<hx::CompressState>> streams;
  for (int i = 0; i < subscribers; ++i) {
    streams.push_back(std::make_unique<hx::CompressState>());
    streams.back()->initializeCompressionStates(1);
  }
  std::int64_t deflated = 0;
  for (auto _ : state) {
    for (auto& stream : streams)
      for (const hx::mem::MemoryAtomList& row : rows) {
        hx::mem::MemoryAtomList copy(row);
        stream->deflate(copy);
        deflated += copy.size();
      }
  }
  state.counters["deflated_bytes_per_subscriber"] =
      benchmark::Counter(double(deflated) / double(subscribers), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_BroadcastDelta)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateEveryRowPerSubscriber)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
