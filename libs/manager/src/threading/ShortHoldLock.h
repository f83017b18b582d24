#pragma once
// hx::threading::ShortHoldLock: a re-entrant lock for sections of a few dozen
// instructions that many threads enter at a high rate (the class pools of the
// memory buffers). A thread that finds it taken spins briefly, since the
// holder is about to leave, and only then sleeps on the lock word; the
// general mutex puts a waiter to sleep at once, and the sleep and its wake-up
// cost far more than such a section. Like hx::threading::Lockable it records
// its holder ((pthread_t)-1 when free) and how often that thread holds it.
// Usable with std::lock_guard.
//
// Not for sections that block or run long: waiters spin before they sleep.
#include <atomic>
#include <pthread.h>

namespace hx::threading {

class ShortHoldLock {
public:
  static constexpr pthread_t cNoOwner = static_cast<pthread_t>(-1);

  ShortHoldLock() = default;
  ShortHoldLock(const ShortHoldLock&) = delete;
  ShortHoldLock& operator=(const ShortHoldLock&) = delete;

  void lock() noexcept
  {
    const pthread_t self = pthread_self();
    int expected = kFree;
    if (mState.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
      mOwner.store(self, std::memory_order_relaxed);
      return;
    }
    // Only the holder can find its own id here: a holder clears the id
    // before it lets go.
    if (pthread_equal(mOwner.load(std::memory_order_relaxed), self)) {
      ++mDepth;
      return;
    }
    lockContended(self);
  }

  // Takes the lock when it is free or already the caller's, without waiting.
  bool try_lock() noexcept
  {
    const pthread_t self = pthread_self();
    int expected = kFree;
    if (mState.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
      mOwner.store(self, std::memory_order_relaxed);
      return true;
    }
    if (!pthread_equal(mOwner.load(std::memory_order_relaxed), self)) return false;
    ++mDepth;
    return true;
  }

  void unlock() noexcept
  {
    if (mDepth != 0) {
      --mDepth;
      return;
    }
    mOwner.store(cNoOwner, std::memory_order_relaxed);
    if (mState.exchange(kFree, std::memory_order_release) == kSleepers) wakeOne();
  }

  // The holder as seen now, and how often it holds the lock (0 when free);
  // exact only for the holder itself.
  pthread_t getOwner() const { return mOwner.load(std::memory_order_relaxed); }
  int getDepth() const { return pthread_equal(getOwner(), pthread_self()) ? mDepth + 1 : 0; }

private:
  // kSleepers: held, and a waiter may be asleep on mState.
  enum : int { kFree = 0, kHeld = 1, kSleepers = 2 };

  void lockContended(pthread_t self) noexcept;
  void wakeOne() noexcept;

  std::atomic<int> mState{kFree};
  std::atomic<pthread_t> mOwner{cNoOwner};
  // Holds beyond the first; the holder's alone.
  int mDepth = 0;
};

}  // namespace hx::threading
