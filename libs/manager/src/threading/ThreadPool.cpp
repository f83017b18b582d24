#include "threading/ThreadPool.h"

namespace hx::threading {

ThreadPool::ThreadPool(unsigned maximum) : ThreadPoolBase(maximum, "ThreadPool") {}

ThreadPool::~ThreadPool() = default;

}  // namespace hx::threading
