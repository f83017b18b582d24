#include "delegate/SmartPtr.h"
#include "support/ThreadSupport.h"
#include "threading/ThreadInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

using hx::smart_ptr::Obj;
using hx::smart_ptr::SmartPtrBase;
using namespace hx::testsupport;

// What a probe's destructor saw.
struct Death {
  std::atomic<bool> deleted{false};
  pthread_t thread{};
  const void* pointerSeen = reinterpret_cast<const void*>(1);
};

struct Probe : Obj {
  explicit Probe(Death* d) : death(d) {}
  Probe(Death* d, hx::threading::ThreadObj* owner) : Obj(owner), death(d) {}
  Probe(Death* d, const SmartPtr<hx::threading::ThreadInfo>& owner) : Obj(owner), death(d) {}
  ~Probe() override
  {
    death->thread = pthread_self();
    if (watched) death->pointerSeen = watched->get();
    death->deleted = true;
  }
  Death* death;
  SmartPtr<Probe>* watched = nullptr;
};

TEST(SmartPtr, LastReleaseOnOwnerThreadDeletesBeforeReturnWithPointerAlreadyUpdated)
{
  RunningThread owner;
  Death first;
  Death second;
  bool deletedBeforeReturn = false;
  const void* secondAddress = nullptr;
  ASSERT_TRUE(runOn(owner.thread, [&] {
    SmartPtr<Probe> pointer(new Probe(&first, &owner.thread));
    SmartPtr<Probe> replacement(new Probe(&second, &owner.thread));
    secondAddress = replacement.get();
    pointer->watched = &pointer;
    pointer = replacement;
    deletedBeforeReturn = first.deleted;
    replacement->watched = &pointer;
    replacement.reset();
    pointer.reset();
  }));
  EXPECT_TRUE(deletedBeforeReturn);
  EXPECT_EQ(first.pointerSeen, secondAddress);
  EXPECT_TRUE(pthread_equal(first.thread, owner.thread.getNativeId()));
  EXPECT_TRUE(second.deleted);
  EXPECT_EQ(second.pointerSeen, nullptr);
}

TEST(SmartPtr, ForeignLastReleaseDefersDeletionToTheOwnerQueue)
{
  RunningThread owner;
  Gate release;
  ASSERT_TRUE(holdUntilOpened(owner.thread, release));

  Death death;
  auto* probe = new Probe(&death, &owner.thread);
  SmartPtr<Probe> pointer(probe);
  pointer.reset();
  EXPECT_FALSE(death.deleted);
  EXPECT_NE(probe->lifeCycle() & hx::LC_LastReleased, 0u);
  EXPECT_EQ(probe->useCount(), 0u);
  EXPECT_TRUE(probe->isShutDown());
  EXPECT_TRUE(pthread_equal(probe->shutdownThreadId(), owner.thread.getNativeId()));

  release.open();
  ASSERT_TRUE(runOn(owner.thread, [] {}));
  EXPECT_TRUE(death.deleted);
  EXPECT_TRUE(pthread_equal(death.thread, owner.thread.getNativeId()));
}

TEST(SmartPtr, ObjectWhoseOwnerIsGoneIsDeletedAtOnce)
{
  hx::threading::ThreadObj owner("ended", false, true);
  owner.Start();
  ASSERT_EQ(owner.FinishThread(), hx::NoError);

  Death death;
  SmartPtr<Probe> pointer(new Probe(&death, &owner));
  pointer.reset();
  EXPECT_TRUE(death.deleted);
  EXPECT_TRUE(pthread_equal(death.thread, pthread_self()));
}

TEST(SmartPtr, OwnerWithoutQueueCountsAsCurrentEverywhereAndDeletesWhereReleased)
{
  // A handle of a thread the foundation does not know: an owner id, no queue.
  SmartPtr<hx::threading::ThreadInfo> plainThread(new hx::threading::ThreadInfo());
  Death death;
  auto* probe = new Probe(&death, plainThread);
  SmartPtr<Probe> pointer(probe);
  bool currentElsewhere = false;
  pthread_t otherId{};
  std::thread other([&] {
    otherId = pthread_self();
    currentElsewhere = probe->isCurrentThread();
    pointer.reset();
  });
  other.join();
  EXPECT_TRUE(currentElsewhere);
  EXPECT_TRUE(death.deleted);
  EXPECT_TRUE(pthread_equal(death.thread, otherId));
}

TEST(SmartPtr, UncountedPointerCopiesStayUncounted)
{
  Death death;
  Probe probe(&death);
  {
    SmartPtr<Probe> uncounted(&probe, false);
    SmartPtr<Probe> copy(uncounted);
    SmartPtr<Probe> assigned;
    assigned = copy;
    EXPECT_EQ(copy.getFlags(), SmartPtrBase::uncounted);
    EXPECT_EQ(assigned.getFlags(), SmartPtrBase::uncounted);
    EXPECT_EQ(assigned.get(), &probe);
    EXPECT_EQ(probe.refCount(), 0u);
  }
  EXPECT_FALSE(death.deleted);
}

struct Named {
  virtual ~Named() = default;
  int name = 7;
};
struct Both : Named, Obj {
  explicit Both(Death* d) : death(d) {}
  ~Both() override { death->deleted = true; }
  Death* death;
};

TEST(SmartPtr, PointersToDifferentBasesShareOneCount)
{
  Death death;
  SmartPtr<Both> whole(new Both(&death));
  SmartPtr<Obj> base(whole);
  EXPECT_EQ(base.get(), static_cast<Obj*>(whole.get()));
  EXPECT_NE(static_cast<void*>(base.get()), static_cast<void*>(whole.get()));
  EXPECT_EQ(whole->refCount(), 2u);
  EXPECT_EQ(whole->useCount(), 2u);
  whole.reset();
  EXPECT_FALSE(death.deleted);
  base.reset();
  EXPECT_TRUE(death.deleted);
}

TEST(SmartPtr, CopiesGetTheirOwnSerialAndTheCopyMark)
{
  RunningThread owner;
  Death death;
  Probe original(&death, &owner.thread);
  Probe copy(original);
  EXPECT_GT(copy.serial(), original.serial());
  EXPECT_EQ(copy.lifeCycle(), hx::LC_CopyConstructed);
  EXPECT_EQ(original.lifeCycle(), hx::LC_Constructed);
  EXPECT_EQ(copy.ownerThread(), &owner.thread);
  EXPECT_EQ(copy.refCount(), 0u);
}

TEST(SmartPtrDeathTest, FirstObjectOfTheProcessHasSerialOne)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Obj first;
        std::_Exit(first.serial() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
