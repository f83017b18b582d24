#include "threading/unix/ProcFs.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <unistd.h>

namespace {

using hx::threading::posix::ProcStat;

TEST(ProcFs, ReadsStatLinesWhoseCommandNameHasBlanksAndParentheses)
{
  const struct {
    const char* line;
    bool ok;
    long pid;
    const char* comm;
    char state;
    long ppid;
  } cases[] = {
      {"42 (sleep) S 7 42 42 0 -1", true, 42, "sleep", 'S', 7},
      {"9 (a) b) (c) Z 1 9", true, 9, "a) b) (c", 'Z', 1},
      {"1 () R 0", true, 1, "", 'R', 0},
      {"5 (x)", false, 0, "", '?', 0},
      {"5 (x) S", false, 0, "", '?', 0},
      {"(x) S 1", false, 0, "", '?', 0},
      {"5 x) S 1", false, 0, "", '?', 0},
      {"5 (x S 1", false, 0, "", '?', 0},
      {"", false, 0, "", '?', 0},
  };
  for (const auto& c : cases) {
    ProcStat stat;
    ASSERT_EQ(hx::threading::posix::parseProcStat(c.line, stat), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(stat.pid, c.pid) << c.line;
    EXPECT_EQ(stat.comm, c.comm) << c.line;
    EXPECT_EQ(stat.state, c.state) << c.line;
    EXPECT_EQ(stat.ppid, c.ppid) << c.line;
  }
}

TEST(ProcFs, TellsLiveProcessesFromMissingOnesAndNeverTakesIdsBelowOne)
{
  EXPECT_TRUE(hx::threading::posix::isProcessAlive(::getpid()));
  for (long id : {0L, -1L, -4711L, 1L << 40}) EXPECT_FALSE(hx::threading::posix::isProcessAlive(id)) << id;
  ProcStat self;
  ASSERT_TRUE(hx::threading::posix::readProcStat(::getpid(), self));
  EXPECT_EQ(self.ppid, ::getppid());
}

}  // namespace

using hx::threading::posix::readProcEntry;

TEST(ProcFs, ReadsAnEntryOfALiveProcessAndNothingOfAMissingOne)
{
  std::string command;
  ASSERT_TRUE(readProcEntry(::getpid(), "cmdline", command));
  // The first word is the program as it was started.
  EXPECT_NE(command.substr(0, command.find('\0')).find("manager_tests"), std::string::npos) << command;
  EXPECT_FALSE(readProcEntry(0, "cmdline", command));
  EXPECT_TRUE(command.empty());
  EXPECT_FALSE(readProcEntry(::getpid(), "no-such-entry", command));
  EXPECT_FALSE(readProcEntry(std::numeric_limits<int>::max(), "cmdline", command));
}
