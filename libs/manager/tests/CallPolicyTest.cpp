#include "policies/CallPolicy.h"
#include "threading/Lockable.h"
#include "threading/ReaderWriterLockable.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using hx::CallPolicy;

bool validOnAnotherThread(const CallPolicy& policy)
{
  bool valid = false;
  std::thread([&] { valid = policy.isValid(); }).join();
  return valid;
}

TEST(CallPolicy, RulesWithoutLocks)
{
  EXPECT_TRUE(CallPolicy(CallPolicy::ANY_CALLER).isValid());
  EXPECT_TRUE(validOnAnotherThread(CallPolicy(CallPolicy::ANY_CALLER)));
  EXPECT_TRUE(CallPolicy(CallPolicy::BOUND_THREAD).isValid());
  EXPECT_FALSE(validOnAnotherThread(CallPolicy(CallPolicy::BOUND_THREAD)));
  EXPECT_TRUE(CallPolicy(CallPolicy::NOT_LOCKED).isValid());
  EXPECT_FALSE(CallPolicy(CallPolicy::READ_LOCKED).isValid());
  EXPECT_FALSE(CallPolicy(CallPolicy::LOCKED).isValid());
  EXPECT_FALSE(CallPolicy(static_cast<CallPolicy::RULES>(7)).isValid());
}

TEST(CallPolicy, PlainLockRulesLookAtTheCallingThread)
{
  hx::threading::Lockable lock;
  const CallPolicy locked(CallPolicy::LOCKED, &lock);
  const CallPolicy notLocked(CallPolicy::NOT_LOCKED, &lock);
  EXPECT_FALSE(locked.isValid());
  EXPECT_TRUE(notLocked.isValid());
  lock.lock();
  EXPECT_TRUE(locked.isValid());
  EXPECT_FALSE(notLocked.isValid());
  // Another thread does not hold it.
  EXPECT_FALSE(validOnAnotherThread(locked));
  EXPECT_TRUE(validOnAnotherThread(notLocked));
  lock.unlock();
}

TEST(CallPolicy, ReaderWriterRules)
{
  hx::threading::ReaderWriterLockable lock;
  const CallPolicy read(CallPolicy::READ_LOCKED, &lock);
  const CallPolicy any(CallPolicy::LOCKED, &lock);
  const CallPolicy none(CallPolicy::NOT_LOCKED, &lock);
  EXPECT_FALSE(read.isValid());
  EXPECT_TRUE(none.isValid());
  ASSERT_TRUE(lock.acquire_read());
  EXPECT_TRUE(read.isValid());
  EXPECT_TRUE(any.isValid());
  EXPECT_FALSE(none.isValid());
  lock.release_read();
  lock.acquire_write();
  EXPECT_FALSE(read.isValid());
  EXPECT_TRUE(any.isValid());
  EXPECT_FALSE(none.isValid());
  lock.release_write();
}

}  // namespace
