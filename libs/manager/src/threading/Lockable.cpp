#include "threading/Lockable.h"
#include "threading/SanitizerMutex.h"

namespace hx::threading {

Lockable::~Lockable() { mutexEnds(&mMutex); }

void Lockable::lock() const
{
  mMutex.lock();
  mDepth.fetch_add(1, std::memory_order_relaxed);
  mOwner.store(pthread_self(), std::memory_order_relaxed);
}

bool Lockable::try_lock() const
{
  if (!mMutex.try_lock()) return false;
  mDepth.fetch_add(1, std::memory_order_relaxed);
  mOwner.store(pthread_self(), std::memory_order_relaxed);
  return true;
}

void Lockable::unlock() const
{
  if (mDepth.load(std::memory_order_relaxed) == 1) mOwner.store(cNoOwner, std::memory_order_relaxed);
  mDepth.fetch_sub(1, std::memory_order_relaxed);
  mMutex.unlock();
}

}  // namespace hx::threading
