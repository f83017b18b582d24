// The clipboard between two RPC servers joined over a loopback TCP binary
// channel (as two computers would be):
//   the paste latency of a short text offered by reference, from the local
//   clipboard's rendering request to the bytes in hand (p50 and p95), against
//   one fetch by value ("getDataAsyncRequest" and its answer);
//   a 16 MiB format copied by the copy job, against a raw loopback TCP copy
//   of the same bytes (bytes per second).
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardServer.h"
#include "clipboard/CopyClipboard.h"
#include "clipboard/MemoryClipboard.h"
#include "presentation/RPC_Server.h"
#include "presentation/TypeRepository.h"
#include "delegate/FunctorBox.h"
#include "threading/ThreadObj.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"
#include "transport/SourceSinkChannelFactory.h"
#include "transport/UrpHub.h"
#include "transport/Url.h"

#include <benchmark/benchmark.h>
#include <boost/asio.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace service;
using Channel = SmartPtr<sl::SourceSink2TransportLayerAdapter>;
using Clock = std::chrono::steady_clock;

constexpr std::size_t cShortText = 100;
constexpr std::size_t cLargeFormat = 16u << 20;

// Runs `call` on `thread` and waits for it.
void runOn(hx::threading::ThreadObj& thread, const std::function<void()>& call)
{
  std::promise<void> done;
  auto body = [&] {
    call();
    done.set_value();
  };
  thread.post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctorBox<decltype(body)>(std::move(body))));
  done.get_future().wait();
}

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

// "far" holds content, "near" pastes it; joined by URP hubs over loopback TCP.
class Computers {
public:
  Computers() : mOwner("bench owner", false, true), mNear("near", false, true), mFar("far", false, true)
  {
    ClipboardLCI::platform().replace(&mPlatform);
    mOwner.Start();
    mNear.Start();
    mFar.Start();
    far = sl::RPC_Server::Create("far", true, false, false, clipboardTypes(),
                                 sl::ChannelAttributes{sl::CB_RPC_SERVER, "RPC_Server", mFar.getHandle()});
    near = sl::RPC_Server::Create("near", false, false, false, clipboardTypes(),
                                  sl::ChannelAttributes{sl::CB_RPC_SERVER, "RPC_Server", mNear.getHandle()});
    std::promise<int> port;
    std::promise<void> accepted;
    std::promise<void> connected;
    const auto builder = &sl::SourceSinkChannelFactory::createTcpIpStack;
    runOn(mOwner, [&] {
      mListening = new sl::SourceSinkChannelFactory;
      mConnecting = new sl::SourceSinkChannelFactory;
      mFarHub = std::make_unique<sl::UrpHub>(*far);
      mNearHub = std::make_unique<sl::UrpHub>(*near);
      mListening->listen(
          sl::Url(std::string("127.0.0.1"), 0u), builder,
          [&](const Channel& c) {
            mFarEnd = c;
            accepted.set_value();
          },
          [&port](const sl::Url& bound) { port.set_value(bound.getPortAsInt()); }, [](hx::ErrorID) {});
    });
    mConnecting->connect(
        sl::Url(std::string("127.0.0.1"), static_cast<unsigned>(port.get_future().get())), builder,
        [&](const Channel& c) {
          mNearEnd = c;
          connected.set_value();
        },
        [](hx::ErrorID) {});
    accepted.get_future().wait();
    connected.get_future().wait();
    runOn(mOwner, [this] {
      mFarHub->add(SmartPtr<sl::SourceSinkConnector>(mFarEnd.get()));
      mNearHub->add(SmartPtr<sl::SourceSinkConnector>(mNearEnd.get()));
    });
    while (near->channelState(mNearEnd->getId()) != sl::CONNECTOR_GRANTED)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Computers()
  {
    runOn(mOwner, [this] {
      mNearHub->exit();
      mFarHub->exit();
      mNearHub.reset();
      mFarHub.reset();
      mNearEnd.reset();
      mFarEnd.reset();
      mListening.reset();
      mConnecting.reset();
    });
    sl::RPC_Server::Destroy(near);
    sl::RPC_Server::Destroy(far);
    mNear.FinishThread();
    mFar.FinishThread();
    mOwner.FinishThread();
    ClipboardLCI::platform().replace(nullptr);
  }

  sl::RPC_Server* far = nullptr;
  sl::RPC_Server* near = nullptr;

private:
  MemoryPlatform mPlatform;
  hx::threading::ThreadObj mOwner;
  hx::threading::ThreadObj mNear;
  hx::threading::ThreadObj mFar;
  SmartPtr<sl::SourceSinkChannelFactory> mListening;
  SmartPtr<sl::SourceSinkChannelFactory> mConnecting;
  std::unique_ptr<sl::UrpHub> mNearHub;
  std::unique_ptr<sl::UrpHub> mFarHub;
  Channel mNearEnd;
  Channel mFarEnd;
};

hx::mem::MemoryAtomList filled(std::size_t n)
{
  std::string bytes(n, 'x');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 26);
  return hx::mem::MemoryAtomList(bytes.data(), static_cast<unsigned>(bytes.size()));
}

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
  Computers computers;
  SmartPtr<ClipboardServer> holder(new ClipboardServer(computers.far, "Content"));
  holder->setClipboardData({{ClipboardFormats::TEXT_FORMAT, filled(cShortText)}});
  SmartPtr<ClipboardServer> system(new ClipboardServer(computers.near, "SystemClipboard"));
  auto* memory = dynamic_cast<MemoryClipboard*>(system->systemClipboard().get());
  system->setClipboardRef(holder->formats(), holder->contentId(), holder->createWeakReference());
  std::vector<double> micros;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const auto pasted = memory->applicationPastes(ClipboardFormats::TEXT_FORMAT);
    micros.push_back(since(start));
    if (!pasted || pasted->size() != cShortText) state.SkipWithError("paste failed");
  }
  percentiles(state, micros);
}
BENCHMARK(PasteByReference)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Answers by value, counted.
class Answers : public ClipboardRMI::IClipboardEvent {
public:
  void onDataResponse(unsigned int, const FormatData&) override { ++mCount; }
  std::atomic<unsigned> mCount{0};
};

