// Supervised helpers run through the built supervisor with small shell
// scripts as helpers, made in the test's folder.
#include "threading/ManagedProcessBase.h"

#include "ProcessTestSupport.h"
#include "TestFolders.h"
#include "io/Path.h"
#include "support/FileTesting.h"
#include "support/LogCapture.h"
#include "threading/CommandLineConstructor.h"
#include "threading/ThreadPool.h"
#include "threading/unix/ChildProcess.h"
#include "threading/unix/ProcFs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using hx::ErrorID;
using hx::threading::CommandLineConstructor;
using hx::threading::ManagedProcessBase;
using hx::threading::ThreadPool;
using hx::threading::testing::eventually;
namespace posix = hx::threading::posix;

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

using norvale::testing::readFile;

// A shell script at `path` (its folder is made) with the given body.
std::string writeScript(const std::string& path, const std::string& body)
{
  ::mkdir(folderOf(path).c_str(), 0755);
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
  return path;
}

// A helper with a given program and arguments; exposes what subclasses see.
class Helper : public ManagedProcessBase {
public:
  Helper(std::string path, bool captureStdErr, bool feedStdIn, std::vector<std::string> arguments = {})
      : ManagedProcessBase(captureStdErr, feedStdIn), mPath(std::move(path)), mArguments(std::move(arguments))
  {
  }

  std::string executablePath() const override { return mPath; }
  ErrorID constructCall(CommandLineConstructor* line) override
  {
    if (mCallError != hx::NoError) return mCallError;
    line->mItems.insert(line->mItems.end(), mArguments.begin(), mArguments.end());
    return hx::NoError;
  }

  int state() const { return mState; }
  int exitCode() const { return mExitCode; }
  const std::string& stdErrText() const { return mStdErrText; }
  long supervisorPid() const { return mChildProcess.getProcessId(); }

  ErrorID mCallError = hx::NoError;

private:
  std::string mPath;
  std::vector<std::string> mArguments;
};

// The id of a child of `parent` whose command name is `name`, once there is one.
long childNamed(long parent, const std::string& name)
{
  long found = -1;
  eventually([&] {
    for (long pid : posix::listProcessIds()) {
      posix::ProcStat stat;
      if (posix::readProcStat(pid, stat) && stat.ppid == parent && stat.comm == name) found = pid;
    }
    return found > 0;
  });
  return found;
}

// Gone from the process table: ended and collected (a zombie still has an entry).
bool goneFromProcessTable(long pid)
{
  posix::ProcStat stat;
  return !posix::readProcStat(pid, stat);
}

class ManagedProcessBaseTest : public ::testing::Test {
protected:
  void SetUp() override { ManagedProcessBase::setWatchrunFolder(folderOf(NORVALE_WATCHRUN_PATH)); }
  void TearDown() override
  {
    ManagedProcessBase::setWatchrunFolder("");
    ManagedProcessBase::setKillGracePeriod(0);
    // The background reaper runs on the pool made on first use.
    ThreadPool::ReleaseSingleton();
  }

  const std::string mFolder = norvale::testing::testFolder();
};

TEST_F(ManagedProcessBaseTest, HelperPathAndArgumentsArriveExactlyAsGiven)
{
  // Blanks and quotes in the path and in arguments, and text a shell would
  // act on: every item is one argument, unchanged.
  const std::string helper = writeScript(mFolder + "/helper's dir/record args",
                                         "{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; }"
                                         " > \"$(dirname \"$0\")/seen\"\n");
  const std::vector<std::string> arguments{"two words", "it's \"quoted\"", "", "-oProxyCommand=touch x", "$(id);`id`"};
  Helper process(helper, false, false, arguments);
  ASSERT_EQ(process.run(), hx::NoError);
  EXPECT_EQ(process.state(), ManagedProcessBase::RUNNING);
  ASSERT_EQ(process.wait(false), hx::NoError);
  EXPECT_EQ(process.state(), ManagedProcessBase::ENDED);
  EXPECT_EQ(process.exitCode(), 0);

  std::string expected = helper + "\n";
  for (const auto& argument : arguments) expected += "[" + argument + "]\n";
  EXPECT_EQ(readFile(mFolder + "/helper's dir/seen"), expected);
}

