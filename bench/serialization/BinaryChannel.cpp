// The binary channel over 127.0.0.1, both ends in this process on threads of
// their own, each against the same work done without it in the same run:
// - request-response round trips between two RPC servers joined by a
//   compressing (version 1) or an uncompressed (version 0) channel, against
//   a raw TCP ping-pong of as many bytes each way as one call's package;
// - bulk calls carrying 64 KiB binary arguments, a window in flight, against
//   a raw TCP stream of the same bytes (bytes per second), and the
//   compressing channel also against the same bytes deflated at level 1
//   with the channel's stream parameters and sent over raw TCP; their CPU
//   column is the whole process's, all threads together;
// - the codec: messages of 100 B to 1 MiB of XML encoded by one adapter and
//   decoded by another (compressing, version 1, acknowledgements fed back),
//   against deflate and inflate by zlib with the channel's parameters.
#include "ChannelBetween.h"
#include "EchoServers.h"
#include "RawTcp.h"
#include "delegate/FunctorBox.h"
#include "presentation/SerialScatterGather.h"
#include "threading/CountableEvent.h"
#include "threading/ThreadInfo.h"
#include "threading/ThreadObj.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"
#include "transport/SourceSinkChannelFactory.h"
#include "transport/TransportLayer.h"
#include "transport/UrpHub.h"
#include "transport/Url.h"

#include <benchmark/benchmark.h>
#include <boost/asio.hpp>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Adapter = sl::SourceSink2TransportLayerAdapter;
using Channel = SmartPtr<Adapter>;
using sl::SourceSinkChannelFactory;

constexpr unsigned cBulkBytes = 64 * 1024;
constexpr int cBulkWindow = 32;

using bench::Counter;
using bench::Echo;

using bench::runOn;

// The argument of every bulk call, and the bytes of the streams they are
// measured against: not constant, yet deflate takes them to about a ninth.
const std::string& bulkBytes()
{
  static const std::string bytes = [] {
    std::string made(cBulkBytes, '\0');
    for (std::size_t i = 0; i < made.size(); ++i) made[i] = static_cast<char>((i * 2654435761u) >> 13);
    return made;
  }();
  return bytes;
}

// Joined beside a server to an end of a channel: the sizes of the last
// message that came in.
class Recorder : public sl::SourceSinkConnector {
public:
  Recorder() : SourceSinkConnector(sl::ChannelAttributes{sl::CB_TRANSPORT_CHANNEL, "recorder", {}}) {}
  ~Recorder() override { hx::delegate::CallBack::disconnect_all(); }
  unsigned int getPendingBytes(sl::PriorityLevel) const override { return 0; }
  void logProfile(sl::PriorityLevel) override {}
  void onAddedConnector(int) override {}
  void onRemovedConnector(int, const std::string&) override {}
  void onWriteEvent(SmartPtr<sl::SerialScatterGather>& message) override
  {
    lastBytes = message->mXml.size() + message->mBinary.size();
  }
  std::atomic<unsigned> lastBytes{0};
};

