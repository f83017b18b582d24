// Deflate of a 1 MiB chained buffer at the RPC stream settings (window bits
// 14, memory level 7, sync flush) against zlib's compress2 on the same bytes.
#include "mem/MemoryAtomList.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using hx::mem::MemoryAtomList;

constexpr unsigned kBytes = 1u << 20;

// Message-like text: XML values with some noise.
const std::string& payload()
{
  static const std::string text = [] {
    std::mt19937 rng(1);
    std::string s;
    while (s.size() < kBytes) {
      s += "<Val type=\"int\" val=\"" + std::to_string(rng() % 100000) + "\"/>";
      if (rng() % 4 == 0) s += static_cast<char>(rng());
    }
    s.resize(kBytes);
    return s;
  }();
  return text;
}

void BM_ChainedDeflateSyncFlush(benchmark::State& state)
{
  const MemoryAtomList source(payload().data(), kBytes);
  z_stream zs{};
  deflateInit2(&zs, static_cast<int>(state.range(0)), Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
  std::size_t out = 0;
  for (auto _ : state) {
    deflateReset(&zs);
    MemoryAtomList list(source);  // a view: no bytes copied
    list.compress(&zs, Z_SYNC_FLUSH);
    out = list.size();
    benchmark::DoNotOptimize(out);
  }
  deflateEnd(&zs);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
  state.counters["out_bytes"] = static_cast<double>(out);
}

void BM_Compress2(benchmark::State& state)
{
  const std::string& in = payload();
  std::vector<Bytef> out(compressBound(kBytes));
  uLongf produced = 0;
  for (auto _ : state) {
    produced = out.size();
    compress2(out.data(), &produced, reinterpret_cast<const Bytef*>(in.data()), kBytes, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
  state.counters["out_bytes"] = static_cast<double>(produced);
}

}  // namespace

BENCHMARK(BM_ChainedDeflateSyncFlush)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compress2)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
