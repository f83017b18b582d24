// A read of 16 blocks through a file stream server (each block of 64 KiB
// deflated at level 1 as a stream of its own) and the client's assembly of
// the range (each block inflated once, trimmed to the range), against plain
// zlib deflate and inflate at the same level and window on the same
// buffers. Text-like, random and PNG-like (long runs with noise) data.
// Also a copy of 16 and 64 MiB from one RPC server to another over the
// loopback binary channel (a client's read of a file stream) against the
// same bytes deflated at level 1 in 64 KiB blocks and sent through a raw
// loopback TCP socket pair (the work the protocol cannot avoid) and a raw
// loopback TCP copy of as many bytes, each with its peak memory (and the
// client's block cache at its highest against its budget), and the
// stream object cache's trimming over many masters above budget.
#include "../serialization/ChannelBetween.h"
#include "../serialization/RawTcp.h"
#include "DeflatedTcpCopy.h"
#include "MemoryBlockDevice.h"
#include "StreamCacheLevel.h"
#include "StreamReading.h"
#include "block_device/BlockDeviceLCI.h"
#include "block_device/BlockDeviceStreamClient.h"
#include "block_device/BlockDeviceStreamServer.h"
#include "block_device/ObjectCache.h"
#include "io/NotifyInterface.h"
#include "presentation/RPC_Server.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using bench::anchorOf;
using bench::waitFor;
using namespace service::block_device;
constexpr unsigned kBlocks = 16;
constexpr unsigned kBlock = BlockDeviceStreamRMI::cChunkSize;

std::string makeData(int kind)
{
  std::mt19937 rng(11);
  std::string s(kBlocks * kBlock, '\0');
  if (kind == 0) {
    static const char* words[] = {"the ", "stream ", "block ", "reads ", "clipboard ", "of ", "a ", "text\n"};
    std::string t;
    while (t.size() < s.size()) t += words[rng() % 8];
    s = t.substr(0, s.size());
  } else if (kind == 1) {
    for (char& c : s) c = static_cast<char>(rng());
  } else {
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i / 97) % 7 == 0 ? rng() : (i / 4096) & 0xFF);
  }
  return s;
}

using Device = bench::MemoryBlockDevice;

// Hands every block it sends to the read being assembled.
class AssemblingServer : public BlockDeviceStreamServer {
public:
  using BlockDeviceStreamServer::BlockDeviceStreamServer;
  void onReadBytesEvent(int id, int block, const hx::mem::MemoryAtomList& data, bool compressed,
                        service::events::EVENT_PROPERTIES properties) override
  {
    BlockDeviceStreamServer::onReadBytesEvent(id, block, data, compressed, properties);
    mRead->append(static_cast<std::uint32_t>(block), data, compressed, (properties & 1) != 0, (properties & 2) != 0);
  }
  BlockDeviceStreamClient::PendingReadRequest* mRead = nullptr;
};

void BM_StreamRead(benchmark::State& state)
{
  const std::string data = makeData(static_cast<int>(state.range(0)));
  SmartPtr<sl::IExternizable> parent(new sl::IExternizable(std::string("bench")));
  SmartPtr<Device> device(new Device(data));
  // No hash: the server keeps no block cache, so every read deflates.
  SmartPtr<AssemblingServer> server(
      new AssemblingServer(*parent, "", device, SHARE_PROPERTIES(1), false, "stream", false));
  server->openAsyncRequest(1, hx::io::File::AccessMode(1));
  for (auto _ : state) {
    BlockDeviceStreamClient::PendingReadRequest read(0, kBlocks * kBlock, 2);
    server->mRead = &read;
    for (unsigned b = 0; b < kBlocks; ++b) server->readBlockRequest(static_cast<int>(10 + b), b);
    hx::mem::MemoryAtomList out;
    read.move(out, nullptr);
    if (out.size() != data.size()) std::abort();
    benchmark::DoNotOptimize(out.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
  server->stopFileObserver();
}
BENCHMARK(BM_StreamRead)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"text0_random1_png2"});

