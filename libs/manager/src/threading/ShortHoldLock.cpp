#include "threading/ShortHoldLock.h"

#include "threading/unix/NativeThread.h"

namespace hx::threading {
namespace {

// About a microsecond of pause instructions: longer than any section this
// lock guards takes when its holder runs, far shorter than a sleep.
constexpr int cSpins = 100;

}  // namespace

void ShortHoldLock::lockContended(pthread_t self) noexcept
{
  for (int i = 0; i < cSpins; ++i) {
    if (mState.load(std::memory_order_relaxed) == kFree) {
      int expected = kFree;
      if (mState.compare_exchange_weak(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
        mOwner.store(self, std::memory_order_relaxed);
        return;
      }
    }
    platform::NativeThread::relax();
  }
  // The holder may be off its processor: sleep. Marking the word kSleepers
  // makes the holder's unlock wake one sleeper; a thread that takes the lock
  // this way keeps the mark, since others may still sleep.
  while (mState.exchange(kSleepers, std::memory_order_acquire) != kFree) mState.wait(kSleepers, std::memory_order_relaxed);
  mOwner.store(self, std::memory_order_relaxed);
}

void ShortHoldLock::wakeOne() noexcept { mState.notify_one(); }

}  // namespace hx::threading
