// Copying a whole 1920 x 1080 bitmap into another: BitBltCopy and the
// region BitBlt against memcpy of the same bytes.
#include "graphic/Bitmap.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using hx::Bitmap;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::size_t kBytes = std::size_t(kWidth) * kHeight * 4;

// Times one whole-bitmap copy from a source to a destination bitmap.
template <class Copy>
void copies(benchmark::State& state, Copy copy)
{
  Bitmap src(kWidth, kHeight, false, 0x00123456u);
  Bitmap dst(kWidth, kHeight, false, 0u);
  for (auto _ : state) {
    copy(dst, src);
    benchmark::DoNotOptimize(dst.pixels());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBytes));
}

void BM_BitBltCopy(benchmark::State& state)
{
  copies(state, [](Bitmap& dst, const Bitmap& src) { dst.BitBltCopy(hx::Point(0, 0), src, src.GetBounds()); });
}
BENCHMARK(BM_BitBltCopy);

void BM_BitBltRegion(benchmark::State& state)
{
  const hx::Region all(hx::Rect(0, 0, kWidth, kHeight));
  copies(state, [&](Bitmap& dst, const Bitmap& src) { dst.BitBlt(hx::Point(0, 0), src, all, false); });
}
BENCHMARK(BM_BitBltRegion);

void BM_Memcpy(benchmark::State& state)
{
  copies(state, [](Bitmap& dst, const Bitmap& src) { std::memcpy(dst.pixels(), src.pixels(), kBytes); });
}
BENCHMARK(BM_Memcpy);

}  // namespace
