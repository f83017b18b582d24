#include "policies/LastErrorPolicy.h"
#include "support/ThreadSupport.h"
#include "threading/ThreadInfo.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using hx::LastErrorPolicy;
using namespace hx::testsupport;

struct Session : LastErrorPolicy {};

struct Observer : hx::delegate::CallBack {
  ~Observer() override { disconnect_all(); }
  void errorChanged(hx::ErrorID e) { seen.push_back(e); }
  std::vector<hx::ErrorID> seen;
};

TEST(LastErrorPolicy, ChangesDuringOneCommandGiveOneEmissionOfTheValueThatHolds)
{
  RunningThread owner;
  Session session;
  Observer observer;
  session.errorSignal().connect(&observer, &Observer::errorChanged, owner.thread.getHandle());
  std::size_t seenInside = 99;
  ASSERT_TRUE(runOn(owner.thread, [&] {
    session.lastError(hx::sl_TimeOut);
    session.lastError(hx::sl_WrongState);
    session.lastError(hx::NoError);
    seenInside = observer.seen.size();
  }));
  ASSERT_TRUE(runOn(owner.thread, [&] { session.lastError(hx::sl_DataContentError); }));
  ASSERT_TRUE(runOn(owner.thread, [] {}));
  EXPECT_EQ(seenInside, 0u);
  // One emission per command; the first carries the value left at its end.
  EXPECT_EQ(observer.seen, (std::vector<hx::ErrorID>{hx::NoError, hx::sl_DataContentError}));
  EXPECT_EQ(session.lastError(), hx::sl_DataContentError);
}

TEST(LastErrorPolicy, EqualValuesAndMissingReceiversPostNothing)
{
  RunningThread owner;
  Session session;
  ASSERT_TRUE(runOn(owner.thread, [&] {
    session.lastError(hx::sl_TimeOut);  // no receiver: nothing posted
    EXPECT_EQ(owner.thread.GetFuncQueueSize(), 0);
  }));
  Observer observer;
  session.errorSignal().connect(&observer, &Observer::errorChanged, owner.thread.getHandle());
  ASSERT_TRUE(runOn(owner.thread, [&] {
    session.lastError(hx::sl_TimeOut);  // unchanged
    EXPECT_EQ(owner.thread.GetFuncQueueSize(), 0);
  }));
  ASSERT_TRUE(runOn(owner.thread, [] {}));
  EXPECT_TRUE(observer.seen.empty());
  EXPECT_EQ(session.lastError(), hx::sl_TimeOut);
}

}  // namespace
