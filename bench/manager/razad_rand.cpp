// Drawing from the seeded generator against the standard library's division-
// based form of the same generator (std::minstd_rand0).
#include "razad_rand.h"

#include <benchmark/benchmark.h>

#include <random>

static void BM_razad_rand_getRand(benchmark::State& state)
{
  hx::razad_rand generator(12345);
  for (auto _ : state)
    benchmark::DoNotOptimize(generator.getRand());
}
BENCHMARK(BM_razad_rand_getRand);

static void BM_minstd_rand0(benchmark::State& state)
{
  std::minstd_rand0 generator(12345);
  for (auto _ : state)
    benchmark::DoNotOptimize(generator());
}
BENCHMARK(BM_minstd_rand0);