void BM_ZlibBlocks(benchmark::State& state)
{
  const std::string data = makeData(static_cast<int>(state.range(0)));
  std::string packed(compressBound(kBlock) + 64, '\0');
  std::string plain(kBlock, '\0');
  for (auto _ : state) {
    for (unsigned b = 0; b < kBlocks; ++b) {
      z_stream d{};
      deflateInit2(&d, 1, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
      d.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + b * kBlock));
      d.avail_in = kBlock;
      d.next_out = reinterpret_cast<Bytef*>(packed.data());
      d.avail_out = static_cast<uInt>(packed.size());
      deflate(&d, Z_FINISH);
      const uLong produced = d.total_out;
      deflateEnd(&d);
      z_stream i{};
      inflateInit2(&i, 14);
      i.next_in = reinterpret_cast<Bytef*>(packed.data());
      i.avail_in = static_cast<uInt>(produced);
      i.next_out = reinterpret_cast<Bytef*>(plain.data());
      i.avail_out = kBlock;
      inflate(&i, Z_FINISH);
      inflateEnd(&i);
      benchmark::DoNotOptimize(plain.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_ZlibBlocks)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"text0_random1_png2"});

// ---- a copy between two servers --------------------------------------------------

// The source of a copy: the 1 MiB unit of its kind repeated to `mib` MiB.
std::string copySource(int kind, std::int64_t mib)
{
  const std::string unit = makeData(kind);
  std::string data;
  data.reserve(static_cast<std::size_t>(mib) << 20);
  while (data.size() < (static_cast<std::size_t>(mib) << 20)) data += unit;
  return data;
}

