// Runs the built supervisor with real helpers and talks to it through pipes.
#include "threading/Process.h"
#include "threading/ProcessOptions.h"
#include "threading/unix/ProcFs.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace hx::threading;
using Clock = std::chrono::steady_clock;

const std::string kWatchrun = NORVALE_WATCHRUN_PATH;

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
  const auto deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// watchrun with a helper, its standard input and error on pipes of the test.
class Supervised {
public:
  explicit Supervised(const std::vector<std::string>& arguments)
  {
    int input[2];
    int error[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0) return;
    ProcessOptions options("", "", CreationFlagsDefault, CurrentSessionId, "", "", "", "", "", ElevationTypeDefault, 0,
                           0, 0);
    std::vector<std::string> argv{kWatchrun};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    options.setArguments(argv);
    options.setHandles(input[0], posix::SpawnOptions::kInheritHandle, error[1]);
    mStarted = mProcess.executeProcess(options) == hx::NoError;
    ::close(input[0]);
    ::close(error[1]);
    mInput = input[1];
    mError = error[0];
  }
  ~Supervised()
  {
    closeInput();
    if (mError >= 0) ::close(mError);
    mProcess.terminate();
    mProcess.wait(true);
  }

  bool started() const { return mStarted; }
  pid_t pid() const { return mProcess.getpid(); }

  void write(const std::string& text) { ASSERT_EQ(::write(mInput, text.data(), text.size()), ssize_t(text.size())); }
  void closeInput()
  {
    if (mInput >= 0) ::close(mInput);
    mInput = -1;
  }

  // Reads the error output until it contains `marker` (empty: until its end)
  // or the limit passes; returns everything read so far.
  std::string readError(const std::string& marker = std::string(),
                        std::chrono::milliseconds limit = std::chrono::seconds(10))
  {
    const auto deadline = Clock::now() + limit;
    while (marker.empty() || mErrorText.find(marker) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd wait{mError, POLLIN, 0};
      if (::poll(&wait, 1, static_cast<int>(left)) <= 0) break;
      char buffer[256];
      const ssize_t n = ::read(mError, buffer, sizeof buffer);
      if (n <= 0) break;
      mErrorText.append(buffer, static_cast<std::size_t>(n));
    }
    return mErrorText;
  }

  // watchrun's exit status.
  int exitCode()
  {
    mProcess.wait(true);
    return mProcess.getReturnValue();
  }

private:
  Process mProcess;
  bool mStarted = false;
  int mInput = -1;
  int mError = -1;
  std::string mErrorText;
};

TEST(Watchrun, AHelperArgumentWithBlanksAndQuotesArrivesAsOne)
{
  const std::string argument = "it's a \"quoted\"  arg";
  Supervised run({"/bin/sh", "-c", "printf '%s|' \"$#\" \"$1\" >&2", "sh", argument});
  ASSERT_TRUE(run.started());
  EXPECT_EQ(run.readError(), "1|" + argument + "|");
  EXPECT_EQ(run.exitCode(), 0);
}

TEST(Watchrun, InputReachesTheHelperAndItsErrorOutputAndStatusComeBack)
{
  Supervised run({"/bin/sh", "-c", "read line; echo \"got:$line\" >&2; exit 5"});
  ASSERT_TRUE(run.started());
  run.write("hello\n");
  run.closeInput();
  EXPECT_EQ(run.readError(), "got:hello\n");
  EXPECT_EQ(run.exitCode(), 5);
}

TEST(Watchrun, ExitsWithTheHelpersStatus)
{
  const struct {
    const char* script;
    int expected;
  } cases[] = {
      {"exit 0", 0}, {"exit 1", 1}, {"exit 42", 42}, {"exit 255", 255}, {"kill -9 $$", 128 + SIGKILL},
  };
  for (const auto& c : cases) {
    Supervised run({"/bin/sh", "-c", c.script});
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.exitCode(), c.expected) << c.script;
  }
}

TEST(Watchrun, PassesTermAndIntOnToTheHelper)
{
  for (int signal : {SIGTERM, SIGINT}) {
    Supervised run({"/bin/sh", "-c",
                    "trap 'echo caught >&2; exit 7' TERM INT; echo ready >&2; while :; do sleep 0.02; done"});
    ASSERT_TRUE(run.started());
    ASSERT_NE(run.readError("ready\n").find("ready\n"), std::string::npos);
    ASSERT_EQ(::kill(run.pid(), signal), 0);
    EXPECT_EQ(run.readError("caught\n"), "ready\ncaught\n") << signal;
    EXPECT_EQ(run.exitCode(), 7) << "the helper's own answer to the signal, " << signal;
  }
}

TEST(Watchrun, KillingItKillsTheHelper)
{
  // A helper that ignores SIGTERM still ends with its supervisor.
  Supervised run({"/bin/sh", "-c", "trap '' TERM; echo $$ >&2; while :; do sleep 0.02; done"});
  ASSERT_TRUE(run.started());
  long helper = -1;
  std::istringstream(run.readError("\n")) >> helper;
  ASSERT_GT(helper, 0);
  ASSERT_EQ(::kill(run.pid(), SIGKILL), 0);
  EXPECT_TRUE(eventually([&] { return !posix::isProcessAlive(helper); }, std::chrono::seconds(5)));
}

TEST(Watchrun, ReportsAHelperThatCannotStartAndAMissingHelper)
{
  Supervised missing({norvale::testing::testFolder() + "/no-such-helper"});
  ASSERT_TRUE(missing.started());
  EXPECT_NE(missing.readError().find("could not start"), std::string::npos);
  EXPECT_EQ(missing.exitCode(), 127);

  Supervised none({});
  ASSERT_TRUE(none.started());
  EXPECT_NE(none.readError().find("usage"), std::string::npos);
  EXPECT_EQ(none.exitCode(), 64);
}

TEST(Watchrun, EndsTheHelperWhenItsParentGoesAway)
{
  const std::string pidFile = norvale::testing::testFolder() + "/helper.pid";
  // A shell starts watchrun in the background and is then killed; the helper
  // writes its id and becomes a sleep.
  Process parent;
  ProcessOptions options("", "", CreationFlagsDefault, CurrentSessionId, "", "", "", "", "", ElevationTypeDefault, 0,
                         0, 0);
  options.setArguments({"/bin/sh", "-c",
                        "\"$1\" /bin/sh -c 'echo $$ > \"$1\"; exec /bin/sleep 30' helper \"$2\" & wait", "sh",
                        kWatchrun, pidFile});
  ASSERT_EQ(parent.executeProcess(options), hx::NoError);

  long helper = -1;
  posix::ProcStat stat;
  ASSERT_TRUE(eventually([&] {
    std::ifstream file(pidFile);
    return (file >> helper) && posix::readProcStat(helper, stat) && stat.comm == "sleep";
  }));
  const long watchrun = stat.ppid;
  ASSERT_TRUE(posix::readProcStat(watchrun, stat));
  EXPECT_EQ(stat.comm, "watchrun");

  ASSERT_EQ(parent.terminate(), 0);
  parent.wait(true);
  EXPECT_TRUE(eventually([&] { return !posix::isProcessAlive(helper); }, std::chrono::seconds(5)));
  EXPECT_TRUE(eventually([&] { return !posix::isProcessAlive(watchrun); }, std::chrono::seconds(5)));
}

}  // namespace
