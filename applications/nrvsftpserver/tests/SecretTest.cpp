// The password leaves no trace: not in the helper's environment once it
// runs, not in any child's environment, argument vector or the log.
#include "support/HelperTesting.h"

#include "SshdFixture.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace nsftp::test {
namespace {

TEST(HelperSecret, PasswordIsInNoEnvironmentArgumentVectorOrLog)
{
  Helper helper(norvale::testing::testFolder() + "/helper");
  ASSERT_TRUE(helper.start()) << helper.log();
  // A wrong guess and a good session, so that the log has logins of both
  // kinds and a child of each kind runs.
  std::string output;
  EXPECT_NE(helper.sftp("ls\n", output, "a-wrong-guess"), 0);
  OpenSession session(helper);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.send("pwd\n"));
  ASSERT_TRUE(eventually([&] { return descendantsNamed(helper.pid(), "sftp-server").size() == 1; }))
      << session.output() << helper.log();

  const pid_t helperPid = helper.pid();
  const std::vector<pid_t> servers = descendantsNamed(helperPid, "sftp-server");
  std::vector<pid_t> all = norvale::testing::descendantsOf(helperPid);
  all.push_back(helperPid);
  ASSERT_GE(all.size(), 3u);  // listener, connection, sftp-server
  for (pid_t pid : all) {
    SCOPED_TRACE(norvale::testing::commandName(pid) + " " + std::to_string(pid));
    const std::string environment = procFile(pid, "environ");
    EXPECT_FALSE(environment.empty());
    EXPECT_EQ(environment.find(Helper::kPassword), std::string::npos);
    EXPECT_EQ(procFile(pid, "cmdline").find(Helper::kPassword), std::string::npos);
  }
  // The server's environment is a fresh one: the entry itself is gone.
  EXPECT_EQ(procFile(servers.at(0), "environ").find("DROPBEAR_PASSWORD"), std::string::npos);

  EXPECT_EQ(session.finish(), 0) << session.output();
  EXPECT_EQ(helper.stop(), 0);
  const std::string log = helper.log();
  EXPECT_NE(log.find("accepted"), std::string::npos) << log;
  EXPECT_NE(log.find("refused"), std::string::npos) << log;
  EXPECT_EQ(log.find(Helper::kPassword), std::string::npos) << log;
  EXPECT_EQ(log.find("a-wrong-guess"), std::string::npos) << log;
  EXPECT_EQ(sanitizerReports(log), "");
}

}  // namespace
}  // namespace nsftp::test
