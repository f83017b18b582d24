// The clipboard between two RPC servers joined over a loopback TCP binary
// channel (as two computers would be):
//   the paste latency of a short text (100 bytes and 1 KiB) offered by
//   reference, from the local clipboard's rendering request to the bytes in
//   hand (p50 and p95), against one fetch by value of the same size
//   ("getDataAsyncRequest" and its answer: one round trip of the channel);
//   a 16 and a 64 MiB format (text-like, and bytes deflate cannot shrink)
//   copied by the copy job, against the same bytes deflated at level 1 in
//   64 KiB blocks and sent through a raw loopback TCP socket pair (the work
//   the stream cannot avoid) and against a raw loopback TCP copy of 16 MiB
//   (bytes per second; peak memory, and the block caches' highest level
//   against their budget).
#include "../serialization/ChannelBetween.h"
#include "../serialization/RawTcp.h"
#include "DeflatedTcpCopy.h"
#include "StreamCacheLevel.h"
#include "block_device/BlockDeviceStreamClient.h"
#include "block_device/BlockDeviceStreamServer.h"
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardServer.h"
#include "clipboard/CopyClipboard.h"
#include "clipboard/MemoryClipboard.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "threading/ThreadObj.h"
#include "transport/SourceSinkChannelFactory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace service;
using Clock = std::chrono::steady_clock;

constexpr std::size_t cShortText = 100;
constexpr std::size_t cKiBText = 1024;
constexpr std::size_t cLargeFormat = 16u << 20;

class MemoryPlatform : public ClipboardLCI::Platform {
public:
  ClipboardLCI* makeBinding() override { return new MemoryClipboard(); }
};

SmartPtr<sl::TypeRepository> clipboardTypes()
{
  SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
  ClipboardServer::configureTypeRepository(*types);
  ClipboardClient::configureTypeRepository(*types);
  return types;
}

// "far" holds content, "near" pastes it; joined over loopback TCP.
class Computers {
public:
  Computers() : mNear("near", false, true), mFar("far", false, true)
  {
    ClipboardLCI::platform().replace(&mPlatform);
    mNear.Start();
    mFar.Start();
    far = sl::RPC_Server::Create("far", true, false, false, clipboardTypes(),
                                 sl::ChannelAttributes{sl::CB_RPC_SERVER, "RPC_Server", mFar.getHandle()});
    near = sl::RPC_Server::Create("near", false, false, false, clipboardTypes(),
                                  sl::ChannelAttributes{sl::CB_RPC_SERVER, "RPC_Server", mNear.getHandle()});
    mChannel = std::make_unique<bench::ChannelBetween>(*near, *far, &sl::SourceSinkChannelFactory::createTcpIpStack);
  }
  ~Computers()
  {
    mChannel.reset();
    sl::RPC_Server::Destroy(near);
    sl::RPC_Server::Destroy(far);
    mNear.FinishThread();
    mFar.FinishThread();
    ClipboardLCI::platform().replace(nullptr);
  }

  sl::RPC_Server* far = nullptr;
  sl::RPC_Server* near = nullptr;

private:
  MemoryPlatform mPlatform;
  hx::threading::ThreadObj mNear;
  hx::threading::ThreadObj mFar;
  std::unique_ptr<bench::ChannelBetween> mChannel;
};

std::string filledBytes(std::size_t n)
{
  std::string bytes(n, 'x');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 26);
  return bytes;
}

// Bytes that deflate cannot shrink (a picture already compressed), so the
// block caches hold as much as the copy moves.
std::string randomBytes(std::size_t n)
{
  std::mt19937_64 rng(17);
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; i += 8) {
    const std::uint64_t word = rng();
    std::memcpy(bytes.data() + i, &word, std::min<std::size_t>(8, n - i));
  }
  return bytes;
}

hx::mem::MemoryAtomList atomsOf(const std::string& bytes)
{
  return hx::mem::MemoryAtomList(bytes.data(), static_cast<unsigned>(bytes.size()));
}

hx::mem::MemoryAtomList filled(std::size_t n) { return atomsOf(filledBytes(n)); }

void percentiles(benchmark::State& state, std::vector<double>& micros)
{
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
}

double since(Clock::time_point start)
{
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void PasteByReference(benchmark::State& state)
{
  const auto size = static_cast<std::size_t>(state.range(0));
  Computers computers;
  SmartPtr<ClipboardServer> holder(new ClipboardServer(computers.far, "Content"));
  holder->setClipboardData({{ClipboardFormats::TEXT_FORMAT, filled(size)}});
  SmartPtr<ClipboardServer> system(new ClipboardServer(computers.near, "SystemClipboard"));
  auto* memory = dynamic_cast<MemoryClipboard*>(system->systemClipboard().get());
  system->setClipboardRef(holder->formats(), holder->contentId(), holder->createWeakReference());
  std::vector<double> micros;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const auto pasted = memory->applicationPastes(ClipboardFormats::TEXT_FORMAT);
    micros.push_back(since(start));
    if (!pasted || pasted->size() != size) state.SkipWithError("paste failed");
  }
  percentiles(state, micros);
}
BENCHMARK(PasteByReference)
    ->Arg(cShortText)
    ->Arg(cKiBText)
    ->ArgName("bytes")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Answers by value, counted.