TEST_F(ManagedProcessBaseTest, InputReachesTheHelperAndItsErrorOutputIsCaptured)
{
  const std::string helper =
      writeScript(mFolder + "/echo back", "read line\nprintf 'got %s\\n' \"$line\" >&2\nprintf 'done\\n' >&2\nexit 7\n");
  Helper process(helper, true, true);
  ASSERT_EQ(process.run(), hx::NoError);
  // The helper waits for its input, so it still runs.
  EXPECT_EQ(process.wait(true), hx::hx_ServiceAlreadyRunning);
  EXPECT_EQ(process.state(), ManagedProcessBase::RUNNING);
  EXPECT_EQ(process.exitCode(), 0);

  ASSERT_EQ(process.writeToProcess("hello world\n"), hx::NoError);
  ASSERT_EQ(process.wait(false), hx::NoError);
  EXPECT_EQ(process.exitCode(), 7);
  EXPECT_EQ(process.stdErrText(), "got hello world\ndone\n");
  EXPECT_EQ(process.state(), ManagedProcessBase::ENDED);
  EXPECT_EQ(process.wait(false), hx::sl_WrongState);
}

TEST_F(ManagedProcessBaseTest, KillEndsTheHelperTakesItsErrorOutputAndLeavesNoZombie)
{
  const std::string helper = writeScript(mFolder + "/sleeper", "printf 'started\\n' >&2\nexec sleep 30\n");
  Helper process(helper, true, false);
  ASSERT_EQ(process.run(), hx::NoError);
  const long supervisor = process.supervisorPid();
  // Once the helper runs sleep, its line is in the pipe.
  const long sleeper = childNamed(supervisor, "sleep");
  ASSERT_GT(sleeper, 0);

  ASSERT_EQ(process.kill(), hx::NoError);
  EXPECT_EQ(process.state(), ManagedProcessBase::ENDED);
  EXPECT_EQ(process.stdErrText(), "started\n");
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_EQ(process.wait(false), hx::sl_WrongState);
  EXPECT_EQ(process.kill(), hx::sl_WrongState);

  EXPECT_TRUE(eventually([&] { return goneFromProcessTable(sleeper); }));
  EXPECT_TRUE(eventually([&] { return goneFromProcessTable(supervisor); })) << "the supervisor was not collected";
}

TEST_F(ManagedProcessBaseTest, DestroyingARunningHelperEndsItAndLeavesNoZombie)
{
  const std::string helper = writeScript(mFolder + "/sleeper", "exec sleep 30\n");
  long supervisor = -1;
  long sleeper = -1;
  {
    Helper process(helper, true, true);
    ASSERT_EQ(process.run(), hx::NoError);
    supervisor = process.supervisorPid();
    sleeper = childNamed(supervisor, "sleep");
    ASSERT_GT(sleeper, 0);
  }
  EXPECT_TRUE(eventually([&] { return goneFromProcessTable(sleeper); }));
  EXPECT_TRUE(eventually([&] { return goneFromProcessTable(supervisor); })) << "the supervisor was not collected";
}

TEST_F(ManagedProcessBaseTest, AHelperThatIgnoresTermIsKilledAfterTheGracePeriod)
{
  ManagedProcessBase::setKillGracePeriod(200);
  // The helper answers SIGTERM by noting it and going on; it marks when its
  // trap is set, so the signal cannot come before.
  const std::string helper = writeScript(mFolder + "/stubborn",
                                         "trap 'echo term >> \"$1.term\"' TERM\n"
                                         ": > \"$1.ready\"\n"
                                         "while :; do sleep 0.05; done\n");
  for (const bool destroy : {false, true}) {
    const std::string mark = mFolder + (destroy ? "/destroyed" : "/killed");
    long supervisor = -1;
    long stubborn = -1;
    {
      Helper process(helper, true, false, {mark});
      ASSERT_EQ(process.run(), hx::NoError);
      supervisor = process.supervisorPid();
      stubborn = childNamed(supervisor, "stubborn");
      ASSERT_GT(stubborn, 0);
      ASSERT_TRUE(eventually([&] { return ::access((mark + ".ready").c_str(), F_OK) == 0; }));
      if (!destroy) {
        ASSERT_EQ(process.kill(), hx::NoError);
        EXPECT_EQ(process.state(), ManagedProcessBase::ENDED);
      }
    }
    EXPECT_TRUE(eventually([&] { return goneFromProcessTable(stubborn); })) << "destroy " << destroy;
    EXPECT_TRUE(eventually([&] { return goneFromProcessTable(supervisor); })) << "destroy " << destroy;
    // It was asked first.
    EXPECT_EQ(readFile(mark + ".term"), "term\n") << "destroy " << destroy;
  }
}

