#pragma once
// What the benchmarks of the application's objects wait on: one answer at
// a time, started with the value it must carry (or none), finished from
// the clients' thread, and waited for on the benchmark's thread for at
// most 20 s, so that a lost answer ends the measurement instead of
// hanging it. Any thread; its own lock.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace bench_support {

class AwaitedAnswer {
public:
  std::string expected()
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mExpected;
  }
  void start(const std::string& expected = std::string())
  {
    std::lock_guard<std::mutex> hold(mLock);
    mDone = false;
    mExpected = expected;
  }
  void finish()
  {
    std::lock_guard<std::mutex> hold(mLock);
    mDone = true;
    mChanged.notify_one();
  }
  void wait()
  {
    std::unique_lock<std::mutex> hold(mLock);
    mChanged.wait_for(hold, std::chrono::seconds(20), [&] { return mDone; });
  }

private:
  std::mutex mLock;
  std::condition_variable mChanged;
  bool mDone = false;
  std::string mExpected;
};

}  // namespace bench_support
