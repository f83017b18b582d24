// Request-response round trips between two RPC servers on work threads of
// their own (the request goes to the far server's object, the answer comes
// back to the near one's), against a ping-pong of two ThreadObj::post calls
// between the same two threads; and calls per second into one object of the
// far server from 1, 4 and 16 sending threads.
#include "EchoServers.h"
#include "delegate/FunctorBox.h"
#include "threading/ThreadInfo.h"
#include "threading/ThreadObj.h"
#include "transport/SourceSinkConnector.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::Counter;
using bench::Echo;

// The two servers joined directly.
struct Pair : bench::EchoServers {
  Pair()
  {
    sl::SourceSinkConnector::connect(*nearServer, *farServer);
    while (nearServer->channelState(farServer->getId()) != sl::CONNECTOR_GRANTED ||
           farServer->channelState(nearServer->getId()) != sl::CONNECTOR_GRANTED)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

void BM_RpcRoundTrip(benchmark::State& state)
{
  Pair pair;
  const int far = pair.farServer->getId();
  const std::string text = "1";
  std::uint64_t sent = 0;
  for (auto _ : state) {
    pair.nearEcho->remoteInvoke(sl::AddressLabel(far), &Echo::PingRequest, text);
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
  std::uint64_t sent = 0;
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
  std::uint64_t total = 0;
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (int t = 0; t < senders; ++t)
      threads.emplace_back([&] {
        for (int i = 0; i < cPerSender; ++i) pair.nearEcho->remoteInvoke(sl::AddressLabel(far), &Echo::CountRequest, i);
      });
    for (std::thread& thread : threads) thread.join();
    total += static_cast<std::uint64_t>(senders) * cPerSender;
    pair.received.waitFor(total);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
}
BENCHMARK(BM_CallsIntoOneObject)->Arg(1)->Arg(4)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