// The two echo servers joined through a binary channel between two
// factories; a hub joins each end.
class ServersOverChannel : public bench::EchoServers {
public:
  explicit ServersOverChannel(const SourceSinkChannelFactory::StackBuilder& builder)
      : mChannel(*nearServer, *farServer, builder), nearSide(mChannel.nearSide())
  {
  }
  // The bytes of one ping's message uncompressed, with its body header and
  // a version-0 package header.
  unsigned wireBytesOfPing(const std::string& text)
  {
    sl::SourceSinkConnector::connect(mChannel.farEnd(), mRecorder);
    while (mRecorder.getNumberConnections() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::uint64_t expected = answers.current() + 1;
    nearEcho->remoteInvoke(sl::AddressLabel(nearSide), &Echo::PingRequest, text);
    answers.waitFor(expected);
    sl::SourceSinkConnector::disconnect(mChannel.farEnd(), mRecorder);
    while (mRecorder.getNumberConnections() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 4 + 9 + mRecorder.lastBytes.load();
  }

private:
  bench::ChannelBetween mChannel;
  Recorder mRecorder;

public:
  const int nearSide;
};

const std::string& pingText()
{
  static const std::string text = "ping 0123456789 abcdefghijklmnopqrstuvwxyz";
  return text;
}

SourceSinkChannelFactory::StackBuilder builderOf(int which)
{
  return which == 0 ? SourceSinkChannelFactory::StackBuilder(&SourceSinkChannelFactory::createTcpIpStack)
                    : SourceSinkChannelFactory::StackBuilder(&SourceSinkChannelFactory::createTcpIpStackwoCompression);
}

void BinaryChannelRoundTrip(benchmark::State& state)
{
  ServersOverChannel pair(builderOf(static_cast<int>(state.range(0))));
  state.counters["wire_bytes"] = pair.wireBytesOfPing(pingText());
  std::uint64_t expected = pair.answers.current();
  for (auto _ : state) {
    pair.nearEcho->remoteInvoke(sl::AddressLabel(pair.nearSide), &Echo::PingRequest, pingText());
    pair.answers.waitFor(++expected);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) == 0 ? "compressing" : "version 0");
}
BENCHMARK(BinaryChannelRoundTrip)->Arg(0)->Arg(1)->UseRealTime();

void BinaryChannelBulkCalls(benchmark::State& state)
{
  ServersOverChannel pair(builderOf(static_cast<int>(state.range(0))));
  hx::mem::MemoryAtomList block;
  block.write(bulkBytes());
  std::uint64_t expected = 0;
  for (auto _ : state) {
    for (int i = 0; i < cBulkWindow; ++i)
      pair.nearEcho->remoteInvoke(sl::AddressLabel(pair.nearSide), &Echo::BulkRequest, block, i);
    expected += static_cast<std::uint64_t>(cBulkWindow) * cBulkBytes;
    pair.received.waitFor(expected);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(expected));
  state.SetLabel(state.range(0) == 0 ? "compressing" : "version 0");
}
BENCHMARK(BinaryChannelBulkCalls)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

using bench::RawTcp;

void RawTcpPingPong(benchmark::State& state)
{
  // As many bytes as a ping's package over the compressing channel.
  static const unsigned size = [] {
    ServersOverChannel pair(builderOf(0));
    return pair.wireBytesOfPing(pingText());
  }();
  RawTcp tcp(size, true);
  for (auto _ : state) {
    tcp.send();
    tcp.receive(size);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["wire_bytes"] = size;
}
BENCHMARK(RawTcpPingPong)->UseRealTime();

void RawTcpStream(benchmark::State& state)
{
  RawTcp tcp(cBulkBytes, false);
  std::uint64_t total = 0;
  for (auto _ : state) {
    for (int i = 0; i < cBulkWindow; ++i) tcp.send();
    tcp.receive(cBulkWindow);
    total += static_cast<std::uint64_t>(cBulkWindow) * cBulkBytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
}
BENCHMARK(RawTcpStream)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// zlib level 1 plus TCP: every block of the bulk calls deflated at level 1
// with the parameters of the channel's streams (window bits 14, memory
// level 7, one stream across all blocks, each block ended with a sync
// flush) on this thread, and sent behind its 4-byte length through a raw
// loopback socket pair to a peer thread, which reads every byte and answers
// each window with one byte. Bytes per second count the blocks before
// deflate, as the channel's case counts its arguments.
class DeflatedTcpStream {
public:
  DeflatedTcpStream() : mAcceptor(mIo, {boost::asio::ip::make_address_v4("127.0.0.1"), 0})
  {
    mPeer = std::thread([this] {
      boost::asio::ip::tcp::socket peer = mAcceptor.accept();
      peer.set_option(boost::asio::ip::tcp::no_delay(true));
      std::vector<unsigned char> in(compressBound(cBulkBytes) + 64);
      boost::system::error_code error;
      for (;;) {
        for (int i = 0; i < cBulkWindow; ++i) {
          unsigned char header[4];
          boost::asio::read(peer, boost::asio::buffer(header, 4), error);
          if (error) return;
          const std::uint32_t size = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                                     (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
          if (size > in.size()) return;
          boost::asio::read(peer, boost::asio::buffer(in.data(), size), error);
          if (error) return;
        }
        const char done = 1;
        boost::asio::write(peer, boost::asio::buffer(&done, 1), error);
        if (error) return;
      }
    });
    mClient.connect(mAcceptor.local_endpoint());
    mClient.set_option(boost::asio::ip::tcp::no_delay(true));
    deflateInit2(&mDeflater, 1, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
    mPacked.resize(4 + deflateBound(&mDeflater, cBulkBytes) + 64);
  }
  ~DeflatedTcpStream()
  {
    deflateEnd(&mDeflater);
    mClient.close();
    mPeer.join();
  }
  DeflatedTcpStream(const DeflatedTcpStream&) = delete;
  DeflatedTcpStream& operator=(const DeflatedTcpStream&) = delete;

  // One block deflated and sent; false when zlib failed.
  bool send(const std::string& block)
  {
    mDeflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
    mDeflater.avail_in = static_cast<uInt>(block.size());
    mDeflater.next_out = mPacked.data() + 4;
    mDeflater.avail_out = static_cast<uInt>(mPacked.size() - 4);
    if (deflate(&mDeflater, Z_SYNC_FLUSH) != Z_OK || mDeflater.avail_in != 0) return false;
    const auto size = static_cast<std::uint32_t>(mPacked.size() - 4 - mDeflater.avail_out);
    for (int i = 0; i < 4; ++i) mPacked[static_cast<std::size_t>(i)] = static_cast<unsigned char>(size >> (24 - 8 * i));
    boost::asio::write(mClient, boost::asio::buffer(mPacked.data(), 4 + size));
    mSent += 4 + size;
    return true;
  }
  // Waits for the peer's answer to a window.
  void windowDone()
  {
    char done = 0;
    boost::asio::read(mClient, boost::asio::buffer(&done, 1));
  }
  std::uint64_t sent() const { return mSent; }

private:
  boost::asio::io_context mIo;
  boost::asio::ip::tcp::acceptor mAcceptor;
  boost::asio::ip::tcp::socket mClient{mIo};
  std::thread mPeer;
  z_stream mDeflater{};
  std::vector<unsigned char> mPacked;
  std::uint64_t mSent = 0;
};

void ZlibLevel1TcpStream(benchmark::State& state)
{
  DeflatedTcpStream tcp;
  std::uint64_t total = 0;
  bool intact = true;
  for (auto _ : state) {
    for (int i = 0; i < cBulkWindow; ++i) intact = tcp.send(bulkBytes()) && intact;
    tcp.windowDone();
    total += static_cast<std::uint64_t>(cBulkWindow) * cBulkBytes;
  }
  if (!intact) state.SkipWithError("deflate failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
  if (total != 0) state.counters["deflated_ratio"] = static_cast<double>(tcp.sent()) / static_cast<double>(total);
}
BENCHMARK(ZlibLevel1TcpStream)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- the codec ---------------------------------------------------------------

// The bottom of a stack in memory: keeps what the adapter writes and hands
// it what it is given.
class Memory : public sl::TransportLayer {
public:
  void accept(const SuccessCallback& onSuccess, const ErrorCallback&) override { open(onSuccess); }
  void connect(const SuccessCallback& onSuccess, const ErrorCallback&) override { open(onSuccess); }
  void close(hx::ErrorID) override {}
  hx::ErrorID read(unsigned int n, hx::mem::MemoryAtomList* out) override
  {
    if (mHeld.size() < n) return hx::sl_WrongState;
    mHeld.pop_front(*out, n);
    return hx::NoError;
  }
  hx::ErrorID readAll(hx::mem::MemoryAtomList* out) override { return read(mHeld.size(), out); }
  void write(const hx::mem::MemoryAtomList& data, const ErrorCallback&) override
  {
    hx::mem::MemoryAtomList copy(data);
    written.push_back(copy);
  }
  void logProfile() override {}
  sl::State state() const override { return sl::CONNECTED; }
  void deliver(hx::mem::MemoryAtomList& bytes)
  {
    mHeld.push_back(bytes);
    mUpper->onReadable();
  }
  hx::mem::MemoryAtomList written;

private:
  void open(const SuccessCallback& onSuccess)
  {
    post2worker(onSuccess);
  }
  hx::mem::MemoryAtomList mHeld;
};

class Arrivals : public sl::SourceSinkConnector {
public:
  Arrivals() : SourceSinkConnector(sl::ChannelAttributes{sl::CB_RPC_SERVER, "arrivals", {}}) {}
  ~Arrivals() override { hx::delegate::CallBack::disconnect_all(); }
  unsigned int getPendingBytes(sl::PriorityLevel) const override { return 0; }
  void logProfile(sl::PriorityLevel) override {}
  void onAddedConnector(int) override {}
  void onRemovedConnector(int, const std::string&) override {}
  void onWriteEvent(SmartPtr<sl::SerialScatterGather>& message) override { bytes += message->mXml.size(); }
  std::uint64_t bytes = 0;
};

// An XML text of `size` bytes that compresses as the system's messages do.
std::string xmlOf(std::size_t size)
{
  std::string text = "<Msg>";
  for (unsigned i = 0; text.size() < size; ++i)
    text += "<Cmd ref=\"screen/tile_" + std::to_string(i % 97) + "\" foo=\"OnTileEvent\"><Val type=\"xs:int\" val=\"" +
            std::to_string(i * 7919u % 100000u) + "\"/></Cmd>";
  text.resize(size);
  return text;
}

// Messages per iteration, so that small ones are not lost in the handover.
int batchOf(std::size_t size) { return static_cast<int>(std::max<std::size_t>(1, (256 * 1024) / size)); }

void BinaryChannelCodec(benchmark::State& state)
{
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const int batch = batchOf(size);
  hx::threading::ThreadObj worker("codec worker", false, true);
  worker.Start();
  Channel sender;
  Channel receiver;
  Memory* senderBelow = nullptr;
  Memory* receiverBelow = nullptr;
  Arrivals arrivals;
  runOn(worker, [&] {
    sender = Adapter::create_wCompression(sl::CB_TRANSPORT_CHANNEL, 7, Adapter::PROTOCOL_VERSION_1);
    receiver = Adapter::create_wCompression(sl::CB_TRANSPORT_CHANNEL, 7, Adapter::PROTOCOL_VERSION_1);
    senderBelow = new Memory;
    receiverBelow = new Memory;
    sender->append(SmartPtr<sl::TransportLayer>(senderBelow));
    receiver->append(SmartPtr<sl::TransportLayer>(receiverBelow));
    sender->connect(Adapter::SuccessCallback(), Adapter::ErrorCallback());
    receiver->accept(Adapter::SuccessCallback(), Adapter::ErrorCallback());
  });
  sl::SourceSinkConnector::connect(*receiver, arrivals);
  SmartPtr<sl::SerialScatterGather> message(new sl::SerialScatterGather());
  message->mXml.write(xmlOf(size));
  message->mPriorityLevel = 3;
  // Hands each side what the other wrote (messages one way, answers back).
  auto exchange = [&] {
    receiverBelow->deliver(senderBelow->written);
    senderBelow->deliver(receiverBelow->written);
  };
  runOn(worker, exchange);
  for (auto _ : state) {
    runOn(worker, [&] {
      for (int i = 0; i < batch; ++i) {
        SmartPtr<sl::SerialScatterGather> copy(new sl::SerialScatterGather(*message));
        sender->onWriteEvent(copy);
        exchange();
      }
    });
  }
  if (arrivals.bytes != static_cast<std::uint64_t>(state.iterations()) * batch * size)
    state.SkipWithError("messages were lost");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * batch * static_cast<std::int64_t>(size));
  sl::SourceSinkConnector::disconnect(*receiver, arrivals);
  runOn(worker, [&] {
    sender.reset();
    receiver.reset();
  });
  worker.FinishThread();
}
BENCHMARK(BinaryChannelCodec)->RangeMultiplier(16)->Range(100, 1 << 20)->UseRealTime();

// zlib alone with the channel's parameters: one stream each way that lives
// across the messages, every message ended with a sync flush.
void ZlibSameParameters(benchmark::State& state)
{
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const int batch = batchOf(size);
  hx::threading::ThreadObj worker("zlib worker", false, true);
  worker.Start();
  const std::string xml = xmlOf(size);
  z_stream deflater{};
  z_stream inflater{};
  deflateInit2(&deflater, 7, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
  inflateInit2(&inflater, 14);
  std::vector<unsigned char> packed(deflateBound(&deflater, static_cast<uLong>(size)) + 64);
  std::vector<unsigned char> unpacked(size);
  bool intact = true;
  for (auto _ : state) {
    runOn(worker, [&] {
      for (int i = 0; i < batch; ++i) {
        deflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(xml.data()));
        deflater.avail_in = static_cast<uInt>(xml.size());
        deflater.next_out = packed.data();
        deflater.avail_out = static_cast<uInt>(packed.size());
        deflate(&deflater, Z_SYNC_FLUSH);
        inflater.next_in = packed.data();
        inflater.avail_in = static_cast<uInt>(packed.size() - deflater.avail_out);
        inflater.next_out = unpacked.data();
        inflater.avail_out = static_cast<uInt>(unpacked.size());
        inflate(&inflater, Z_SYNC_FLUSH);
        intact = intact && inflater.avail_out == 0;
      }
    });
  }
  if (!intact) state.SkipWithError("zlib lost bytes");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * batch * static_cast<std::int64_t>(size));
  deflateEnd(&deflater);
  inflateEnd(&inflater);
  worker.FinishThread();
}
BENCHMARK(ZlibSameParameters)->RangeMultiplier(16)->Range(100, 1 << 20)->UseRealTime();

}  // namespace
