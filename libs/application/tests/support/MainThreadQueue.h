#pragma once
// Makes the test's own thread a thread object with a queue, as the main
// thread is in the program, so that objects made in the test bind to it and
// what they post waits in its queue until the test runs it, call by call.
#include "threading/ThreadObj.h"

#include <cstddef>

namespace application::testing {

class MainThreadQueue {
public:
  MainThreadQueue() : mThread("main", false, true) { mThread.AssignCurrentForeignThread(); }
  ~MainThreadQueue()
  {
    drain();
    mThread.EndForAssignedThread();
  }
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  std::size_t pending() const { return static_cast<std::size_t>(mThread.GetFuncQueueSize()); }
  // Runs the first queued call; false when none was queued.
  bool runOne() { return mThread.execNextFunc(); }
  // Runs queued calls (also those they queue) until none is left.
  void drain()
  {
    while (runOne()) {
    }
  }
  hx::threading::ThreadObj& thread() { return mThread; }

private:
  hx::threading::ThreadObj mThread;
};

}  // namespace application::testing
