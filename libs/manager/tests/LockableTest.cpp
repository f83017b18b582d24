#include "threading/CreateLockableType.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

namespace {

using hx::threading::Lockable;

TEST(Lockable, RecordsHolderAndDepthAndExcludesOtherThreads)
{
  hx::threading::CreateLockableType<std::vector<int>> list(3, 1);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list.getOwner(), Lockable::cNoOwner);
  list.lock();
  list.lock();
  EXPECT_TRUE(pthread_equal(list.getOwner(), pthread_self()));
  EXPECT_EQ(list.getDepth(), 2);
  EXPECT_FALSE(std::async(std::launch::async, [&] { return list.try_lock(); }).get());
  list.unlock();
  EXPECT_EQ(list.getDepth(), 1);
  EXPECT_TRUE(pthread_equal(list.getOwner(), pthread_self()));
  list.unlock();
  EXPECT_EQ(list.getOwner(), Lockable::cNoOwner);
  EXPECT_EQ(list.getDepth(), 0);
  EXPECT_TRUE(std::async(std::launch::async, [&] {
                const bool taken = list.try_lock();
                if (taken) list.unlock();
                return taken;
              }).get());
}

}  // namespace
