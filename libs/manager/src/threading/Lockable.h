#pragma once
// hx::threading::Lockable: the foundation's plain re-entrant lock. It records
// the thread that holds it ((pthread_t)-1 when free) and how often that
// thread holds it (0 when free), so that callers can check a lock rule.
// Classes that lock themselves use it as a (private) base; its operations are
// const so that a const object can be locked. Usable with std::lock_guard.
#include <atomic>
#include <mutex>
#include <pthread.h>

namespace hx::threading {

class Lockable {
public:
  static constexpr pthread_t cNoOwner = static_cast<pthread_t>(-1);

  Lockable() = default;
  Lockable(const Lockable&) = delete;
  Lockable& operator=(const Lockable&) = delete;
  virtual ~Lockable();

  void lock() const;
  void unlock() const;
  bool try_lock() const;

  // The holder and its depth as seen now; exact only for the holder itself.
  pthread_t getOwner() const { return mOwner.load(std::memory_order_relaxed); }
  int getDepth() const { return mDepth.load(std::memory_order_relaxed); }

private:
  mutable std::recursive_mutex mMutex;
  mutable std::atomic<int> mDepth{0};
  mutable std::atomic<pthread_t> mOwner{cNoOwner};
};

}  // namespace hx::threading