TEST_F(ManagedProcessBaseTest, OperationsOutsideRunningGiveWrongState)
{
  Helper process(writeScript(mFolder + "/quick", "exit 0\n"), true, true);
  EXPECT_EQ(process.wait(true), hx::sl_WrongState);
  EXPECT_EQ(process.wait(false), hx::sl_WrongState);
  EXPECT_EQ(process.kill(), hx::sl_WrongState);
  EXPECT_EQ(process.writeToProcess("x"), hx::sl_WrongState);

  // An argument list that cannot be made starts nothing.
  process.mCallError = hx::hx_WrongParameter;
  EXPECT_EQ(process.run(), hx::hx_WrongParameter);
  EXPECT_EQ(process.state(), ManagedProcessBase::NOT_STARTED);
  EXPECT_EQ(process.supervisorPid(), -1);
  EXPECT_EQ(process.wait(false), hx::sl_WrongState);
}

TEST_F(ManagedProcessBaseTest, WritesFailWithoutFedInputAndToAHelperThatHasEnded)
{
  Helper unfed(writeScript(mFolder + "/sleeper", "exec sleep 30\n"), false, false);
  ASSERT_EQ(unfed.run(), hx::NoError);
  EXPECT_EQ(unfed.writeToProcess("x"), hx::hx_CouldNotWriteFile);
  EXPECT_EQ(unfed.kill(), hx::NoError);

  Helper ended(writeScript(mFolder + "/quick", "exit 0\n"), false, true);
  ASSERT_EQ(ended.run(), hx::NoError);
  const long supervisor = ended.supervisorPid();
  // Ended, not yet collected: the state is still RUNNING.
  ASSERT_TRUE(eventually([&] {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(supervisor), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == supervisor;
  }));
  // The reader has gone: the write fails and does not end this program.
  EXPECT_EQ(ended.writeToProcess("nobody reads this\n"), hx::hx_CouldNotWriteFile);
  EXPECT_EQ(ended.wait(false), hx::NoError);
}

TEST_F(ManagedProcessBaseTest, ASupervisorEndedBySignalDoesNotReportSuccess)
{
  Helper process(writeScript(mFolder + "/sleeper", "exec sleep 30\n"), false, false);
  ASSERT_EQ(process.run(), hx::NoError);
  const long supervisor = process.supervisorPid();
  const long sleeper = childNamed(supervisor, "sleep");
  ASSERT_EQ(::kill(static_cast<pid_t>(supervisor), SIGKILL), 0);
  ASSERT_EQ(process.wait(false), hx::NoError);
  EXPECT_EQ(process.exitCode(), 128 + SIGKILL);
  // The supervisor sees its parent gone only when it runs; the orphan is
  // ended here.
  if (sleeper > 0) ::kill(static_cast<pid_t>(sleeper), SIGKILL);
}

TEST_F(ManagedProcessBaseTest, AMissingSupervisorIsLoggedAndTheStartFails)
{
  const std::string nowhere = mFolder + "/nowhere/";
  ManagedProcessBase::setWatchrunFolder(nowhere);
  norvale::testing::LogCapture log;
  Helper process(writeScript(mFolder + "/quick", "exit 0\n"), true, false);
  EXPECT_EQ(log.linesWith("Watchrun doesn't exist!").size(), 1u);
  EXPECT_EQ(process.watchrunExecutablePath(), nowhere + "watchrun");
  EXPECT_EQ(process.run(), hx::hx_CouldNotExecuteProcess);
  EXPECT_EQ(process.state(), ManagedProcessBase::START_FAILED);
  EXPECT_EQ(process.wait(false), hx::sl_WrongState);
}

