#include "delegate/SyncStrands.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

namespace {

using hx::delegate::SyncStrands;
using namespace hx::testsupport;

TEST(SyncStrands, NamesCountOnceAndEmptyNamesAreIgnored)
{
  SyncStrands strands;
  strands.addStrand("lookup");
  strands.addStrand(std::string("lookup"));
  strands.addStrand("");
  strands.addStrand(static_cast<const char*>(nullptr));
  EXPECT_TRUE(strands.hasActiveStrands());
  strands.removeStrand("lookup");
  EXPECT_FALSE(strands.hasActiveStrands());
  strands.addStrand("a");
  strands.init();
  EXPECT_FALSE(strands.hasActiveStrands());
}

TEST(SyncStrands, ChangeCallbackRunsLaterOnTheChangingThreadForEveryOperation)
{
  RunningThread owner;
  SyncStrands strands;
  int calls = 0;
  int callsInside = -1;
  pthread_t ranOn{};
  strands.setOnChange([&] {
    ++calls;
    ranOn = pthread_self();
    // The lock is re-entrant and free again here.
    strands.hasActiveStrands();
  });
  ASSERT_TRUE(runOn(owner.thread, [&] {
    strands.addStrand("a");
    strands.addStrand("a");
    strands.removeStrand("missing");
    strands.tryRemoveStrand("a");
    callsInside = calls;
  }));
  ASSERT_TRUE(runOn(owner.thread, [] {}));
  EXPECT_EQ(callsInside, 0);
  EXPECT_EQ(calls, 4);
  EXPECT_TRUE(pthread_equal(ranOn, owner.thread.getNativeId()));
  // An empty name changes nothing and triggers nothing.
  ASSERT_TRUE(runOn(owner.thread, [&] { strands.addStrand(""); }));
  ASSERT_TRUE(runOn(owner.thread, [] {}));
  EXPECT_EQ(calls, 4);
}

}  // namespace
