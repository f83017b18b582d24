// A serial buffer is made for every message sent or received: its pooled
// new/delete against a heap block of the same size from malloc/free.
#include "presentation/SerialScatterGather.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

void BM_PooledNewDelete(benchmark::State& state)
{
  for (auto _ : state) {
    auto* buffer = new sl::SerialScatterGather;
    benchmark::DoNotOptimize(buffer);
    delete buffer;
  }
}
BENCHMARK(BM_PooledNewDelete);

// The pool's slot alone, without constructing a buffer.
void BM_PoolSlotOnly(benchmark::State& state)
{
  for (auto _ : state) {
    void* slot = sl::SerialScatterGather::operator new(sizeof(sl::SerialScatterGather));
    benchmark::DoNotOptimize(slot);
    sl::SerialScatterGather::operator delete(slot);
  }
}
BENCHMARK(BM_PoolSlotOnly);

void BM_MallocFree(benchmark::State& state)
{
  for (auto _ : state) {
    void* block = std::malloc(sizeof(sl::SerialScatterGather));
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}
BENCHMARK(BM_MallocFree);

// A burst of buffers in flight at once, as a channel's queue holds them.
void BM_PooledBurst(benchmark::State& state)
{
  std::vector<sl::SerialScatterGather*> held(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    for (auto& b : held) b = new sl::SerialScatterGather;
    benchmark::ClobberMemory();
    for (auto* b : held) delete b;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PooledBurst)->Arg(256);

void BM_MallocBurst(benchmark::State& state)
{
  std::vector<void*> held(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    for (auto& b : held) b = std::malloc(sizeof(sl::SerialScatterGather));
    benchmark::ClobberMemory();
    for (void* b : held) std::free(b);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MallocBurst)->Arg(256);

}  // namespace
