// Calls through the RPC service and the services on it, over the SOCKS5
// front of the local service program to 127.0.0.1:8123 behind it, against
// a raw TCP line echo on the same loopback in the same run: "kvs::get"
// round trips one after the other (calls per second), and an
// "echoMultiple" stream of 10000 results to one subscription (results per
// second) against a raw server that writes as many lines for one request.
#include "LocalServiceRun.h"
#include "delegate/FunctorBox.h"
#include "middleware/common/ConnectionOverSocks5Factory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "network/KeyValueService.h"
#include "network/LoopbackService.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "rpc/RpcServiceImpl.h"
#include "service/ServiceRepository.h"
#include "support/FakeNetwork.h"
#include "threading/ThreadObj.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

namespace {

using bench_support::service;

constexpr unsigned kStream = 10000;

const std::string kGetRequest =
    R"({"method":"server/kvs::get","params":["bench~entry"],"id":["mac-1.$1234",7]})"
    "\n";

class Os : public service::OS_AbstractionServiceImpl {
public:
  std::string hostName() const override { return "bench"; }
  long currentProcessId() override { return 1; }
};

// The services of the server link on a thread with a queue, connected.
class Link {
public:
  explicit Link(unsigned short socks5Port) : mThread("bench services", false, true)
  {
    mThread.Start();
    run([&] {
      mNetwork = new service::testing::FakeNetwork;
      mNetwork->setSocks5(sl::Url("127.0.0.1", socks5Port));
      boost::scoped_ptr<service::middleware::JSON_ChannelFactory> factory(
          new service::middleware::ConnectionOverSocks5Factory(sl::Url("127.0.0.1", 8123), mNetwork));
      SmartPtr<service::middleware::RpcEndpoint> endpoint(
          new service::middleware::RpcEndpointOverTransportLayer(mNetwork, factory, 15000));
      mRegistry = std::make_unique<service::ServiceRepository>();
      mRegistry->registerType<Os>();
      mRegistry->registerType<service::RpcServiceImpl>(
          [endpoint](service::Service* made) { service::RpcServiceImpl::configure(made, endpoint, 15000); });
      mRegistry->registerType<service::KeyValueService>();
      mRegistry->registerType<service::LoopbackService>();
      mRpc = mRegistry->instance<service::RpcService>();
      mKvs = mRegistry->instance<service::KeyValueService>();
      mLoopback = mRegistry->instance<service::LoopbackService>();
      mNetwork->setConnected(true);
    });
    for (int i = 0; i < 5000 && !mConnected; ++i) {
      run([&] { mConnected = mRpc->isConnected(); });
      if (!mConnected) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (mConnected) {
      mDone = false;
      run([&] {
        mKvs->combine("bench~entry", {{"a", "1"}, {"b", "2"}}, [this] { finish(); }, [this](hx::ErrorID) { finish(); });
      });
      wait(0);
    }
  }
  ~Link()
  {
    run([&] {
      mKvs.reset();
      mLoopback.reset();
      mRpc.reset();
      mRegistry.reset();
      mNetwork.reset();
    });
    mThread.FinishThread();
  }
  bool connected() const { return mConnected; }

  void run(const std::function<void()>& fn)
  {
    bench_support::runOn(mThread, fn);
  }

  void get()
  {
    start();
    run([&] {
      mKvs->get("bench~entry", [this](const service::KeyValueService::Fields&) { finish(); },
                [this](hx::ErrorID) { finish(); });
    });
    wait(0);
  }
  void echoMultiple(unsigned count)
  {
    start();
    run([&] {
      mLoopback->echoMultiple("ping", count, [this](const std::string&) { result(); },
                              [this](hx::ErrorID) { finish(); });
    });
    wait(count);
  }

private:
  void start()
  {
    std::lock_guard<std::mutex> hold(mLock);
    mDone = false;
    mResults = 0;
  }
  void result()
  {
    std::lock_guard<std::mutex> hold(mLock);
    ++mResults;
  }
  void finish()
  {
    std::lock_guard<std::mutex> hold(mLock);
    mDone = true;
    mChanged.notify_one();
  }
  void wait(unsigned results)
  {
    std::unique_lock<std::mutex> hold(mLock);
    mChanged.wait(hold, [&] { return mDone; });
    if (mResults < results) mShort = true;
  }

  hx::threading::ThreadObj mThread;
  SmartPtr<service::testing::FakeNetwork> mNetwork;
  std::unique_ptr<service::ServiceRepository> mRegistry;
  SmartPtr<service::RpcService> mRpc;
  SmartPtr<service::KeyValueService> mKvs;
  SmartPtr<service::LoopbackService> mLoopback;
  bool mConnected = false;
  std::mutex mLock;
  std::condition_variable mChanged;
  bool mDone = false;
  unsigned mResults = 0;

public:
  bool mShort = false;
};

void BM_KvsGet(benchmark::State& state)
{
  Link link(service().socks5Port());
  if (!link.connected()) {
    state.SkipWithError("the local service cannot be reached");
    return;
  }
  for (auto _ : state) link.get();
  state.SetItemsProcessed(state.iterations());
}

void BM_KvsGet_RawTcpEcho(benchmark::State& state) { bench_support::rawLineEcho(state, kGetRequest, 1); }

void BM_EchoMultiple10000(benchmark::State& state)
{
  Link link(service().socks5Port());
  if (!link.connected()) {
    state.SkipWithError("the local service cannot be reached");
    return;
  }
  for (auto _ : state) link.echoMultiple(kStream);
  if (link.mShort) state.SkipWithError("a stream ended early");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kStream));
}

void BM_EchoMultiple10000_RawTcp(benchmark::State& state)
{
  bench_support::rawLineEcho(state, kGetRequest, static_cast<int>(kStream));
}

BENCHMARK(BM_KvsGet)->UseRealTime();
BENCHMARK(BM_KvsGet_RawTcpEcho)->UseRealTime();
BENCHMARK(BM_EchoMultiple10000)->UseRealTime();
BENCHMARK(BM_EchoMultiple10000_RawTcp)->UseRealTime();

}  // namespace
