// JSON-RPC parameters as the service layer sends them, written with sl::Args,
// parsed by sl::JsonMessage and decoded into a callback's arguments, against
// Boost.JSON's own serialize and parse of the very same texts:
//   call:   a few texts and integers (a session, a computer, a port, an id);
//   map:    a map of 50 texts (settings, descriptions);
//   binary: a 64 KiB binary value (a file part, a picture).
// The binary value costs its compression and Base64 on our side; Boost.JSON
// only copies the finished text, so that ratio is the price of the encoding.
#include "RecordLikeBytes.h"
#include "mem/MemoryAtomList.h"
#include "presentation/ArgCoder.h"
#include "presentation/JsonMessage.h"

#include <benchmark/benchmark.h>
#include <boost/function.hpp>
#include <boost/json.hpp>

#include <map>
#include <string>
#include <tuple>

namespace {

struct Call {
  using Values = std::tuple<std::string, std::string, int, unsigned long, std::string>;
  static Values values()
  {
    return {"5f1c0a3e-9b2d-4c61-8f7a-2e4b6d8c0a11", "workstation-17.example.lan", 5938, 4000123456ul, "15.0.0.1"};
  }
};

struct Map {
  using Values = std::tuple<std::map<std::string, std::string>>;
  static Values values()
  {
    std::map<std::string, std::string> settings;
    for (int i = 0; i < 50; ++i)
      settings["setting." + std::to_string(i)] = "value of setting number " + std::to_string(i * 7919);
    return {settings};
  }
};

struct Binary {
  using Values = std::tuple<hx::mem::MemoryAtomList>;
  static Values values()
  {
    return {hx::mem::MemoryAtomList(bench::recordLikeBytes().data(), bench::kBinaryValueBytes)};
  }
};

template <class P>
std::string textOf(const typename P::Values& values)
{
  return std::apply([](const auto&... v) { return sl::Args(v...).asCompactString(); }, values);
}

template <class P>
void BM_ArgsWrite(benchmark::State& state)
{
  const typename P::Values values = P::values();
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string text = textOf<P>(values);
    size = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

template <class P>
void BM_BoostJsonSerialize(benchmark::State& state)
{
  const std::string text = textOf<P>(P::values());
  const boost::json::value tree = boost::json::parse(text);
  for (auto _ : state) {
    const std::string out = boost::json::serialize(tree);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <class P>
void BM_JsonMessageParse(benchmark::State& state)
{
  const std::string text = textOf<P>(P::values());
  sl::JsonMessage message;
  for (auto _ : state) {
    message.reset(text);
    benchmark::DoNotOptimize(&message);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <class P>
void BM_BoostJsonParse(benchmark::State& state)
{
  const std::string text = textOf<P>(P::values());
  for (auto _ : state) {
    boost::json::value tree = boost::json::parse(text);
    benchmark::DoNotOptimize(&tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Parse and read every value into the arguments of a success callback.
template <class Values>
struct DecodeInto;
template <class... A>
struct DecodeInto<std::tuple<A...>> {
  static auto decoder(std::size_t& seen)
  {
    boost::function<void(const A&...)> target = [&seen](const A&...) { ++seen; };
    return sl::OnRpcSuccess(target);
  }
};

template <class P>
void BM_DecoderRead(benchmark::State& state)
{
  const std::string text = textOf<P>(P::values());
  std::size_t seen = 0;
  auto decoder = DecodeInto<typename P::Values>::decoder(seen);
  for (auto _ : state) decoder(text);
  if (seen != static_cast<std::size_t>(state.iterations())) state.SkipWithError("the target was not called every time");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK_TEMPLATE(BM_ArgsWrite, Call);
BENCHMARK_TEMPLATE(BM_BoostJsonSerialize, Call);
BENCHMARK_TEMPLATE(BM_JsonMessageParse, Call);
BENCHMARK_TEMPLATE(BM_DecoderRead, Call);
BENCHMARK_TEMPLATE(BM_BoostJsonParse, Call);
BENCHMARK_TEMPLATE(BM_ArgsWrite, Map);
BENCHMARK_TEMPLATE(BM_BoostJsonSerialize, Map);
BENCHMARK_TEMPLATE(BM_JsonMessageParse, Map);
BENCHMARK_TEMPLATE(BM_DecoderRead, Map);
BENCHMARK_TEMPLATE(BM_BoostJsonParse, Map);
BENCHMARK_TEMPLATE(BM_ArgsWrite, Binary)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_BoostJsonSerialize, Binary)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_JsonMessageParse, Binary)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_DecoderRead, Binary)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_BoostJsonParse, Binary)->Unit(benchmark::kMicrosecond);
