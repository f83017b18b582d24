// A read of 16 blocks through a file stream server (each block of 64 KiB
// deflated at level 1 as a stream of its own) and the client's assembly of
// the range (each block inflated once, trimmed to the range), against plain
// zlib deflate and inflate at the same level and window on the same
// buffers. Text-like, random and PNG-like (long runs with noise) data.
// Also the stream object cache's trimming over many masters above budget.
#include "block_device/BlockDeviceLCI.h"
#include "block_device/BlockDeviceStreamClient.h"
#include "block_device/BlockDeviceStreamServer.h"
#include "block_device/ObjectCache.h"
#include "io/NotifyInterface.h"
#include "presentation/RPC_Server.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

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

class Device : public BlockDeviceLCI {
public:
  explicit Device(const std::string& data) : mData(data) {}
  bool isOpened() const override { return true; }
  hx::ErrorID open(hx::io::File::AccessMode) override { return hx::NoError; }
  hx::ErrorID close() override { return hx::NoError; }
  hx::ErrorID flush() override { return hx::NoError; }
  unsigned read(hx::mem::MemoryAtomList& out, unsigned n) override
  {
    const std::size_t count = std::min<std::size_t>(n, mData.size() - std::min(mPosition, mData.size()));
    out.push_back(mData.data() + mPosition, static_cast<unsigned>(count));
    mPosition += count;
    return static_cast<unsigned>(count);
  }
  unsigned write(const hx::mem::MemoryAtomList& data) override { return data.size(); }
  hx::ErrorID truncate() override { return hx::NoError; }
  hx::ErrorID seek(int position, hx::io::SEEK_MODE) override
  {
    mPosition = static_cast<std::size_t>(position);
    return hx::NoError;
  }
  unsigned length() const override { return static_cast<unsigned>(mData.size()); }
  void registerNotify(hx::io::NotifyInterface*, hx::io::Notify) override {}
  void unregisterNotify(hx::io::NotifyInterface*) override {}
  void inspectChanges() override {}
  const std::string& mData;
  std::size_t mPosition = 0;
};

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