TEST_F(ManagedProcessBaseTest, TheSupervisorIsLookedForInTheProgramsFolder)
{
  ManagedProcessBase::setWatchrunFolder("");
  const std::string saved = hx::io::Path::mApplicationDirectory;
  Helper process(mFolder + "/none", false, false);

  hx::io::Path::mApplicationDirectory = "/opt/norvale/bin/../MacOS/";
  EXPECT_EQ(process.watchrunExecutablePath(), "/opt/norvale/MacOS/watchrun");
  // Before the folders are filled in: beside the running executable.
  hx::io::Path::mApplicationDirectory.clear();
  char self[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  EXPECT_EQ(process.watchrunExecutablePath(), folderOf(self) + "watchrun");
  hx::io::Path::mApplicationDirectory = saved;
}

TEST_F(ManagedProcessBaseTest, ExecutableExistsForFilesAndFolders)
{
  std::ofstream(mFolder + "/file") << "x";
  const struct {
    std::string path;
    bool exists;
  } cases[] = {{mFolder + "/file", true}, {mFolder, true}, {mFolder + "/missing", false}};
  for (const auto& c : cases) EXPECT_EQ(Helper(c.path, false, false).executableExists(), c.exists) << c.path;
}

TEST_F(ManagedProcessBaseTest, DeleteFileAndClearString)
{
  norvale::testing::LogCapture log;
  std::string empty;
  ManagedProcessBase::deleteFileAndClearString(&empty);
  EXPECT_TRUE(log.take().empty());

  std::string existing = mFolder + "/key";
  std::ofstream(existing) << "secret";
  ManagedProcessBase::deleteFileAndClearString(&existing);
  EXPECT_TRUE(existing.empty());
  EXPECT_NE(::access((mFolder + "/key").c_str(), F_OK), 0);
  EXPECT_TRUE(log.take().empty());

  std::string missing = mFolder + "/missing";
  ManagedProcessBase::deleteFileAndClearString(&missing);
  EXPECT_TRUE(missing.empty());
  EXPECT_EQ(log.linesWith("Could not delete " + mFolder + "/missing").size(), 1u);
}

}  // namespace

namespace {

TEST_F(ManagedProcessBaseTest, EnvironmentEntriesReachOnlyTheHelper)
{
  // The helper writes what it sees of two variables: one only the helper
  // gets, one the program has too, which the helper's entry replaces.
  const std::string helper = writeScript(
      mFolder + "/env", "printf '%s|%s|%s\\n' \"${NRV_ONLY_CHILD-unset}\" \"$NRV_BOTH\" \"$HOME\" > \"$0.seen\"\n");
  ::setenv("NRV_BOTH", "parent", 1);
  ::unsetenv("NRV_ONLY_CHILD");
  Helper process(helper, false, false);
  ASSERT_TRUE(process.setEnvironmentEntry("NRV_ONLY_CHILD", "first"));
  ASSERT_TRUE(process.setEnvironmentEntry("NRV_BOTH", "child value"));
  ASSERT_TRUE(process.setEnvironmentEntry("NRV_ONLY_CHILD", "s3cr=t"));
  EXPECT_EQ(process.environmentEntries(), (std::vector<std::string>{"NRV_ONLY_CHILD=s3cr=t", "NRV_BOTH=child value"}));
  ASSERT_EQ(process.run(), hx::NoError);
  ASSERT_EQ(process.wait(false), hx::NoError);
  EXPECT_EQ(readFile(helper + ".seen"), std::string("s3cr=t|child value|") + std::getenv("HOME") + "\n");
  // The program's own environment is untouched.
  EXPECT_EQ(std::getenv("NRV_ONLY_CHILD"), nullptr);
  EXPECT_STREQ(std::getenv("NRV_BOTH"), "parent");
  ::unsetenv("NRV_BOTH");
}

TEST_F(ManagedProcessBaseTest, MalformedEnvironmentEntriesAreRefused)
{
  const std::pair<std::string, std::string> refused[] = {
      {"", "value"}, {"A=B", "value"}, {std::string("A\0B", 3), "value"}, {"NAME", std::string("x\0y", 3)}};
  Helper process("/bin/true", false, false);
  for (const auto& [name, value] : refused) EXPECT_FALSE(process.setEnvironmentEntry(name, value)) << name;
  EXPECT_TRUE(process.environmentEntries().empty());
  EXPECT_TRUE(process.setEnvironmentEntry("EMPTY_VALUE", ""));
}

TEST(ChildEnvironment, EntriesReplaceTheParentsOfTheirNameAndTheLastOfANameHolds)
{
  std::string a = "PATH=/bin", b = "PASSWORDX=keep", c = "PASSWORD=old";
  char* parent[] = {a.data(), b.data(), c.data(), nullptr};
  EXPECT_EQ(posix::childEnvironment(parent, {"PASSWORD=1", "NEW=2", "PASSWORD=3"}),
            (std::vector<std::string>{"PATH=/bin", "PASSWORDX=keep", "NEW=2", "PASSWORD=3"}));
  EXPECT_TRUE(posix::childEnvironment(parent, {"=x"}).empty());
  EXPECT_TRUE(posix::childEnvironment(parent, {"NOEQUALS"}).empty());
  EXPECT_EQ(posix::childEnvironment(nullptr, {"ONLY=1"}), (std::vector<std::string>{"ONLY=1"}));
}

}  // namespace
