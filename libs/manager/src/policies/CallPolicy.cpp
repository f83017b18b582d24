#include "policies/CallPolicy.h"

#include "threading/Lockable.h"
#include "threading/ReaderWriterLockable.h"

namespace hx {

CallPolicy::CallPolicy(RULES rule) : mRule(rule), mThread(pthread_self()) {}

CallPolicy::CallPolicy(RULES rule, pthread_t thread) : mRule(rule), mThread(thread) {}

CallPolicy::CallPolicy(RULES rule, const threading::Lockable* lock)
    : mRule(rule), mLock(lock), mThread(pthread_self())
{
}

CallPolicy::CallPolicy(RULES rule, const threading::ReaderWriterLockable* lock)
    : mRule(rule), mRwLock(lock), mThread(pthread_self())
{
}

bool CallPolicy::holdsPlainLock() const
{
  return mLock != nullptr && pthread_equal(mLock->getOwner(), pthread_self()) && mLock->getDepth() > 0;
}

bool CallPolicy::isValid() const
{
  switch (mRule) {
    case ANY_CALLER:
      return true;
    case BOUND_THREAD:
      return pthread_equal(mThread, pthread_self()) != 0;
    case NOT_LOCKED:
      return !holdsPlainLock() && (mRwLock == nullptr || (!mRwLock->IsRdLocked() && !mRwLock->IsWrLocked()));
    case READ_LOCKED:
      return mRwLock != nullptr && mRwLock->IsRdLocked();
    case LOCKED:
      return (mRwLock != nullptr && (mRwLock->IsRdLocked() || mRwLock->IsWrLocked())) || holdsPlainLock();
  }
  return false;
}

}  // namespace hx
