#include "unix/FileLimit.h"

#include "support/ChildProcess.h"
#include "unix/SystemCalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using norvale::testing::runInChild;

// A process limit held in memory.
class FakeLimit : public hx::platform::SystemCalls {
public:
  FakeLimit() { previous_ = hx::platform::setSystemCalls(this); }
  ~FakeLimit() override { hx::platform::setSystemCalls(previous_); }

  rlimit limit{};
  bool readable = true;
  bool refuse = false;
  int sets = 0;

  int getFileLimit(rlimit& out) override
  {
    if (!readable) {
      errno = EPERM;
      return -1;
    }
    out = limit;
    return 0;
  }
  int setFileLimit(const rlimit& in) override
  {
    ++sets;
    if (refuse) {
      errno = EPERM;
      return -1;
    }
    limit = in;
    return 0;
  }

private:
  hx::platform::SystemCalls* previous_;
};

TEST(FileLimit, SoftLimitBecomesTheHardLimitOr2000)
{
  const struct {
    rlim_t soft, hard, expectedSoft;
  } cases[] = {
      {256, 1024, 1024},
      {256, RLIM_INFINITY, 2000},
      {5000, RLIM_INFINITY, 2000},  // lowered
      {1024, 1048576, 2000},
      {2000, 2000, 2000},
      {16, 16, 16},
  };
  FakeLimit fake;
  for (const auto& c : cases) {
    fake.limit = {c.soft, c.hard};
    hx::FixFileLimit();
    EXPECT_EQ(fake.limit.rlim_cur, c.expectedSoft) << c.soft << "/" << c.hard;
    EXPECT_EQ(fake.limit.rlim_max, c.hard);
  }
}

TEST(FileLimit, UnreadableLimitIsLeftAlone)
{
  FakeLimit fake;
  fake.readable = false;
  hx::FixFileLimit();
  EXPECT_EQ(fake.sets, 0);
}

TEST(FileLimit, RefusalIsPrintedOnStandardOutput)
{
  FakeLimit fake;
  fake.limit = {256, 1024};
  fake.refuse = true;
  const auto outcome = runInChild([] { hx::FixFileLimit(); });
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_EQ(outcome.output, "setrlimit failed!!\n");
  EXPECT_EQ(outcome.errors, "");
}

// The real limit, changed in a child so that the test runner keeps its own.
TEST(FileLimit, RaisesTheLimitOfARealProcess)
{
  rlimit own{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
  const struct {
    rlim_t soft, hard, expectedSoft;
  } cases[] = {
      {256, 1024, 1024},
      {256, 4096, 2000},
  };
  for (const auto& c : cases) {
    if (c.hard > own.rlim_max)
      continue;  // a hard limit cannot be raised again
    const auto outcome = runInChild([&c] {
      rlimit start{c.soft, c.hard};
      if (setrlimit(RLIMIT_NOFILE, &start) != 0)
        _exit(10);
      hx::FixFileLimit();
      rlimit after{};
      if (getrlimit(RLIMIT_NOFILE, &after) != 0)
        _exit(11);
      if (after.rlim_max != c.hard)
        _exit(12);
      _exit(after.rlim_cur == c.expectedSoft ? 0 : 13);
    });
    ASSERT_TRUE(WIFEXITED(outcome.status)) << outcome.status;
    EXPECT_EQ(WEXITSTATUS(outcome.status), 0) << c.soft << "/" << c.hard;
    EXPECT_EQ(outcome.output, "");
  }
  rlimit after{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(after.rlim_cur, own.rlim_cur);
  EXPECT_EQ(after.rlim_max, own.rlim_max);
}

}  // namespace
