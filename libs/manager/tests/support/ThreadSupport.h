#pragma once
// Helpers of the threading tests: queued calls from lambdas, a running
// thread object that ends with the test, and a gate that blocks a thread.
#include "delegate/FunctorBox.h"
#include "threading/CountableEvent.h"
#include "threading/ThreadObj.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace hx::testsupport {

using Call = SmartPtr<delegate::Foo_w_ArgsBase>;

// Every wait of the tests ends within this limit when the code is right.
constexpr unsigned cLimitMs = 5000;

inline void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

template <class F>
Call makeCall(F&& fn, const SmartPtr<threading::CountableEvent>& event = nullptr)
{
  return Call(new delegate::FunctorBox<std::decay_t<F>>(std::forward<F>(fn), nullptr, event));
}

// Runs `fn` on `thread` and waits for it; true when it ran in time.
template <class F>
bool runOn(threading::ThreadObj& thread, F&& fn)
{
  SmartPtr<threading::CountableEvent> done(new threading::CountableEvent(77));
  if (!thread.post(makeCall(std::forward<F>(fn), done)).second) return false;
  return threading::WaitForObject(done, cLimitMs) == 77;
}

// A registered thread object with the default body, started now and
// finished when the test ends.
class RunningThread {
public:
  explicit RunningThread(const std::string& name = "worker") : thread(name, false, true) { thread.Start(); }
  ~RunningThread() { thread.FinishThread(); }
  threading::ThreadObj thread;
};

// Blocks waiters until opened.
class Gate {
public:
  // Wakes under the lock: a waiter may destroy the gate once it has passed.
  void open()
  {
    std::lock_guard<std::mutex> lock(mLock);
    mOpen = true;
    mCondition.notify_all();
  }
  // True when opened within the limit.
  bool wait(unsigned ms = cLimitMs)
  {
    std::unique_lock<std::mutex> lock(mLock);
    return mCondition.wait_for(lock, std::chrono::milliseconds(ms), [this] { return mOpen; });
  }
  bool isOpen()
  {
    std::lock_guard<std::mutex> lock(mLock);
    return mOpen;
  }

private:
  std::mutex mLock;
  std::condition_variable mCondition;
  bool mOpen = false;
};

// Occupies `thread` with a call that waits for `release`; true once the
// thread is inside that call.
inline bool holdUntilOpened(threading::ThreadObj& thread, Gate& release)
{
  Gate inside;
  if (!thread.post(makeCall([&inside, &release] {
        inside.open();
        release.wait();
      })).second)
    return false;
  return inside.wait();
}

}  // namespace hx::testsupport
