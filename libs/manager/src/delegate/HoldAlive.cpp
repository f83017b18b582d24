#include "delegate/HoldAlive.h"

#include "delegate/SmartPtr.h"

namespace hx::smart_ptr {

void HoldAlive::set(Obj* object)
{
  if (Obj* old = mObj) {
    mObj = nullptr;
    // Only a guard that held the last reference of a managed, living object
    // ends it; condemned objects are deleted by their pending deletion.
    if (old->__rc_pure_dec() && old->mUseCount.load() != 0 && !old->isShutDown()) {
      SmartPtr<Obj> last(old);
    }
  }
  if (object == nullptr) return;
  object->__rc_pure_inc();
  if (object->isShutDown() && !pthread_equal(object->mShutdownThreadId.load(), pthread_self())) {
    object->__rc_pure_dec();
    return;
  }
  mObj = object;
}

bool HoldAlive::mightRefFinish() const
{
  return mObj != nullptr && mObj->mRefCount.load() == 1 && mObj->mUseCount.load() != 0;
}

}  // namespace hx::smart_ptr
