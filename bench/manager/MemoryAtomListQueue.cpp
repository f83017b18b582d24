// Messages of 64 B and 64 KiB appended to and popped from the front of a
// chained buffer, against the same through a std::vector<char>.
#include "mem/MemoryAtomList.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using hx::mem::MemoryAtomList;

constexpr int kMessages = 16;  // in the queue at a time

void BM_ChainedBufferQueue(benchmark::State& state)
{
  const auto n = static_cast<unsigned>(state.range(0));
  const std::string message(n, 'm');
  std::vector<char> out(n);
  MemoryAtomList queue;
  for (auto _ : state) {
    for (int i = 0; i < kMessages; ++i) queue.push_back(message.data(), n);
    for (int i = 0; i < kMessages; ++i) queue.pop_front(out.data(), n);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kMessages * n);
}

// The transport's way: popped messages move into lists of their own.
void BM_ChainedBufferQueueMoveOut(benchmark::State& state)
{
  const auto n = static_cast<unsigned>(state.range(0));
  const std::string message(n, 'm');
  MemoryAtomList queue;
  for (auto _ : state) {
    for (int i = 0; i < kMessages; ++i) queue.push_back(message.data(), n);
    for (int i = 0; i < kMessages; ++i) {
      MemoryAtomList popped;
      queue.pop_front(popped, n);
      benchmark::DoNotOptimize(popped.size());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kMessages * n);
}

void BM_VectorQueue(benchmark::State& state)
{
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string message(n, 'm');
  std::vector<char> out(n);
  std::vector<char> queue;
  for (auto _ : state) {
    for (int i = 0; i < kMessages; ++i) queue.insert(queue.end(), message.begin(), message.end());
    for (int i = 0; i < kMessages; ++i) {
      std::memcpy(out.data(), queue.data(), n);
      queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(n));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kMessages * static_cast<std::int64_t>(n));
}

}  // namespace

BENCHMARK(BM_ChainedBufferQueue)->Arg(64)->Arg(64 << 10);
BENCHMARK(BM_ChainedBufferQueueMoveOut)->Arg(64)->Arg(64 << 10);
BENCHMARK(BM_VectorQueue)->Arg(64)->Arg(64 << 10);
