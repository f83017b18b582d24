#include "threading/Semaphore.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using hx::threading::Semaphore;

TEST(Semaphore, TimedWaitsRecordTheirEndOnlyWhenAsked)
{
  Semaphore semaphore;
  EXPECT_FALSE(semaphore.Wait(5, false));
  EXPECT_EQ(semaphore.GetPendingEvents(), 0u);
  EXPECT_FALSE(semaphore.Wait(5, true));
  EXPECT_EQ(semaphore.GetPendingEvents(2), 1u);
  EXPECT_TRUE(semaphore.Wait(5, true)) << "a pending code ends the wait";
  EXPECT_EQ(semaphore.GetNextEvent(), 2);
  EXPECT_EQ(semaphore.GetNextEvent(), 0) << "empty";
}

TEST(Semaphore, ReleaseWakesAWaiterOnAnotherThreadAndCodesStayQueued)
{
  Semaphore semaphore;
  std::thread releaser([&] { semaphore.Release(7); });
  semaphore.Wait();
  releaser.join();
  EXPECT_EQ(semaphore.holderThread(), static_cast<std::uint64_t>(pthread_self()));
  semaphore.Release();
  EXPECT_EQ(semaphore.releaserThread(), static_cast<std::uint64_t>(pthread_self()));
  EXPECT_TRUE(semaphore.Wait(1000, false));
  EXPECT_EQ(semaphore.GetPendingEvents(), 2u);
  EXPECT_EQ(semaphore.GetPendingEvents(7), 1u);
  EXPECT_EQ(semaphore.GetNextEvent(), 7);
  EXPECT_EQ(semaphore.GetNextEvent(), 0);
  EXPECT_EQ(semaphore.GetPendingEvents(), 0u);
  EXPECT_EQ(semaphore.holderThread(), ~std::uint64_t{0});
}

}  // namespace
