#include "delegate/HoldAlive.h"
#include "delegate/SmartPtr.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using hx::smart_ptr::HoldAlive;
using hx::smart_ptr::Obj;
using namespace hx::testsupport;

struct Tracked : Obj {
  Tracked() = default;
  explicit Tracked(hx::threading::ThreadObj* owner) : Obj(owner) {}
  ~Tracked() override { *deleted = true; }
  std::shared_ptr<std::atomic<bool>> deleted = std::make_shared<std::atomic<bool>>(false);
};

TEST(HoldAlive, GuardHoldingTheLastReferenceEndsAManagedObject)
{
  auto* object = new Tracked();
  auto deleted = object->deleted;
  SmartPtr<Tracked> pointer(object);
  HoldAlive guard(object);
  EXPECT_FALSE(guard.mightRefFinish());
  pointer.reset();
  EXPECT_FALSE(*deleted);
  EXPECT_TRUE(guard.mightRefFinish());
  guard.clear();
  EXPECT_TRUE(*deleted);
}

TEST(HoldAlive, SetAgainToTheObjectWhoseLastReferenceItHoldsKeepsIt)
{
  auto* object = new Tracked();
  auto deleted = object->deleted;
  SmartPtr<Tracked> pointer(object);
  HoldAlive guard(object);
  pointer.reset();
  ASSERT_TRUE(guard.mightRefFinish());
  guard.set(object);
  EXPECT_FALSE(*deleted);
  EXPECT_EQ(object->refCount(), 1u);
  guard.clear();
  EXPECT_TRUE(*deleted);
}

TEST(HoldAlive, NeverEndsAnObjectThatNoSmartPointerManaged)
{
  Tracked object;
  {
    HoldAlive guard(&object);
    EXPECT_EQ(object.refCount(), 1u);
    EXPECT_FALSE(guard.mightRefFinish());
  }
  EXPECT_EQ(object.refCount(), 0u);
  EXPECT_FALSE(*object.deleted);
}

TEST(HoldAlive, DyingObjectIsHeldOnlyByItsShutdownThread)
{
  Tracked object;
  pthread_t marker{};
  std::thread dying([&] {
    marker = pthread_self();
    object.addLifeCycleMark(static_cast<hx::LifeCycleState>(0x8000));
  });
  dying.join();
  ASSERT_TRUE(object.isShutDown());
  ASSERT_TRUE(pthread_equal(object.shutdownThreadId(), marker));

  HoldAlive foreign(&object);
  EXPECT_EQ(foreign.get(), nullptr);
  EXPECT_EQ(object.refCount(), 0u);

  // The answerable thread may keep it alive.
  Tracked own;
  own.addLifeCycleMark(static_cast<hx::LifeCycleState>(0x8000));
  HoldAlive mine(&own);
  EXPECT_EQ(mine.get(), &own);
  EXPECT_EQ(own.refCount(), 1u);
}

TEST(HoldAlive, GuardOnCondemnedObjectDelaysItsQueuedDeletion)
{
  RunningThread owner;
  auto* object = new Tracked(&owner.thread);
  auto deleted = object->deleted;
  SmartPtr<Tracked> pointer(object);

  Gate blocked;
  Gate condemned;
  HoldAlive guard;
  owner.thread.post(makeCall([&] {
    blocked.open();
    condemned.wait();
    // On the thread answerable for the object's end: accepted.
    guard.set(object);
  }));
  ASSERT_TRUE(blocked.wait());
  pointer.reset();  // foreign last release: deletion queued behind the call
  condemned.open();

  ASSERT_TRUE(runOn(owner.thread, [] {}));
  EXPECT_FALSE(*deleted);
  EXPECT_EQ(guard.get(), object);

  bool deletedByClear = true;
  ASSERT_TRUE(runOn(owner.thread, [&] {
    guard.clear();
    deletedByClear = *deleted;
  }));
  EXPECT_FALSE(deletedByClear);
  ASSERT_TRUE(runOn(owner.thread, [] {}));
  EXPECT_TRUE(*deleted);
}

}  // namespace
