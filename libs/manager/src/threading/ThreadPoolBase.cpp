#include "threading/ThreadPoolBase.h"

#include <cstdio>
#include <mutex>

namespace hx::threading {

ThreadPoolBase::ThreadPoolBase(unsigned maximum, const char* name) : mMaximum(maximum), mName(name) {}

ThreadPoolBase::~ThreadPoolBase()
{
  // The workers are joined outside the pool lock, so that a running call
  // that still posts to the pool cannot block the join; such late posts are
  // only queued and then dropped below.
  std::list<ThreadPoolHelper*> workers;
  {
    std::lock_guard<const Lockable> lock(*this);
    mClosing = true;
    workers.swap(mWorkers);
  }
  for (ThreadPoolHelper* worker : workers) {
    worker->FinishThread(cInfinite);
    delete worker;
  }
  ThreadPoolHelper::Queue left;
  {
    std::lock_guard<Lockable> lock(mQueueLock);
    left.swap(mQueue);
  }
  for (const auto& call : left) call->tryDecrementConfirmation();
}

void ThreadPoolBase::post(const SmartPtr<delegate::Foo_w_ArgsBase>& call, bool queue)
{
  if (queue) ThreadPoolHelper::delayedPost(call, &mQueue, &mQueueLock);
  std::lock_guard<const Lockable> lock(*this);
  if (mClosing) return;
  for (;;) {
    for (ThreadPoolHelper* worker : mWorkers)
      if (worker->wake()) return;
    if (mWorkers.size() >= mMaximum) return;
    AddThreads(1);
  }
}

void ThreadPoolBase::AddThreads(int n)
{
  for (int j = 0; j < n; ++j) {
    char name[128];
    std::snprintf(name, sizeof name, "%s_%u", mName, static_cast<unsigned>(j));
    mWorkers.push_back(new ThreadPoolHelper(&mQueue, &mQueueLock, name));
  }
}

std::pair<std::uint32_t, std::uint32_t> ThreadPoolBase::NumberThreads() const
{
  std::lock_guard<const Lockable> lock(*this);
  std::uint32_t busy = 0;
  std::uint32_t idle = 0;
  for (const ThreadPoolHelper* worker : mWorkers) (worker->isIdle() ? idle : busy) += 1;
  return {busy, idle};
}

std::uint32_t ThreadPoolBase::getNoPendingTasks() const
{
  std::lock_guard<const Lockable> lock(mQueueLock);
  return static_cast<std::uint32_t>(mQueue.size());
}

}  // namespace hx::threading