class Answers : public ClipboardRMI::IClipboardEvent {
public:
  void onDataResponse(unsigned int, const FormatData&) override { ++mCount; }
  std::atomic<unsigned> mCount{0};
};

void FetchByValue(benchmark::State& state)
{
  const auto size = static_cast<std::size_t>(state.range(0));
  Computers computers;
  SmartPtr<ClipboardServer> holder(new ClipboardServer(computers.far, "Content"));
  holder->setClipboardData({{ClipboardFormats::TEXT_FORMAT, filled(size)}});
  hx::smart_ptr::HoldAlive hold;
  SmartPtr<ClipboardClient> client(
      dynamic_cast<ClipboardClient*>(computers.near->createRawPtr(hold, holder->createWeakReference(), {}).second));
  client->subscribe(sl::LifeCycleCfg());
  while ((client->getSubscribtionState() & sl::IExternizable::SUBSCRIBED) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  SmartPtr<Answers> answers(new Answers());
  client->subscribeClipboardEvents(answers.get());
  std::vector<double> micros;
  for (auto _ : state) {
    const unsigned expected = answers->mCount.load() + 1;
    const Clock::time_point start = Clock::now();
    client->getClipboardDataAsync(ClipboardFormats::TEXT_FORMAT);
    while (answers->mCount.load() < expected) std::this_thread::yield();
    micros.push_back(since(start));
  }
  percentiles(state, micros);
  client->unsubscribeClipboardEvents(answers.get());
}
BENCHMARK(FetchByValue)
    ->Arg(cShortText)
    ->Arg(cKiBText)
    ->ArgName("bytes")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Peak memory is taken from the moment the source holds its content, so
// that "above start" is what the copies add: the block caches of both ends
// (sampled, against their budget), the bytes the job collects and what
// passes through the channel.
void copyFormat(benchmark::State& state, std::string (*content)(std::size_t))
{
  const auto size = static_cast<std::size_t>(state.range(0)) << 20;
  Computers computers;
  SmartPtr<ClipboardServer> holder(new ClipboardServer(computers.far, "Content"));
  holder->setClipboardData({{ClipboardFormats::BITMAP_FORMAT, atomsOf(content(size))}});
  bench::StreamCacheLevel caches(
      {&block_device::ObjectCache::getSingleton(computers.near, block_device::BlockDeviceStreamClient::getStaticTypeInfo()),
       &block_device::ObjectCache::getSingleton(computers.far, block_device::BlockDeviceStreamServer::getStaticTypeInfo())});
  std::uint64_t collected = 0;
  {
    const bench::PeakMemory memory;
    SmartPtr<CopyClipboard> job(new CopyClipboard());
    for (auto _ : state) {
      job->start(computers.near, holder->createWeakReference(), ClipboardFormats::BITMAP_FORMAT, holder->contentId());
      while (!job->isDone()) {
        caches.sample();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      caches.sample();
      collected = job->data().size();
      if (collected != size) state.SkipWithError("copy failed");
    }
    memory.done(state);
  }
  caches.done(state, collected);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
void CopyLargeFormat(benchmark::State& state) { copyFormat(state, &filledBytes); }
BENCHMARK(CopyLargeFormat)->Arg(16)->Arg(64)->ArgName("MiB")->UseRealTime()->Unit(benchmark::kMillisecond);
void CopyIncompressibleFormat(benchmark::State& state) { copyFormat(state, &randomBytes); }
BENCHMARK(CopyIncompressibleFormat)->Arg(16)->Arg(64)->ArgName("MiB")->UseRealTime()->Unit(benchmark::kMillisecond);

// The reference of the copies above: the same bytes deflated in 64 KiB
// blocks on one thread, sent through raw TCP and read whole on another.
void deflatedTcpCopy(benchmark::State& state, std::string (*content)(std::size_t))
{
  const std::string bytes = content(static_cast<std::size_t>(state.range(0)) << 20);
  const bench::PeakMemory memory;
  {
    bench::DeflatedTcpCopy tcp(bytes);
    for (auto _ : state) benchmark::DoNotOptimize(tcp.copy());
  }
  memory.done(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
void DeflatedTcpCopy(benchmark::State& state) { deflatedTcpCopy(state, &filledBytes); }
BENCHMARK(DeflatedTcpCopy)->Arg(16)->Arg(64)->ArgName("MiB")->UseRealTime()->Unit(benchmark::kMillisecond);
void DeflatedTcpCopyIncompressible(benchmark::State& state) { deflatedTcpCopy(state, &randomBytes); }
BENCHMARK(DeflatedTcpCopyIncompressible)->Arg(16)->Arg(64)->ArgName("MiB")->UseRealTime()->Unit(benchmark::kMillisecond);

// The same bytes from one thread to another over a raw loopback socket,
// each copy acknowledged by one byte.
void RawTcpCopy(benchmark::State& state)
{
  bench::RawTcp tcp(cLargeFormat, false);
  for (auto _ : state) {
    tcp.send();
    tcp.receive(1);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cLargeFormat));
}
BENCHMARK(RawTcpCopy)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
