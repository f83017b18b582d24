#pragma once
// hx::smart_ptr::Obj: the intrusive reference-counted base of every shared
// object. Besides the counts it records the thread that owns the object, so
// that the last release deletes the object on that thread (through the
// thread's queue when the release happens elsewhere), and a set of life-cycle
// marks that tell whether the object's destruction has begun.
//
// Counts change atomically and may be taken and dropped on any thread. The
// owner is set at construction or by moveToThread; it must not change while
// other threads still release references.
#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace hx {

// Life-cycle marks, one bit per stage; marks are only ever added. Bits below
// 0x8000 record construction stages, the bits of LC_ShutdownMask destruction
// stages. Classes add stage bits of their own by value.
enum LifeCycleState : std::uint32_t {
  LC_Constructed = 0x2,
  LC_CopyConstructed = 0x4,
  LC_ObjDestructor = 0x800000,
  LC_LastReleased = 0x1000000,
  LC_ShutdownMask = 0x3fff8000,
};

namespace threading {
class ThreadInfo;
class ThreadObj;
}  // namespace threading

namespace smart_ptr {

template <class T> class SmartPtr;
class SmartPtrBase;
class HoldAlive;

class Obj {
public:
  // No owner: the object is deleted on whichever thread releases it last.
  Obj();
  // Owned by that thread; an empty handle gives no owner, a thread without a
  // work queue an owner id but no queue.
  explicit Obj(const SmartPtr<threading::ThreadInfo>& thread);
  // Owned by that thread object (not null).
  explicit Obj(threading::ThreadObj* thread);
  // Copies the owner only; the copy has counts of its own, a new serial and
  // the mark LC_CopyConstructed.
  Obj(const Obj& other);
  // Counts, marks and owner belong to each object and are never assigned.
  Obj& operator=(const Obj&) { return *this; }
  virtual ~Obj();

  // True once any destruction mark is set.
  bool isShutDown() const;
  // True on every thread when the owner has no queue; otherwise only on the
  // owner thread.
  bool isCurrentThread() const;
  // Rebinds the owner as the constructor does; an empty handle removes it.
  void moveToThread(const SmartPtr<threading::ThreadInfo>& thread);
  // Adds marks; the first destruction mark fixes the thread answerable for
  // the object's end (the owner, or the calling thread without owner).
  void addLifeCycleMark(LifeCycleState marks) const;

  void __rc_inc() const;
  void __rc_pure_inc() const;
  // Takes a count only while the object still has one: false, and nothing
  // taken, once the last reference is gone. For caches that keep uncounted
  // pointers to objects that remove themselves when they end.
  bool __rc_pure_inc_unless_zero() const;
  // Both return true when the count reached 0; neither deletes anything.
  bool __rc_dec() const;
  bool __rc_pure_dec() const;

  std::uint32_t refCount() const { return mRefCount.load(); }
  std::uint32_t useCount() const { return mUseCount.load(); }
  std::uint32_t lifeCycle() const { return mLifeCycle.load(); }
  pthread_t ownerThreadId() const { return mOwnerThreadId; }
  threading::ThreadObj* ownerThread() const { return mOwnerThread; }
  pthread_t shutdownThreadId() const { return mShutdownThreadId.load(); }
  pthread_t creatorThreadId() const { return mCreatorThreadId; }
  std::int32_t serial() const { return mSerial; }

  // Source of serial numbers: the first object gets 1.
  static std::atomic<std::int32_t> gObjectEnumerator;

private:
  friend class SmartPtrBase;
  friend class HoldAlive;

  void setOwner(const SmartPtr<threading::ThreadInfo>& thread);
  void noteShutdownThread() const;

  mutable std::atomic<std::uint32_t> mRefCount{0};
  mutable std::atomic<std::uint32_t> mUseCount{0};
  mutable std::atomic<std::uint32_t> mLifeCycle{0};
  pthread_t mOwnerThreadId = 0;
  threading::ThreadObj* mOwnerThread = nullptr;
  mutable std::atomic<pthread_t> mShutdownThreadId{0};
  pthread_t mCreatorThreadId;
  std::int32_t mSerial;
  std::uint32_t mReserved = 0;
};

}  // namespace smart_ptr
}  // namespace hx
