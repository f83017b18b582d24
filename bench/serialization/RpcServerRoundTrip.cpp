// Request-response round trips between two RPC servers on work threads of
// their own (the request goes to the far server's object, the answer comes
// back to the near one's), against a ping-pong of two ThreadObj::post calls
// between the same two threads; and calls per second into one object of the
// far server from 1, 4 and 16 sending threads.
#include "delegate/FunctorBox.h"
#include "presentation/IExternizable.h"
#include "presentation/RPC_Server.h"
#include "threading/ThreadInfo.h"
#include "threading/ThreadObj.h"
#include "transport/SourceSinkConnector.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Arrival count with a waiter.
struct Counter {
  void add()
  {
    std::lock_guard<std::mutex> hold(lock);
    ++count;
    changed.notify_all();
  }
  void waitFor(long target)
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return count >= target; });
  }
  std::mutex lock;
  std::condition_variable changed;
  long count = 0;
};

class Echo : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(Echo)

public:
  using SlBaseClass = sl::IExternizable;
  using sl::IExternizable::IExternizable;
  static void reflectClass(sl::ClassRecipe<Echo>& recipe)
  {
    recipe.method("PingRequest", sl::METHOD_REQUEST, &Echo::PingRequest);
    recipe.method("OnPingResponse", sl::METHOD_RESPONSE, &Echo::OnPingResponse);
    recipe.method("CountRequest", sl::METHOD_REQUEST, &Echo::CountRequest);
  }
  void PingRequest(int n) { remoteInvoke(sl::AddressLabel(), &Echo::OnPingResponse, n); }
  void OnPingResponse(int) { mCounter->add(); }
  void CountRequest(int) { mCounter->add(); }
  Counter* mCounter = nullptr;
};

struct Pair {
  Pair() : near("near", false, true), far("far", false, true)
  {
    nearServer = sl::RPC_Server::Create("near", false, false, false, {},
                                        sl::ChannelAttributes{sl::CB_RPC_SERVER, "RPC_Server", near.getHandle()});
    farServer = sl::RPC_Server::Create("far", false, false, false, {},
                                       sl::ChannelAttributes{sl::CB_RPC_SERVER, "RPC_Server", far.getHandle()});
    near.Start();
    far.Start();
    sl::SourceSinkConnector::connect(*nearServer, *farServer);
    while (nearServer->channelState(farServer->getId()) != 3 || farServer->channelState(nearServer->getId()) != 3)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    proxy = new Echo(std::string("echo"));
    proxy->mCounter = &answers;
    nearServer->assignObject(proxy.get());
    server = new Echo(std::string("echo"));
    server->mCounter = &requests;
    farServer->assignObject(server.get());
  }
  ~Pair()
  {
    proxy.reset();
    server.reset();
    sl::RPC_Server::Destroy(nearServer);
    sl::RPC_Server::Destroy(farServer);
    near.FinishThread();
    far.FinishThread();
  }
  hx::threading::ThreadObj near;
  hx::threading::ThreadObj far;
  sl::RPC_Server* nearServer;
  sl::RPC_Server* farServer;
  SmartPtr<Echo> proxy;
  SmartPtr<Echo> server;
  Counter answers;
  Counter requests;
};

void BM_RpcRoundTrip(benchmark::State& state)
{
  Pair pair;
  const int far = pair.farServer->getId();
  long sent = 0;
  for (auto _ : state) {
    pair.proxy->remoteInvoke(sl::AddressLabel(far), &Echo::PingRequest, 1);
    pair.answers.waitFor(++sent);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RpcRoundTrip)->UseRealTime();

template <class F>
SmartPtr<hx::delegate::Foo_w_ArgsBase> callOf(F fn)
{
  return SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctorBox<F>(std::move(fn)));
}

// The same two hops as a bare ping-pong of posted calls.
void BM_PostPingPong(benchmark::State& state)
{
  hx::threading::ThreadObj near("near", false, true);
  hx::threading::ThreadObj far("far", false, true);
  near.Start();
  far.Start();
  Counter answers;
  long sent = 0;
  for (auto _ : state) {
    far.post(callOf([&] { near.post(callOf([&] { answers.add(); })); }));
    answers.waitFor(++sent);
  }
  state.SetItemsProcessed(state.iterations());
  near.FinishThread();
  far.FinishThread();
}
BENCHMARK(BM_PostPingPong)->UseRealTime();

void BM_CallsIntoOneObject(benchmark::State& state)
{
  Pair pair;
  const int far = pair.farServer->getId();
  const int senders = static_cast<int>(state.range(0));
  constexpr int cPerSender = 2000;
  long total = 0;
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int t = 0; t < senders; ++t)
      threads.emplace_back([&] {
        for (int i = 0; i < cPerSender; ++i) pair.proxy->remoteInvoke(sl::AddressLabel(far), &Echo::CountRequest, i);
      });
    for (std::thread& thread : threads) thread.join();
    total += static_cast<long>(senders) * cPerSender;
    pair.requests.waitFor(total);
  }
  state.SetItemsProcessed(total);
}
BENCHMARK(BM_CallsIntoOneObject)->Arg(1)->Arg(4)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
