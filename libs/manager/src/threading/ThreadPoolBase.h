#pragma once
// hx::threading::ThreadPoolBase: a set of worker threads sharing one
// first-in, first-out queue of calls for blocking work. The pool grows on
// demand, one worker at a time while every worker is busy, up to its maximum,
// and never shrinks before it is destroyed. Calls run in queue order, but on
// several workers at once, so calls of one poster may finish in any order.
//
// Posting never fails towards the poster: with all workers busy and the pool
// full a call waits in the queue. Posters append under the queue lock and
// then take the pool lock; workers take only the queue lock.
#include "delegate/Foo_w_ArgsBase.h"
#include "threading/Lockable.h"
#include "threading/ThreadPoolHelper.h"

#include <cstdint>
#include <list>
#include <utility>

namespace hx::threading {

class ThreadPoolBase : private Lockable {
public:
  // `name` prefixes the worker names; the pool refers to it, not a copy.
  ThreadPoolBase(unsigned maximum, const char* name);
  // Finishes and joins every worker (a running call completes first); calls
  // that no worker took are released without running, and their completion
  // events get their count back.
  ~ThreadPoolBase() override;

  // Appends the call (when `queue`) and wakes an idle worker, or adds one
  // while below the maximum.
  void post(const SmartPtr<delegate::Foo_w_ArgsBase>& call, bool queue);
  void post(const SmartPtr<delegate::Foo_w_ArgsBase>& call) { post(call, true); }
  // Adds `n` workers named "<name>_<j>" for j = 0 .. n-1; the caller holds
  // the pool lock.
  void AddThreads(int n);
  // (busy, idle) workers now.
  std::pair<std::uint32_t, std::uint32_t> NumberThreads() const;
  // Calls waiting in the queue now.
  std::uint32_t getNoPendingTasks() const;

private:
  std::list<ThreadPoolHelper*> mWorkers;
  const unsigned mMaximum;
  const char* mName;
  ThreadPoolHelper::Queue mQueue;
  Lockable mQueueLock;
  bool mClosing = false;
};

}  // namespace hx::threading
