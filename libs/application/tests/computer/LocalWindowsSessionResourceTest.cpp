// This session's resource holder in the isolated set-up, where no
// distributed repository exists: it stays empty, says why once, and its
// readers find no resource.
#include "domainmodel/computer/LocalWindowsSessionResource.h"

#include "LogCapture.h"
#include "domainmodel/factories/DM_Builder.h"
#include "service/DO_Repository.h"
#include "support/MainThreadQueue.h"

#include <gtest/gtest.h>

namespace {

namespace dm = application::dm;

TEST(LocalWindowsSessionResource, InTheIsolatedSetUpItStaysEmptyAndSaysWhy)
{
  application::testing::MainThreadQueue main;
  dm::DM_Builder builder;
  ASSERT_EQ(builder.build(nullptr, norvale::STARTED_AS_SERVICE), hx::NoError);
  norvale::testing::LogCapture log;
  const SmartPtr<dm::LocalWindowsSessionResource> local =
      builder.mDO_Repository->instance<dm::LocalWindowsSessionResource>();
  ASSERT_TRUE(local);
  EXPECT_TRUE(local->isCreationDone());
  EXPECT_FALSE(local->mResource);
  EXPECT_EQ(log.linesWith("No log-on session resource").size(), 1u);
  EXPECT_EQ(builder.mDO_Repository->instance<dm::LocalWindowsSessionResource>(), local);
  EXPECT_EQ(log.linesWith("No log-on session resource").size(), 1u) << "the second look-up made another";
  builder.demolish(dm::DM_Builder::Done());
  main.drain();
}

}  // namespace
