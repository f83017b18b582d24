// Ending: SIGTERM, also in the middle of a transfer, and watchrun's parent
// going away leave no sftp-server behind.
#include "support/HelperTesting.h"

#include "SshdFixture.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nsftp::test {
namespace {

off_t sizeOf(const std::string& path)
{
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// The helper's processes below `top` (connections and their servers).
std::vector<pid_t> helperChildren(pid_t top)
{
  std::vector<pid_t> found;
  for (pid_t pid : norvale::testing::descendantsOf(top)) {
    const std::string name = norvale::testing::commandName(pid);
    if (name == "dropbear" || name == "sftp-server") found.push_back(pid);
  }
  return found;
}

TEST(HelperStop, SigtermInTheMiddleOfATransferEndsEveryChild)
{
  Helper helper(norvale::testing::testFolder() + "/helper");
  ASSERT_TRUE(helper.start()) << helper.log();
  const std::string folder = norvale::testing::testFolder();
  writeFile(folder + "/big.bin", std::string(kBigFile, 'x'));
  OpenSession session(helper);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.send("put " + folder + "/big.bin big.bin\n"));
  ASSERT_TRUE(eventually([] { return sizeOf(homeFolder() + "/big.bin") > 0; })) << session.output() << helper.log();

  const std::vector<pid_t> children = helperChildren(helper.pid());
  ASSERT_EQ(descendantsNamed(helper.pid(), "sftp-server").size(), 1u);
  // Still under way when the signal comes.
  EXPECT_LT(sizeOf(homeFolder() + "/big.bin"), static_cast<off_t>(kBigFile));
  EXPECT_EQ(helper.stop(), 0) << helper.log();
  for (pid_t pid : children) EXPECT_TRUE(processGone(pid)) << pid;
  EXPECT_NE(session.finish(), 0);
  EXPECT_EQ(sanitizerReports(helper.log()), "");
}

TEST(HelperStop, KilledOutrightItsChildrenDieWithIt)
{
  // Orphans come back to the test, which reaps them.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  Helper helper(norvale::testing::testFolder() + "/helper");
  ASSERT_TRUE(helper.start()) << helper.log();
  OpenSession session(helper);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.send("pwd\n"));
  ASSERT_TRUE(eventually([&] { return descendantsNamed(helper.pid(), "sftp-server").size() == 1; }))
      << session.output() << helper.log();
  const std::vector<pid_t> children = helperChildren(helper.pid());
  ASSERT_EQ(children.size(), 2u);  // connection, sftp-server
  helper.signal(SIGKILL);
  EXPECT_EQ(helper.wait(), 128 + SIGKILL);
  for (pid_t pid : children)
    EXPECT_TRUE(eventually([&] {
      while (waitpid(-1, nullptr, WNOHANG) > 0) {
      }
      return processGone(pid);
    })) << pid;
  session.finish();
}

TEST(HelperStop, UnderWatchrunWhoseParentGoesAway)
{
  // Orphans come back to the test, which reaps them, so that /proc shows
  // only what really still runs.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  Helper helper(norvale::testing::testFolder() + "/helper");
  ASSERT_TRUE(helper.start(std::string(Helper::kPassword), std::nullopt, Helper::Launch::UnderWatchrunBehindShell))
      << helper.log();
  OpenSession session(helper);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.send("pwd\n"));
  ASSERT_TRUE(eventually([&] { return descendantsNamed(helper.pid(), "sftp-server").size() == 1; }))
      << session.output() << helper.log();

  const std::vector<pid_t> watchruns = descendantsNamed(helper.pid(), "watchrun");
  ASSERT_EQ(watchruns.size(), 1u);
  const pid_t listener = helper.helperPid();
  std::vector<pid_t> children = helperChildren(watchruns[0]);
  ASSERT_GE(children.size(), 3u);  // listener, connection, sftp-server
  // The shell, watchrun's parent, goes away at once.
  helper.signal(SIGKILL);
  EXPECT_EQ(helper.wait(), 128 + SIGKILL);
  EXPECT_TRUE(eventually([&] {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return processGone(watchruns[0]);
  }));
  for (pid_t pid : children) EXPECT_TRUE(processGone(pid)) << pid << " " << norvale::testing::commandName(pid);
  EXPECT_NE(helper.log().find("ending on a stop signal"), std::string::npos) << helper.log();
  EXPECT_GT(listener, 0);
  session.finish();
  EXPECT_EQ(sanitizerReports(helper.log()), "");
}

}  // namespace
}  // namespace nsftp::test
