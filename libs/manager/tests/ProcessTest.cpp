#include "threading/Process.h"

#include "ProcessTestSupport.h"
#include "TestFolders.h"
#include "log/FullLog.h"
#include "support/LogCapture.h"
#include "threading/ProcessExecution.h"
#include "threading/ProcessOptions.h"
#include "threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace hx::threading;
using hx::threading::testing::argumentOptions;
using hx::threading::testing::eventually;
using hx::threading::testing::SleepingChild;
using norvale::testing::LogCapture;

TEST(Process, ReturnValueIsTheChildsExitCode)
{
  for (int code : {0, 3, 255}) {
    Process process;
    ASSERT_EQ(process.executeProcess(argumentOptions({"/bin/sh", "-c", "exit " + std::to_string(code)})),
              hx::NoError);
    EXPECT_GT(process.getProcessId(), 0);
    // Looking at whether it runs collects the ended child.
    ASSERT_TRUE(eventually([&] { return !process.isRunning(); }));
    EXPECT_EQ(process.getReturnValue(), code);
  }
}

TEST(Process, OptionsWithAnExecutableAndACommandLineRunTheProgram)
{
  const std::string folder = norvale::testing::testFolder() + "/my tools";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string program = folder + "/argsdump";
  const std::string out = norvale::testing::testFolder() + "/args.txt";
  std::ofstream(program) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << out << "'\nexit 4\n";
  ::chmod(program.c_str(), 0755);

  Process process;
  ASSERT_EQ(process.executeProcess(ProcessOptions(program, "-a 'b c'", CreationFlagsDefault, CurrentSessionId, "", "",
                                                  "", "", "", ElevationTypeDefault, 0, 0, 0)),
            hx::NoError);
  ASSERT_EQ(process.wait(true), process.getpid());
  EXPECT_EQ(process.getReturnValue(), 4);
  // The program sees its full path, then the command line: its file name first.
  std::ifstream file(out);
  std::string arguments;
  std::getline(file, arguments);
  EXPECT_EQ(arguments, "argsdump|-a|b c|");
}

