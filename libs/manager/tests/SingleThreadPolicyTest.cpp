#include "policies/SingleThreadPolicy.h"
#include "support/ThreadSupport.h"
#include "threading/ThreadInfo.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using hx::SingleThreadPolicy;
using namespace hx::testsupport;

TEST(SingleThreadPolicy, BindsToTheConstructingThreadUntilMovedOrDetached)
{
  RunningThread owner("owner"), other("other");
  std::unique_ptr<SingleThreadPolicy> policy;
  ASSERT_TRUE(runOn(owner.thread, [&] { policy = std::make_unique<SingleThreadPolicy>(); }));
  EXPECT_EQ(policy->getThreadObj(), &owner.thread);
  EXPECT_EQ(policy->getThreadInfo().get(), owner.thread.getHandle().get());
  bool validThere = false;
  ASSERT_TRUE(runOn(owner.thread, [&] { validThere = policy->getCallPolicy()->isValid(); }));
  EXPECT_TRUE(validThere);
  EXPECT_FALSE(policy->getCallPolicy()->isValid());

  policy->moveTo(&other.thread);
  EXPECT_EQ(policy->getThreadObj(), &other.thread);
  ASSERT_TRUE(runOn(other.thread, [&] { validThere = policy->getCallPolicy()->isValid(); }));
  EXPECT_TRUE(validThere);

  policy->detach();
  EXPECT_EQ(policy->getThreadObj(), nullptr);
  EXPECT_EQ(policy->getCallPolicy(), nullptr);
  EXPECT_FALSE(policy->getThreadInfo());
  policy->attach(&owner.thread);
  EXPECT_EQ(policy->getThreadObj(), &owner.thread);
}

}  // namespace
