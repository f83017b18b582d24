// The request tracker of a master: transactions by id and by operation
// code, and the removal of a requester's records.
#include "block_device/BasicObjectProxy.h"

#include <gtest/gtest.h>

namespace {

using service::block_device::ActionTracker;
using service::block_device::ObjectProxyLCI;
using service::block_device::RequestRecord;

ObjectProxyLCI* const slaveA = reinterpret_cast<ObjectProxyLCI*>(0x1000);
ObjectProxyLCI* const slaveB = reinterpret_cast<ObjectProxyLCI*>(0x2000);

TEST(ActionTracker, HasReportsTheHighestTransactionOfACode)
{
  ActionTracker tracker;
  std::uint32_t highest = 99;
  EXPECT_FALSE(tracker.has(highest, 5));
  tracker.insert(5, 12, {1, slaveA, 100});
  tracker.insert(5, 30, {1, slaveA, 101});
  tracker.insert(6, 40, {1, slaveA, 102});
  ASSERT_TRUE(tracker.has(highest, 5));
  EXPECT_EQ(highest, 30u);
  // A taken-out transaction no longer counts for its code.
  ActionTracker::Transaction out;
  ASSERT_TRUE(tracker.swapActions(out, 30));
  EXPECT_EQ(out.first, 5u);
  ASSERT_TRUE(tracker.has(highest, 5));
  EXPECT_EQ(highest, 12u);
  EXPECT_FALSE(tracker.swapActions(out, 30));
  ASSERT_TRUE(tracker.eraseAction(12));
  EXPECT_FALSE(tracker.has(highest, 5));
}

TEST(ActionTracker, RecordsKeepTheOrderTheyJoinedIn)
{
  ActionTracker tracker;
  tracker.insert(1, 7, {1, slaveA, 10});
  tracker.insert(1, 7, {2, slaveB, 20});
  ActionTracker::Transaction copy;
  ASSERT_TRUE(tracker.getActions(copy, 7));
  ASSERT_EQ(copy.second.size(), 2u);
  EXPECT_EQ(copy.second[0].mRequestId, 10);
  EXPECT_EQ(copy.second[1].mRequester, slaveB);
  // A copy leaves the transaction pending.
  EXPECT_EQ(tracker.size(), 1u);
}

TEST(ActionTracker, EraseActionsReportsOnlyTransactionsLeftWithoutRequester)
{
  struct Case {
    const char* what;
    bool otherWaits;
    bool filterMatches;
    std::size_t cleared;
    bool reported;
  };
  for (const Case& c : {Case{"only requester", false, true, 1, true}, Case{"another waits", true, true, 1, false},
                        Case{"id not listed", false, false, 0, false}}) {
    ActionTracker tracker;
    tracker.insert(3, 50, {1, slaveA, 5});
    if (c.otherWaits) tracker.insert(3, 50, {1, slaveB, 6});
    const std::set<int> ids{c.filterMatches ? 5 : 77};
    std::set<std::uint32_t> spent;
    EXPECT_EQ(tracker.eraseActions(slaveA, &ids, &spent), c.cleared) << c.what;
    EXPECT_EQ(spent.count(50) == 1, c.reported) << c.what;
    EXPECT_EQ(tracker.size(), c.reported ? 0u : 1u) << c.what;
  }
}

TEST(ActionTracker, WithoutFilterEveryRecordOfTheRequesterGoes)
{
  ActionTracker tracker;
  tracker.insert(1, 1, {1, slaveA, 5});
  tracker.insert(2, 2, {1, slaveA, 6});
  tracker.insert(2, 2, {1, slaveB, 7});
  std::set<std::uint32_t> spent;
  EXPECT_EQ(tracker.eraseActions(slaveA, nullptr, &spent), 2u);
  EXPECT_EQ(spent, (std::set<std::uint32_t>{1}));
  ActionTracker::Transaction left;
  ASSERT_TRUE(tracker.getActions(left, 2));
  EXPECT_EQ(left.second[0].mRequester, nullptr);
  EXPECT_EQ(left.second[1].mRequester, slaveB);
}

}  // namespace
