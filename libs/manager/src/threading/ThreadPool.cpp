#include "threading/ThreadPool.h"

#include <atomic>
#include <mutex>

namespace hx::threading {
namespace {

struct Registration {
  std::recursive_mutex lock;
  std::atomic<ThreadPool*> instance{nullptr};
  bool isDynamic = false;
};

Registration& registration()
{
  static Registration holder;
  return holder;
}

}  // namespace

ThreadPool::ThreadPool(unsigned maximum) : ThreadPoolBase(maximum, "ThreadPool")
{
  ThreadPool* none = nullptr;
  registration().instance.compare_exchange_strong(none, this);
}

ThreadPool::~ThreadPool()
{
  ThreadPool* self = this;
  registration().instance.compare_exchange_strong(self, nullptr);
}

ThreadPool* ThreadPool::GetDynamicSingletonPtr(unsigned maximum)
{
  Registration& reg = registration();
  if (ThreadPool* pool = reg.instance.load()) return pool;
  std::lock_guard<std::recursive_mutex> lock(reg.lock);
  if (reg.instance.load() == nullptr) {
    auto* pool = new ThreadPool(maximum);
    if (reg.instance.load() == pool)
      reg.isDynamic = true;
    else
      delete pool;  // another pool registered itself meanwhile
  }
  return reg.instance.load();
}

ThreadPool* ThreadPool::GetSingletonPtr() { return registration().instance.load(); }

void ThreadPool::ReleaseSingleton()
{
  Registration& reg = registration();
  std::lock_guard<std::recursive_mutex> lock(reg.lock);
  delete reg.instance.load();
  reg.isDynamic = false;
}

}  // namespace hx::threading
