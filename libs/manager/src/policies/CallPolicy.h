#pragma once
// hx::CallPolicy: the recorded rule for the calls of an object: any caller,
// only the bound thread, or only with a lock held or not held. Nothing
// enforces it; isValid() tells whether the current call obeys it. The
// policy only reads the locks it names and carries no lock of its own.
#include <cstdint>
#include <pthread.h>

namespace hx {
namespace threading {
class Lockable;
class ReaderWriterLockable;
}  // namespace threading

class CallPolicy {
public:
  enum RULES : std::int32_t {
    ANY_CALLER = 0,
    BOUND_THREAD = 1,
    // Neither the plain lock nor the reader/writer lock (when given) is held
    // by the calling thread.
    NOT_LOCKED = 2,
    // The calling thread reads the given reader/writer lock.
    READ_LOCKED = 3,
    // The calling thread reads or writes the reader/writer lock, or holds the
    // plain lock.
    LOCKED = 4,
  };

  // Bound to the calling thread, no locks.
  explicit CallPolicy(RULES rule);
  CallPolicy(RULES rule, pthread_t thread);
  CallPolicy(RULES rule, const threading::Lockable* lock);
  CallPolicy(RULES rule, const threading::ReaderWriterLockable* lock);

  // Any rule value outside the table makes every call invalid.
  bool isValid() const;

  RULES rule() const { return mRule; }
  pthread_t thread() const { return mThread; }

private:
  bool holdsPlainLock() const;

  RULES mRule;
  const threading::Lockable* mLock = nullptr;
  const threading::ReaderWriterLockable* mRwLock = nullptr;
  pthread_t mThread;
};

}  // namespace hx
