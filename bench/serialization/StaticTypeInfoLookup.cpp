// The record look-up every value codec makes on each call: getStaticTypeInfo
// of a record that is already built (a read hold on the create lock and a
// pointer read), from 1, 4 and 16 threads, against the plain form of the
// same work: a std::shared_mutex read hold and a pointer read.
#include "Reflection.h"

#include <benchmark/benchmark.h>

#include <shared_mutex>
#include <vector>

namespace {

void BM_GetStaticTypeInfo(benchmark::State& state)
{
  using Record = sl::RpcProperty<std::vector<int>>;
  benchmark::DoNotOptimize(Record::getStaticTypeInfo());
  for (auto _ : state) {
    benchmark::DoNotOptimize(Record::getStaticTypeInfo());
  }
}
BENCHMARK(BM_GetStaticTypeInfo)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

std::shared_mutex gReference;
sl::TypeInfo* const gReferenceSlot = sl::RpcProperty<std::vector<int>>::getStaticTypeInfo();

void BM_SharedMutexReadAndPointer(benchmark::State& state)
{
  for (auto _ : state) {
    std::shared_lock<std::shared_mutex> hold(gReference);
    benchmark::DoNotOptimize(gReferenceSlot);
  }
}
BENCHMARK(BM_SharedMutexReadAndPointer)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

}  // namespace
