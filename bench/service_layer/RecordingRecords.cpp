// Records through SWF_Movie::addStreamContent (an XML part of a few hundred
// bytes and a data part of 2 to 20 KiB, as the screen sources send them)
// against the least such a record costs: zlib level 4 (window bits 14,
// memory level 7) over the XML and a memcpy of the data part. The level
// switch around each data part (sync flush, stored, back to level 4) is
// measured apart on plain zlib.
#include "presentation/SerialScatterGather.h"
#include "recording/flash/SWF_Movie.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// Records written into one movie before the benchmark starts a new one, so
// that the file stays small.
constexpr int kRecordsPerMovie = 2000;

std::string xmlPart()
{
  std::mt19937 rng(7);
  std::string s = "<DesktopUpdate>";
  while (s.size() < 300) s += "<Tile x=\"" + std::to_string(rng() % 1024) + "\" y=\"" + std::to_string(rng() % 768) + "\"/>";
  return s + "</DesktopUpdate>";
}

std::vector<unsigned char> dataPart(std::size_t n)
{
  std::mt19937 rng(9);
  std::vector<unsigned char> out(n);
  for (auto& b : out) b = static_cast<unsigned char>(rng());
  return out;
}

std::string moviePath()
{
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_recording.swf";
}

void BM_AddStreamContent(benchmark::State& state)
{
  const std::string xml = xmlPart();
  const auto data = dataPart(static_cast<std::size_t>(state.range(0)));
  SmartPtr<sl::SerialScatterGather> message(new sl::SerialScatterGather());
  message->mXml.push_back(xml.data(), static_cast<unsigned>(xml.size()));
  message->mBinary.push_back(data.data(), static_cast<unsigned>(data.size()));
  const hx::io::Path file(moviePath(), true);
  auto movie = SmartPtr<service::SWF_Movie>(new service::SWF_Movie());
  movie->start(file, hx::io::Path(), "bench");
  int written = 0;
  for (auto _ : state) {
    movie->addStreamContent(*message, 1);
    if (++written == kRecordsPerMovie) {
      state.PauseTiming();
      movie->stop();
      movie = SmartPtr<service::SWF_Movie>(new service::SWF_Movie());
      movie->start(file, hx::io::Path(), "bench");
      written = 0;
      state.ResumeTiming();
    }
  }
  movie->stop();
  std::remove(moviePath().c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(xml.size() + data.size()));
}

// The plain-zlib form of a record: level 4 over the XML part; the data part
// either copied (the least a record costs) or, with the writer's level
// switch, sync-flushed and passed through zlib at the stored level.
template <bool kLevelSwitch>
void referenceRecords(benchmark::State& state)
{
  const std::string xml = xmlPart();
  const auto data = dataPart(static_cast<std::size_t>(state.range(0)));
  z_stream zs{};
  deflateInit2(&zs, 4, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
  std::vector<unsigned char> out(1 << 20), copy(data.size());
  int written = 0;
  for (auto _ : state) {
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml.data()));
    zs.avail_in = static_cast<uInt>(xml.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_NO_FLUSH);
    if constexpr (kLevelSwitch) {
      deflateParams(&zs, 0, Z_DEFAULT_STRATEGY);
      zs.next_in = const_cast<Bytef*>(data.data());
      zs.avail_in = static_cast<uInt>(data.size());
      deflate(&zs, Z_NO_FLUSH);
      deflateParams(&zs, 4, Z_DEFAULT_STRATEGY);
      benchmark::DoNotOptimize(out.data());
    } else {
      std::memcpy(copy.data(), data.data(), data.size());
      benchmark::DoNotOptimize(copy.data());
    }
    if (++written == kRecordsPerMovie) {
      deflateReset(&zs);
      written = 0;
    }
  }
  deflateEnd(&zs);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(xml.size() + data.size()));
}

void BM_ReferenceDeflateAndCopy(benchmark::State& state) { referenceRecords<false>(state); }
void BM_ReferenceWithLevelSwitch(benchmark::State& state) { referenceRecords<true>(state); }

BENCHMARK(BM_AddStreamContent)->Arg(2048)->Arg(8192)->Arg(20480);
BENCHMARK(BM_ReferenceDeflateAndCopy)->Arg(2048)->Arg(8192)->Arg(20480);
BENCHMARK(BM_ReferenceWithLevelSwitch)->Arg(2048)->Arg(8192)->Arg(20480);

}  // namespace
