// The binary values of JSON texts (64 KiB, as a service-layer call carries)
// through JsonBinary, against the same work done flat: zlib at level 1
// (window bits 14, memory level 7) plus libb64 on contiguous buffers.
#include "RecordLikeBytes.h"
#include "mem/MemoryAtomList.h"
#include "presentation/JsonBinary.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

// libb64's C headers declare no C linkage of their own.
extern "C" {
#include <b64/cdecode.h>
#include <b64/cencode.h>
}

namespace {

constexpr unsigned kBytes = bench::kBinaryValueBytes;

const std::string& payload()
{
  return bench::recordLikeBytes();
}

std::string flatEncode(const std::string& in, z_stream& zs, std::vector<char>& packed)
{
  deflateReset(&zs);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(packed.data());
  zs.avail_out = static_cast<uInt>(packed.size());
  deflate(&zs, Z_FINISH);
  const int n = static_cast<int>(zs.total_out);
  std::string text(static_cast<std::size_t>(n) * 2 + 16, '\0');
  base64_encodestate state;
  base64_init_encodestate(&state);
  int written = base64_encode_block(packed.data(), n, text.data(), &state);
  written += base64_encode_blockend(text.data() + written, &state);
  text.resize(static_cast<std::size_t>(written));
  return text;
}

void BM_JsonBinaryEncode(benchmark::State& state)
{
  const hx::mem::MemoryAtomList block(payload().data(), kBytes);
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string text = sl::JsonBinary::encode(block);
    size = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
  state.counters["text_bytes"] = static_cast<double>(size);
}

void BM_FlatZlibAndLibb64Encode(benchmark::State& state)
{
  z_stream zs{};
  deflateInit2(&zs, 1, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
  std::vector<char> packed(deflateBound(&zs, kBytes));
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string text = flatEncode(payload(), zs, packed);
    size = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  deflateEnd(&zs);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
  state.counters["text_bytes"] = static_cast<double>(size);
}

void BM_JsonBinaryDecode(benchmark::State& state)
{
  const std::string text = sl::JsonBinary::encode(hx::mem::MemoryAtomList(payload().data(), kBytes));
  for (auto _ : state) {
    const hx::mem::MemoryAtomList block = sl::JsonBinary::decode(text);
    benchmark::DoNotOptimize(block.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
}

void BM_FlatZlibAndLibb64Decode(benchmark::State& state)
{
  z_stream deflater{};
  deflateInit2(&deflater, 1, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
  std::vector<char> packed(deflateBound(&deflater, kBytes));
  const std::string text = flatEncode(payload(), deflater, packed);
  deflateEnd(&deflater);
  z_stream zs{};
  inflateInit2(&zs, 14);
  std::vector<char> plain(kBytes);
  for (auto _ : state) {
    base64_decodestate b64;
    base64_init_decodestate(&b64);
    const int n = base64_decode_block(text.data(), static_cast<int>(text.size()), packed.data(), &b64);
    inflateReset(&zs);
    zs.next_in = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_in = static_cast<uInt>(n);
    zs.next_out = reinterpret_cast<Bytef*>(plain.data());
    zs.avail_out = static_cast<uInt>(plain.size());
    if (inflate(&zs, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(plain.data());
  }
  inflateEnd(&zs);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
}

}  // namespace

BENCHMARK(BM_JsonBinaryEncode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlatZlibAndLibb64Encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonBinaryDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlatZlibAndLibb64Decode)->Unit(benchmark::kMicrosecond);
