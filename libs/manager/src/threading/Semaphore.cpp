#include "threading/Semaphore.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>

namespace hx::threading {
namespace {
std::uint64_t selfId() { return static_cast<std::uint64_t>(pthread_self()); }
}  // namespace

Semaphore::Semaphore() = default;

Semaphore::~Semaphore() = default;

void Semaphore::Wait()
{
  std::unique_lock<std::mutex> lock(mLock);
  mCondition.wait(lock, [this] { return !mEvents.empty(); });
  mHolderThread = selfId();
}

bool Semaphore::Wait(unsigned long timeoutMs, bool recordTimeout)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeoutMs * 1000ULL);
  std::unique_lock<std::mutex> lock(mLock);
  if (mCondition.wait_until(lock, deadline, [this] { return !mEvents.empty(); })) return true;
  if (recordTimeout) mEvents.push_back(2);
  return false;
}

// Both wake under the lock: a woken waiter may release the semaphore.
void Semaphore::Release(EVENT code)
{
  std::lock_guard<std::mutex> lock(mLock);
  mEvents.push_back(code);
  mCondition.notify_all();
}

void Semaphore::Release()
{
  std::lock_guard<std::mutex> lock(mLock);
  mReleaserThread = selfId();
  mHolderThread = ~std::uint64_t{0};
  mEvents.push_back(0);
  mCondition.notify_all();
}

EVENT Semaphore::GetNextEvent()
{
  std::lock_guard<std::mutex> lock(mLock);
  if (mEvents.empty()) return 0;
  const EVENT code = mEvents.front();
  mEvents.pop_front();
  return code;
}

std::uint32_t Semaphore::GetPendingEvents() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return static_cast<std::uint32_t>(mEvents.size());
}

std::uint32_t Semaphore::GetPendingEvents(EVENT code) const
{
  std::lock_guard<std::mutex> lock(mLock);
  return static_cast<std::uint32_t>(std::count(mEvents.begin(), mEvents.end(), code));
}

std::uint64_t Semaphore::holderThread() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mHolderThread;
}

std::uint64_t Semaphore::releaserThread() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mReleaserThread;
}

}  // namespace hx::threading
