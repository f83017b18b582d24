#pragma once
// hx::threading::ThreadPool: the process-wide thread pool "ThreadPool" for
// blocking work (post2pool). The first pool constructed while none is
// registered becomes the process-wide instance; GetDynamicSingletonPtr makes
// one on first use. The foundation's release deletes it (ReleaseSingleton)
// after everything that posts to it has stopped.
#include "threading/ThreadPoolBase.h"

namespace hx::threading {

class ThreadPool : public ThreadPoolBase {
public:
  static constexpr unsigned cMaxWorkers = 16;

  explicit ThreadPool(unsigned maximum);
  ~ThreadPool() override;

  // The process-wide pool, created with `maximum` workers at most when there
  // is none.
  static ThreadPool* GetDynamicSingletonPtr(unsigned maximum);
  // The process-wide pool, or null.
  static ThreadPool* GetSingletonPtr();
  // Deletes the process-wide pool, if any.
  static void ReleaseSingleton();
};

}  // namespace hx::threading
