#pragma once
// Starts `count` threads that wait for each other at a start line and then
// run work(index) at once; returns when all have ended.
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace sl::testing {

inline void runTogether(int count, const std::function<void(int)>& work)
{
  std::atomic<int> waiting{count};
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      work(i);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace sl::testing
