#include "delegate/Obj.h"

#include "delegate/SmartPtr.h"
#include "threading/ThreadInfo.h"
#include "threading/ThreadObj.h"

namespace hx::smart_ptr {

std::atomic<std::int32_t> Obj::gObjectEnumerator{0};

Obj::Obj()
    : mLifeCycle(LC_Constructed), mCreatorThreadId(pthread_self()), mSerial(++gObjectEnumerator)
{
}

Obj::Obj(const SmartPtr<threading::ThreadInfo>& thread) : Obj() { setOwner(thread); }

Obj::Obj(threading::ThreadObj* thread) : Obj()
{
  mOwnerThread = thread;
  mOwnerThreadId = thread->getNativeId();
}

Obj::Obj(const Obj& other)
    : mLifeCycle(LC_CopyConstructed),
      mOwnerThreadId(other.mOwnerThreadId),
      mOwnerThread(other.mOwnerThread),
      mCreatorThreadId(pthread_self()),
      mSerial(++gObjectEnumerator)
{
}

Obj::~Obj()
{
  mLifeCycle.fetch_or(LC_ObjDestructor);
  noteShutdownThread();
}

bool Obj::isShutDown() const { return (mLifeCycle.load() & LC_ShutdownMask) != 0; }

bool Obj::isCurrentThread() const
{
  return mOwnerThread == nullptr || pthread_equal(mOwnerThreadId, pthread_self());
}

void Obj::moveToThread(const SmartPtr<threading::ThreadInfo>& thread) { setOwner(thread); }

void Obj::setOwner(const SmartPtr<threading::ThreadInfo>& thread)
{
  if (!thread) {
    mOwnerThreadId = 0;
    mOwnerThread = nullptr;
    return;
  }
  mOwnerThreadId = thread->getNativeId();
  mOwnerThread = thread->GetThreadObj();
}

void Obj::addLifeCycleMark(LifeCycleState marks) const
{
  const std::uint32_t now = mLifeCycle.fetch_or(marks) | marks;
  if (now & LC_ShutdownMask) noteShutdownThread();
}

void Obj::noteShutdownThread() const
{
  pthread_t expected = 0;
  const pthread_t answerable = mOwnerThreadId != 0 ? mOwnerThreadId : pthread_self();
  mShutdownThreadId.compare_exchange_strong(expected, answerable);
}

void Obj::__rc_inc() const
{
  mRefCount.fetch_add(1);
  mUseCount.fetch_add(1);
}

void Obj::__rc_pure_inc() const { mRefCount.fetch_add(1); }

bool Obj::__rc_pure_inc_unless_zero() const
{
  std::uint32_t count = mRefCount.load();
  while (count != 0)
    if (mRefCount.compare_exchange_weak(count, count + 1)) return true;
  return false;
}

bool Obj::__rc_dec() const { return mRefCount.fetch_sub(1) == 1; }

bool Obj::__rc_pure_dec() const { return mRefCount.fetch_sub(1) == 1; }

}  // namespace hx::smart_ptr