TEST(Process, TerminateKillsARealProcess)
{
  Process process;
  ASSERT_EQ(process.executeProcess(argumentOptions({"/bin/sleep", "30"})), hx::NoError);
  EXPECT_TRUE(process.isRunning());
  EXPECT_EQ(process.terminate(), 0);
  ASSERT_TRUE(eventually([&] { return !process.isRunning(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(WIFSIGNALED(process.exitStatus()));
  EXPECT_EQ(WTERMSIG(process.exitStatus()), SIGKILL);
  EXPECT_EQ(process.terminate(), -1) << "a collected child's id may belong to another process by now";
}

TEST(Process, TerminateWithoutProcessKillsNothing)
{
  Process none;
  EXPECT_EQ(none.terminate(), -1);
  EXPECT_EQ(none.getProcessId(), -1);
  EXPECT_FALSE(none.isRunning());
}

TEST(ProcessDeathTest, TerminateNeverSignalsAProcessGroup)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // A group of its own, so that a wrong kill(0, ...) cannot reach the test runner.
        ::setpgid(0, 0);
        Process group(0L);
        const int result = group.terminate();
        std::_Exit(result == -1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Process, AnExistingProcessIsKnownByItsId)
{
  Process other(4711L);
  EXPECT_EQ(other.getProcessId(), 4711);
  EXPECT_EQ(other.getProcessHandle(), 4711u);
  other.setProcessId(12);
  other.setProcessHandle(13);
  other.resetProcess();
  EXPECT_EQ(other.getProcessId(), 4711) << "ids are set only by starting";
  EXPECT_EQ(other.getCreationDate(), "");

  Process self(static_cast<long>(::getpid()));
  EXPECT_TRUE(self.isRunning());
}

TEST(Process, AnEndedChildThatNobodyCollectedCountsAsEndedWithoutLosingItsStatus)
{
  Process owner;
  ASSERT_EQ(owner.executeProcess(argumentOptions({"/bin/sh", "-c", "exit 6"})), hx::NoError);
  const long pid = owner.getProcessId();
  const Process observer(pid);
  // The observer does not collect: the child stays a zombie until its owner does.
  ASSERT_TRUE(eventually([&] { return !observer.isRunning(); }));
  ASSERT_EQ(owner.wait(true), pid);
  EXPECT_EQ(owner.getReturnValue(), 6);
}

TEST(Process, AnOwnChildNobodyCollectedIsReapedInTheBackgroundOnceItsObjectGoes)
{
  ASSERT_EQ(ThreadPool::GetSingletonPtr(), nullptr);
  long pid = 0;
  {
    Process owner;
    ASSERT_EQ(owner.executeProcess(argumentOptions({"/bin/sh", "-c", "exit 0"})), hx::NoError);
    pid = owner.getProcessId();
  }
  // Looks without collecting: ECHILD once someone else has reaped the child.
  const auto reaped = [pid] {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD;
  };
  EXPECT_TRUE(eventually(reaped));
  EXPECT_NE(ThreadPool::GetSingletonPtr(), nullptr) << "the reaper runs on the pool made on first use";
  ThreadPool::ReleaseSingleton();
}

TEST(Process, AProgramThatCannotBeExecutedStartsNothing)
{
  const std::string folder = norvale::testing::testFolder();
  const std::string notExecutable = folder + "/plain.txt";
  std::ofstream(notExecutable) << "no program\n";
  // Without any execute bit even root may not run it.
  ::chmod(notExecutable.c_str(), 0644);
  const std::string missing = folder + "/missing";

  const struct {
    std::string program;
    int error;
  } cases[] = {{missing, ENOENT}, {notExecutable, EACCES}};
  for (const auto& c : cases) {
    Process process;
    EXPECT_EQ(process.executeProcess(argumentOptions({c.program})), hx::hx_CouldNotExecuteProcess) << c.program;
    EXPECT_EQ(process.getProcessId(), -1);
    EXPECT_FALSE(process.isRunning());
    EXPECT_EQ(process.getReturnValue(), c.error) << c.program;
  }
}

TEST(Process, StartsInTheWorkingFolderOfTheOptionsAndFailsForAMissingOne)
{
  char resolved[PATH_MAX];
  ASSERT_NE(::realpath(norvale::testing::testFolder().c_str(), resolved), nullptr);
  ProcessOptions options = argumentOptions({"/bin/sh", "-c", "[ \"$(pwd -P)\" = \"$1\" ]", "sh", resolved});
  options.mWorkingDir = resolved;
  options.fillSuperOptions();
  Process process;
  ASSERT_EQ(process.executeProcess(options), hx::NoError);
  ASSERT_EQ(process.wait(true), process.getpid());
  EXPECT_EQ(process.getReturnValue(), 0);

  options.mWorkingDir = std::string(resolved) + "/not-there";
  options.fillSuperOptions();
  EXPECT_EQ(process.executeProcess(options), hx::hx_CouldNotExecuteProcess);
}

TEST(Process, CommandLinesBeyondTheLimitsStartNothing)
{
  std::vector<std::string> arguments{"/bin/true"};
  arguments.resize(129, "x");
  Process process;
  EXPECT_EQ(process.executeProcess(argumentOptions(arguments)), hx::hx_CouldNotExecuteProcess);
  arguments.resize(128);
  EXPECT_EQ(process.executeProcess(argumentOptions(arguments)), hx::NoError);
  process.wait(true);
}

TEST(Process, HandsTheChosenHandlesToTheChild)
{
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ProcessOptions options = argumentOptions({"/bin/sh", "-c", "echo to-error >&2"});
  options.setHandles(posix::SpawnOptions::kInheritHandle, posix::SpawnOptions::kInheritHandle, fds[1]);
  Process process;
  ASSERT_EQ(process.executeProcess(options), hx::NoError);
  ::close(fds[1]);
  process.wait(true);
  char buffer[64] = {};
  const ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
  ::close(fds[0]);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "to-error\n");
}

TEST(Process, ExecuteAsRunsACopyAndRunAsMapsFailuresToItsOwnError)
{
  const ProcessOptions good = argumentOptions({"/bin/true"});
  const ProcessOptions bad = argumentOptions({norvale::testing::testFolder() + "/missing"});
  Process process;
  EXPECT_EQ(process.executeAs(good), hx::NoError);
  process.wait(true);
  EXPECT_EQ(runAs(process, good), hx::NoError);
  process.wait(true);
  EXPECT_EQ(process.executeAs(bad), hx::hx_CouldNotExecuteProcess);
  EXPECT_EQ(runAs(process, bad), hx::hx_CouldNotStartService);
}

TEST(Process, ServicesAreNotSupported)
{
  LogCapture log;
  Process process;
  EXPECT_EQ(process.executeAsService("svc", "Service", "text", argumentOptions({"/bin/true"})),
            hx::hx_NotSupportedFeature);
  EXPECT_EQ(process.getProcessId(), -1) << "nothing was started";
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, hx::LogError);
  EXPECT_NE(lines[0].text.find(": Not supported"), std::string::npos);
}

TEST(Process, CreatesSharedProcessObjects)
{
  const auto process = Process::createProcessObj();
  ASSERT_TRUE(process);
  EXPECT_EQ(process->getProcessId(), -1);
}

}  // namespace
