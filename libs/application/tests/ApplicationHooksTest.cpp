// The application library's start and release hooks act on Qt's
// process-wide resource registry, so each case runs in a child.
#include "lifetime/Application.h"

#include "ChildProcess.h"
#include "ResourceTesting.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using norvale::testing::runInChild;

using norvale::testing::resolves;

const char* const kPaths[] = {":/shared/faces.ico", ":/emoticon/emoticon_grin.png", ":/Stysheet-Files/QCheckBox.qss"};

// Exit code: one bit per path that resolves.
int resolving()
{
  int bits = 0;
  for (int i = 0; i < 3; ++i)
    if (resolves(kPaths[i])) bits |= 1 << i;
  return bits;
}

TEST(ApplicationHooks, AfterTheReleaseTheSetsPathsNoLongerResolve)
{
  const auto outcome = runInChild([] {
    application::InitializeApplication();
    if (resolving() != 7) ::_exit(100 + resolving());
    application::ReleaseApplication();
    ::_exit(resolving());
  });
  ASSERT_TRUE(WIFEXITED(outcome.status)) << outcome.errors;
  EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
}

TEST(ApplicationHooks, TheStartRegistersTheSetAgainAfterARelease)
{
  const auto outcome = runInChild([] {
    application::ReleaseApplication();
    if (resolving() != 0) ::_exit(100 + resolving());
    application::InitializeApplication();
    ::_exit(resolving());
  });
  ASSERT_TRUE(WIFEXITED(outcome.status)) << outcome.errors;
  EXPECT_EQ(WEXITSTATUS(outcome.status), 7);
}

}  // namespace
