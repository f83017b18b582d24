#include "delegate/SmartPtrBase.h"

#include "delegate/FunctorBox.h"
#include "delegate/SmartPtr.h"
#include "log/FullLog.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"

namespace hx::smart_ptr {
namespace {

// The queued form of a deletion: runs `del` where it is delivered.
struct DeleteOnDelivery {
  Obj* obj;
  void operator()() const { SmartPtrBase::del(obj); }
};

SmartPtr<delegate::Foo_w_ArgsBase> deletionCall(Obj* obj)
{
  return SmartPtr<delegate::Foo_w_ArgsBase>(delegate::wrap(DeleteOnDelivery{obj}));
}

}  // namespace

SmartPtrBase::SmartPtrBase(const SmartPtrBase& other)
    : mFlags(other.getFlags() == counted ? counted : uncounted), mObj(other.mObj), mTarget(other.mTarget)
{
  if (mFlags == counted) mObj->__rc_inc();
}

void SmartPtrBase::steal(SmartPtrBase& other)
{
  mFlags = other.getFlags() == counted ? counted : uncounted;
  mObj = other.mObj;
  mTarget = other.mTarget;
  other.mFlags = uncounted;
  other.mObj = nullptr;
  other.mTarget = nullptr;
}

void SmartPtrBase::assign(const SmartPtrBase& other, void* target)
{
  mTarget = target;
  Obj* obj = other.mObj;
  if (obj == nullptr || other.getFlags() != counted) {
    dec(uncounted, obj);
    return;
  }
  obj->__rc_inc();
  dec(counted, obj);
}

void SmartPtrBase::assign(Obj* obj, void* target)
{
  mTarget = target;
  if (obj == nullptr) {
    dec(uncounted, nullptr);
    return;
  }
  obj->__rc_inc();
  dec(counted, obj);
}

void SmartPtrBase::dec(fixed_flags state, Obj* obj)
{
  Obj* old = mObj;
  if (getFlags() != counted || old == nullptr || !old->__rc_dec()) {
    mFlags = state;
    mObj = obj;
    return;
  }
  // The last counted reference is gone: condemn the object.
  const pthread_t self = pthread_self();
  threading::ThreadObj* owner = old->mOwnerThread;
  const pthread_t ownerId = old->mOwnerThreadId;
  const bool foreign = owner != nullptr && !pthread_equal(ownerId, self);
  old->mLifeCycle.fetch_or(LC_LastReleased);
  old->noteShutdownThread();
  mFlags = state;
  mObj = obj;
  old->mUseCount.store(0);
  // An owner that is no longer registered, or that no longer takes work, has
  // nobody left to delete the object: it goes here instead of leaking.
  if (foreign && threading::ThreadObj::postToRegistered(ownerId, owner, deletionCall(old))) return;
  del(old);
}

void SmartPtrBase::del(Obj* obj)
{
  if (obj == nullptr) return;
  if (obj->mRefCount.load() == 0) {
    delete obj;
    return;
  }
  // A keep-alive guard of the thread answerable for the object still holds
  // it: try again once this thread has worked off what is queued before.
  if (!threading::post2current(deletionCall(obj)).second) {
    HX_LOG(LogError) << "object " << static_cast<const void*>(obj)
                     << " is still held and cannot be deleted later on this thread";
  }
}

}  // namespace hx::smart_ptr
