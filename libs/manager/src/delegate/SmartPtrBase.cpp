#include "delegate/SmartPtrBase.h"

#include "delegate/Foo_w_ArgsBase.h"
#include "delegate/SmartPtr.h"
#include "log/FullLog.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"

#include <utility>

namespace hx::smart_ptr {
namespace {

// The queued form of a deletion: runs `del` where it is delivered. A thread
// may end with the deletion accepted but never run (an endpoint factory's
// network thread runs nothing posted once its destruction began, and the
// thread object drops what is left); the call then deletes as it goes, as
// dec does for a refused post: the owner that was to do it is gone, and the
// object, counted out, would otherwise hold all it owns until the process
// ends.
class DeletionCall : public delegate::Foo_w_ArgsBase {
public:
  explicit DeletionCall(Obj* obj) : mObj(obj) {}
  DeletionCall(const DeletionCall&) = delete;
  DeletionCall& operator=(const DeletionCall&) = delete;
  ~DeletionCall() override { SmartPtrBase::del(std::exchange(mObj, nullptr)); }

  void deliver() const override { SmartPtrBase::del(std::exchange(mObj, nullptr)); }
  // Lets the object go without deleting it: for a call its thread refused,
  // whose poster deals with the object itself.
  void forget() { mObj = nullptr; }

private:
  mutable Obj* mObj;
};

// Queues the deletion of `obj` with `post`; false, and the object left to the
// caller, when the post is refused.
template <class Post>
bool queueDeletion(Obj* obj, Post post)
{
  auto* deletion = new DeletionCall(obj);
  const SmartPtr<delegate::Foo_w_ArgsBase> call(deletion);
  if (post(call)) return true;
  deletion->forget();
  return false;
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
  if (foreign && queueDeletion(old, [&](const SmartPtr<delegate::Foo_w_ArgsBase>& call) {
        return threading::ThreadObj::postToRegistered(ownerId, owner, call);
      }))
    return;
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
  if (!queueDeletion(obj, [](const SmartPtr<delegate::Foo_w_ArgsBase>& call) {
        return threading::post2current(call).second;
      })) {
    HX_LOG(LogError) << "object " << static_cast<const void*>(obj)
                     << " is still held and cannot be deleted later on this thread";
  }
}

}  // namespace hx::smart_ptr
