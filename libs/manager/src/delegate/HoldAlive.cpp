#include "delegate/HoldAlive.h"

#include "delegate/SmartPtr.h"

namespace hx::smart_ptr {

void HoldAlive::set(Obj* object)
{
  // The new reference is taken before the old one goes: a guard set again to
  // the object whose last reference it holds must not end that object.
  Obj* const old = mObj;
  mObj = nullptr;
  if (object != nullptr) {
    object->__rc_pure_inc();
    if (object->isShutDown() && !pthread_equal(object->mShutdownThreadId.load(), pthread_self()))
      object->__rc_pure_dec();
    else
      mObj = object;
  }
  // Only a guard that held the last reference of a managed, living object
  // ends it; condemned objects are deleted by their pending deletion.
  if (old != nullptr && old->__rc_pure_dec() && old->mUseCount.load() != 0 && !old->isShutDown()) {
    SmartPtr<Obj> last(old);
  }
}

bool HoldAlive::mightRefFinish() const
{
  return mObj != nullptr && mObj->mRefCount.load() == 1 && mObj->mUseCount.load() != 0;
}

}  // namespace hx::smart_ptr