void FetchByValue(benchmark::State& state)
{
  Computers computers;
  SmartPtr<ClipboardServer> holder(new ClipboardServer(computers.far, "Content"));
  holder->setClipboardData({{ClipboardFormats::TEXT_FORMAT, filled(cShortText)}});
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
BENCHMARK(FetchByValue)->UseRealTime()->Unit(benchmark::kMicrosecond);

void CopyLargeFormat(benchmark::State& state)
{
  Computers computers;
  SmartPtr<ClipboardServer> holder(new ClipboardServer(computers.far, "Content"));
  holder->setClipboardData({{ClipboardFormats::BITMAP_FORMAT, filled(cLargeFormat)}});
  SmartPtr<CopyClipboard> job(new CopyClipboard());
  for (auto _ : state) {
    job->start(computers.near, holder->createWeakReference(), ClipboardFormats::BITMAP_FORMAT, holder->contentId());
    while (!job->isDone()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (job->data().size() != cLargeFormat) state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cLargeFormat));
}
BENCHMARK(CopyLargeFormat)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same bytes from one thread to another over a raw loopback socket.
void RawTcpCopy(benchmark::State& state)
{
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
  std::thread sender([&] {
    boost::asio::ip::tcp::socket peer = acceptor.accept();
    std::vector<char> block(cLargeFormat, 'x');
    char go = 0;
    boost::system::error_code error;
    for (;;) {
      boost::asio::read(peer, boost::asio::buffer(&go, 1), error);
      if (error) return;
      boost::asio::write(peer, boost::asio::buffer(block), error);
      if (error) return;
    }
  });
  boost::asio::ip::tcp::socket socket(io);
  socket.connect(acceptor.local_endpoint());
  std::vector<char> in(cLargeFormat);
  for (auto _ : state) {
    const char go = 1;
    boost::asio::write(socket, boost::asio::buffer(&go, 1));
    boost::asio::read(socket, boost::asio::buffer(in));
  }
  socket.close();
  sender.join();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cLargeFormat));
}
BENCHMARK(RawTcpCopy)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