// The home server holds a device of 16 or 64 MiB under "home/file"; the client
// server reads it through a master and a slave of a hash of their own per
// round, so no block comes from a cache. The server keeps none either.
void BM_StreamCopyOverChannel(benchmark::State& state)
{
  const std::string data = copySource(static_cast<int>(state.range(0)), state.range(1));
  const auto copyBytes = static_cast<std::uint32_t>(data.size());
  const bench::PeakMemory memory;
  std::uint64_t collected = 0;
  hx::threading::ThreadObj homeThread("home", false, true);
  hx::threading::ThreadObj clientThread("client", false, true);
  homeThread.Start();
  clientThread.Start();
  sl::RPC_Server* home = sl::RPC_Server::Create(
      "home", true, false, false, {}, sl::ChannelAttributes{sl::CB_RPC_SERVER, sl::RPC_Server::cChannelName, homeThread.getHandle()});
  sl::RPC_Server* client = sl::RPC_Server::Create(
      "client", false, false, false, {},
      sl::ChannelAttributes{sl::CB_RPC_SERVER, sl::RPC_Server::cChannelName, clientThread.getHandle()});
  {
    bench::ChannelBetween channel(*client, *home, &sl::SourceSinkChannelFactory::createTcpIpStack);
    SmartPtr<sl::IExternizable> homeParent = anchorOf(sl::IS_SERVER);
    SmartPtr<sl::IExternizable> clientParent = anchorOf(sl::IS_CLIENT);
    SmartPtr<Device> device(new Device(data));
    SmartPtr<BlockDeviceStreamServer> server(
        new BlockDeviceStreamServer(*homeParent, "", device, SHARE_PROPERTIES(1), false, "file", false));
    server->setWorkBehaviour(sl::IS_SERVER);
    home->assignObject(server.get());
    // The server has no hash and keeps no blocks; the client's master does.
    bench::StreamCacheLevel caches(
        {&ObjectCache::getSingleton(client, BlockDeviceStreamClient::getStaticTypeInfo())});
    int round = 0;
    for (auto _ : state) {
      state.PauseTiming();
      const std::string hash = "copy-" + std::to_string(round++);
      bench::StreamForReading stream = bench::openForReading(*clientParent, *client, hash, "home/file");
      if (stream.error) {
        state.SkipWithError(stream.error);
        break;
      }
      SmartPtr<BlockDeviceStreamClient>& slave = stream.slave;
      state.ResumeTiming();
      const std::uint32_t id = slave->read(0, copyBytes);
      std::pair<const hx::mem::MemoryAtomList*, hx::ErrorID> got{nullptr, hx::NoError};
      const bool finished = waitFor([&] {
        caches.sample();
        got = slave->getFinishedReadRequest(static_cast<int>(id));
        return got.first != nullptr;
      });
      state.PauseTiming();
      caches.sample();
      if (!finished || got.second != hx::NoError || got.first->size() != copyBytes) {
        state.SkipWithError("the copy did not arrive whole");
        break;
      }
      collected = got.first->size();
      slave->removeFinishedReadRequest(static_cast<int>(id));
      slave->close();
      slave = nullptr;
      stream.master = nullptr;
      state.ResumeTiming();
    }
    server->stopFileObserver();
    server = nullptr;
    caches.done(state, collected);
  }
  sl::RPC_Server::Destroy(home);
  sl::RPC_Server::Destroy(client);
  homeThread.FinishThread();
  clientThread.FinishThread();
  memory.done(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * copyBytes);
}
BENCHMARK(BM_StreamCopyOverChannel)
    ->ArgsProduct({{0, 1}, {16, 64}})
    ->ArgNames({"text0_random1", "MiB"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The reference of the copy above: the same bytes deflated in 64 KiB blocks
// on one thread, sent through raw TCP and read whole on another.
void BM_DeflatedTcpCopy(benchmark::State& state)
{
  const std::string data = copySource(static_cast<int>(state.range(0)), state.range(1));
  const bench::PeakMemory memory;
  {
    bench::DeflatedTcpCopy tcp(data);
    for (auto _ : state) benchmark::DoNotOptimize(tcp.copy());
  }
  memory.done(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_DeflatedTcpCopy)
    ->ArgsProduct({{0, 1}, {16, 64}})
    ->ArgNames({"text0_random1", "MiB"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_RawTcpCopy(benchmark::State& state)
{
  constexpr std::uint32_t kCopyBytes = 16u << 20;
  constexpr std::size_t kChunk = 64 * 1024;
  constexpr std::size_t kChunks = kCopyBytes / kChunk;
  bench::RawTcp tcp(kChunk, false);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kChunks; ++i) tcp.send();
    tcp.receive(kChunks);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kCopyBytes);
}
BENCHMARK(BM_RawTcpCopy)->UseRealTime()->Unit(benchmark::kMillisecond);

// A master whose content refills for every round.
class Master : public BasicObjectProxy<sl::IExternizable> {
public:
  Master(const sl::IExternizable& parent, int n)
      : BasicObjectProxy<sl::IExternizable>(parent, "m" + std::to_string(n), false, true)
  {
    mHash = "h" + std::to_string(n);
  }
  void syncWith(const ObjectProxyLCI*) override {}
  void freeContent(std::uint32_t bytes) override
  {
    const std::uint64_t freed = std::min<std::uint64_t>(bytes, getInstanceSize());
    addInstanceSize(-static_cast<std::int64_t>(freed));
  }
  void refill(std::uint64_t bytes, std::uint64_t usedMs)
  {
    addInstanceSize(static_cast<std::int64_t>(bytes) - static_cast<std::int64_t>(getInstanceSize()));
    mLastAccessMs = usedMs;
  }
};

void BM_ReshapeCache(benchmark::State& state)
{
  const int masters = static_cast<int>(state.range(0));
  sl::RPC_Server* rpc = sl::RPC_Server::Create("B", false, false, false, SmartPtr<sl::TypeRepository>(),
                                               sl::ChannelAttributes{sl::CB_RPC_SERVER, sl::RPC_Server::cChannelName, {}});
  SmartPtr<sl::IExternizable> parent(new sl::IExternizable(std::string("bench")));
  std::vector<SmartPtr<Master>> all;
  for (int n = 0; n < masters; ++n) {
    all.emplace_back(new Master(*parent, n));
    rpc->assignObject(all.back().get());
  }
  ObjectCache& cache = ObjectCache::getSingleton(all.front().get());
  // Twice the budget, spread over all masters.
  const std::uint64_t each = 2ull * ObjectCache::cBudgetBytes / static_cast<unsigned>(masters);
  for (auto _ : state) {
    state.PauseTiming();
    for (int n = 0; n < masters; ++n) all[static_cast<std::size_t>(n)]->refill(each, static_cast<std::uint64_t>((n * 7919) % masters));
    state.ResumeTiming();
    cache.reshapeCache(ObjectCache::cBudgetBytes);
    if (cache.getCacheLevel() > ObjectCache::cBudgetBytes) std::abort();
  }
  all.clear();
  sl::RPC_Server::Destroy(rpc);
}
BENCHMARK(BM_ReshapeCache)->Arg(100)->Arg(1000);

}  // namespace
