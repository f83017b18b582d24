// One time-out check over 10^5 pending one-shot calls of which a few have
// expired: the endpoint's selection of the oldest call with the removal of
// each expired one. Its cost should follow the expired calls, not the
// pending ones; the reference is a full scan of the same map for the
// expired calls, which is what a check without the ordering would do.
#include "middleware/common/RpcEndpointOverTransportLayer.h"

#include <benchmark/benchmark.h>

namespace {

using Endpoint = service::middleware::RpcEndpointOverTransportLayer;
using Pending = std::map<std::uint32_t, Endpoint::PendingCall>;

constexpr std::uint32_t kPending = 100000;
constexpr std::uint64_t kTimeOut = 15000;
constexpr std::uint64_t kNow = 1000000;

// The first `expired` calls are older than the time-out.
Pending make(std::uint32_t expired)
{
  Pending pending;
  for (std::uint32_t n = 0; n < kPending; ++n)
    pending[n].mCreated = n < expired ? kNow - kTimeOut - 1000 + n : kNow - 10;
  return pending;
}

// Runs `check` (which fails and removes the expired calls) once per
// iteration and puts the removed calls back outside the timing.
template <class Check>
void measure(benchmark::State& state, Check check)
{
  const auto expired = static_cast<std::uint32_t>(state.range(0));
  Pending pending = make(expired);
  const Pending removed(pending.begin(), std::next(pending.begin(), expired));
  for (auto _ : state) {
    benchmark::DoNotOptimize(check(pending));
    state.PauseTiming();
    pending.insert(removed.begin(), removed.end());
    state.ResumeTiming();
  }
  state.counters["expired"] = expired;
}

void BM_TimeOutCheck(benchmark::State& state)
{
  measure(state, [](Pending& pending) {
    std::uint32_t failed = 0;
    while (const auto n = Endpoint::oldestExpired(pending, kPending, kNow, kTimeOut)) {
      pending.erase(*n);
      ++failed;
    }
    return failed;
  });
}

void BM_TimeOutCheck_FullScan(benchmark::State& state)
{
  measure(state, [](Pending& pending) {
    std::uint32_t failed = 0;
    for (auto it = pending.begin(); it != pending.end();) {
      if (kNow - it->second.mCreated > kTimeOut) {
        it = pending.erase(it);
        ++failed;
      } else {
        ++it;
      }
    }
    return failed;
  });
}

BENCHMARK(BM_TimeOutCheck)->Arg(0)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_TimeOutCheck_FullScan)->Arg(0)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
