#pragma once
// hx::threading::ThreadPool: the process-wide thread pool "ThreadPool" for
// blocking work (post2pool). The first pool constructed while none is
// registered becomes the process-wide instance; GetDynamicSingletonPtr makes
// one on first use. The foundation's release deletes it (ReleaseSingleton)
// after everything that posts to it has stopped.
#include "ISingleton.h"
#include "threading/ThreadPoolBase.h"

namespace hx::threading {

class ThreadPool : public ThreadPoolBase, public ISingleton<ThreadPool> {
public:
  static constexpr unsigned cMaxWorkers = 16;

  explicit ThreadPool(unsigned maximum);
  ~ThreadPool() override;
};

}  // namespace hx::threading
