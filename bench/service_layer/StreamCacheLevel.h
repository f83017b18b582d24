#pragma once
// The block data that stream object caches hold during a copy, sampled
// while the copy is waited for: the highest sum of their levels, stated
// next to their budget and to what the caller collected, so that a copy's
// peak memory can be read as budget + collected (+ what passes through the
// channel). The caches trim only every few seconds, so between two checks
// a cache may hold more than its budget; the sample shows how much.
#include "block_device/ObjectCache.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace bench {

class StreamCacheLevel {
public:
  explicit StreamCacheLevel(std::vector<service::block_device::ObjectCache*> caches) : mCaches(std::move(caches)) {}

  void sample()
  {
    std::uint64_t level = 0;
    for (const auto* cache : mCaches) level += cache->getCacheLevel();
    mPeak = std::max(mPeak, level);
  }

  template <class State>
  void done(State& state, std::uint64_t collected) const
  {
    constexpr double cMiB = 1024.0 * 1024.0;
    state.counters["cache_peak_MiB"] = static_cast<double>(mPeak) / cMiB;
    state.counters["cache_budget_MiB"] =
        static_cast<double>(mCaches.size()) * service::block_device::ObjectCache::cBudgetBytes / cMiB;
    state.counters["collected_MiB"] = static_cast<double>(collected) / cMiB;
  }

private:
  std::vector<service::block_device::ObjectCache*> mCaches;
  std::uint64_t mPeak = 0;
};

}  // namespace bench
