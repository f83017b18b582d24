// Calls through the JSON-RPC endpoint to the local service program on
// loopback, against a raw TCP line echo in the same run: one-shot calls
// answered one after the other (calls per second), and an "echoMultiple"
// stream of results to one subscription (results per second) against a raw
// server that writes as many lines for one request.
#include "delegate/FunctorBox.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "support/FakeNetwork.h"
#include "threading/ThreadObj.h"
#include "LocalServiceRun.h"

#include <benchmark/benchmark.h>


#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

using Endpoint = service::middleware::RpcEndpointOverTransportLayer;
using service::middleware::Addr;
using bench_support::service;

const std::string kRequest =
    R"({"method":"server/loopback::echo","params":["ping",12345],"id":["local_client_priv_u_session_1_app_client",7]})"
    "\n";

// An endpoint connected to the service, on a thread with a queue.
class Client {
public:
  explicit Client(unsigned short port) : mThread("bench endpoint", false, true)
  {
    mThread.Start();
    run([&] {
      mNetwork = new service::testing::FakeNetwork;
      boost::scoped_ptr<service::middleware::JSON_ChannelFactory> factory(
          new service::middleware::LocalConnectionFactory(sl::Url("127.0.0.1", port), mNetwork));
      mEndpoint = new Endpoint(mNetwork, factory, 15000);
      mNetwork->setConnected(true);
    });
    for (int i = 0; i < 5000 && !run([&] { mConnected = mEndpoint->isConnected(); }, true); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Client()
  {
    run([&] {
      mEndpoint.reset();
      mNetwork.reset();
    });
    mThread.FinishThread();
  }
  bool connected() const { return mConnected; }

  // Runs fn on the endpoint's thread; with `check`, returns mConnected.
  bool run(const std::function<void()>& fn, bool check = false)
  {
    bench_support::runOn(mThread, fn);
    return check && mConnected;
  }

  // Sends a call and waits until `until` results or an error came.
  void callAndWait(bool subscription, const std::string& method, const std::string& params, std::uint64_t results)
  {
    std::unique_lock<std::mutex> hold(mLock);
    mResults = 0;
    mEnded = false;
    hold.unlock();
    run([&] {
      const auto onResult = [this](const std::string&) {
        std::lock_guard<std::mutex> guard(mLock);
        ++mResults;
        mChanged.notify_one();
      };
      const auto onError = [this](hx::ErrorID) {
        std::lock_guard<std::mutex> guard(mLock);
        mEnded = true;
        mChanged.notify_one();
      };
      if (subscription)
        mEndpoint->res(Addr(method), params, onResult, onError);
      else
        mEndpoint->rpc(Addr(method), params, onResult, onError);
    });
    hold.lock();
    mChanged.wait(hold, [&] { return mEnded || mResults >= results; });
  }

private:
  hx::threading::ThreadObj mThread;
  SmartPtr<service::testing::FakeNetwork> mNetwork;
  SmartPtr<Endpoint> mEndpoint;
  bool mConnected = false;
  std::mutex mLock;
  std::condition_variable mChanged;
  std::uint64_t mResults = 0;
  bool mEnded = false;
};

void BM_OneShotCalls(benchmark::State& state)
{
  Client client(service().rpcPort());
  if (!client.connected()) {
    state.SkipWithError("the local service cannot be reached");
    return;
  }
  for (auto _ : state) client.callAndWait(false, "server/loopback::echo", R"(["ping",12345])", 1);
  state.SetItemsProcessed(state.iterations());
}

void BM_OneShotCalls_RawTcpEcho(benchmark::State& state) { bench_support::rawLineEcho(state, kRequest, 1); }

void BM_EchoMultiple(benchmark::State& state)
{
  const auto count = static_cast<std::uint64_t>(state.range(0));
  Client client(service().rpcPort());
  if (!client.connected()) {
    state.SkipWithError("the local service cannot be reached");
    return;
  }
  for (auto _ : state)
    client.callAndWait(true, "server/loopback::echoMultiple", "[\"ping\"," + std::to_string(count) + "]",
                       count + 1);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

void BM_EchoMultiple_RawTcp(benchmark::State& state)
{
  bench_support::rawLineEcho(state, kRequest, static_cast<int>(state.range(0)));
}

BENCHMARK(BM_OneShotCalls)->UseRealTime();
BENCHMARK(BM_OneShotCalls_RawTcpEcho)->UseRealTime();
BENCHMARK(BM_EchoMultiple)->Arg(1000)->UseRealTime();
BENCHMARK(BM_EchoMultiple_RawTcp)->Arg(1000)->UseRealTime();

}  // namespace
