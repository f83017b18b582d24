#include "unix/BasicService.h"

#include "TestFolders.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using norvale::testing::readFile;
using norvale::testing::runInChild;
using norvale::testing::testFolder;

constexpr const char* kPassword = "Secret-Pa55word";

std::string homeReport() { return std::string(std::getenv("HOME")) + "/nrv_crash_info.txt"; }

// Runs in the child: registers the crash handler, prints the process id and
// dies of the signal, with a password in its environment and on its stack.
[[noreturn]] void crashWith(int signalNumber)
{
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  setenv("DROPBEAR_PASSWORD", kPassword, 1);
  volatile char onStack[32];
  for (std::size_t i = 0; i <= std::strlen(kPassword); ++i)
    onStack[i] = kPassword[i];
  std::printf("%d\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  std::signal(signalNumber, signal_handler_callback);
  std::raise(signalNumber);
  std::printf("survived %c\n", onStack[0]);
  std::fflush(stdout);
  _exit(99);
}

bool diedOfAbort(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT; }

// The parts every report has, in order, after its first line.
void expectBacktrace(const std::string& report)
{
  const std::regex shape("Readable stack size: ([0-9]+) \\(max=1024\\)\n"
                         "Backtrace:\n"
                         "(  [^\n]* @0x0x[0-9a-f]+\n)+"
                         "Current thread: ThreadInfo \\{ sysid:0x[0-9a-f]+ id=-1 instance=0x0\\}\n");
  EXPECT_TRUE(std::regex_search(report, shape)) << report;
  EXPECT_EQ(report.find(kPassword), std::string::npos) << report;
}

std::set<std::string> entriesOf(const std::string& folder)
{
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

TEST(CrashReport, ChildKilledBySignalLeavesAReportInItsHome)
{
  for (const auto& [signalNumber, name] : {std::pair{SIGSEGV, "SIGSEGV"}, std::pair{SIGBUS, "SIGBUS"}}) {
    std::ofstream(homeReport()) << "old report\n";
    const auto outcome = runInChild([signalNumber = signalNumber] { crashWith(signalNumber); });
    EXPECT_TRUE(diedOfAbort(outcome.status)) << outcome.status;
    const int childPid = std::atoi(outcome.output.c_str());
    EXPECT_EQ(outcome.output, std::to_string(childPid) + "\n");
    EXPECT_EQ(outcome.errors, std::string("Killed by signal ") + name + "\n");

    const std::string report = readFile(homeReport());
    const std::string head = "Crash log, PID: " + std::to_string(childPid) + ", CAUSE: " + name + "\n";
    EXPECT_EQ(report.compare(0, head.size(), head), 0) << report;
    EXPECT_EQ(report.find("old report"), std::string::npos);
    expectBacktrace(report);
    EXPECT_EQ(outcome.errors.find(kPassword), std::string::npos);

    struct stat info {};
    ASSERT_EQ(stat(homeReport().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
}

TEST(CrashReport, WithoutHomeTheReportGoesToStandardError)
{
  for (const bool empty : {false, true}) {
    const std::string home = std::getenv("HOME");
    const auto outcome = runInChild([empty] {
      if (empty)
        setenv("HOME", "", 1);
      else
        unsetenv("HOME");
      crashWith(SIGSEGV);
    });
    EXPECT_TRUE(diedOfAbort(outcome.status)) << outcome.status;
    const std::string pidLine = std::to_string(std::atoi(outcome.output.c_str())) + "\n";
    EXPECT_EQ(outcome.output, pidLine + "Could not find home directory\n");
    EXPECT_EQ(outcome.errors.rfind("Killed by signal SIGSEGV\nReadable stack size: ", 0), 0u) << outcome.errors;
    expectBacktrace(outcome.errors);
    EXPECT_FALSE(fs::exists(home + "/nrv_crash_info.txt"));
  }
}

TEST(CrashReport, UncreatableReportFileGoesToStandardError)
{
  const std::string folder = testFolder();
  fs::create_directories(folder + "/victims");
  fs::create_symlink(folder + "/victims/target", folder + "/home/nrv_crash_info.txt");
  // Cut at 511 characters, this HOME would name a file in the test folder.
  const std::string longHome = folder + "/" + std::string(600 - folder.size(), 'h');
  const std::string homes[] = {folder + "/no-such-home", longHome, folder + "/home"};
  for (const std::string& home : homes) {
    const auto before = entriesOf(folder);
    const auto outcome = runInChild([&home] {
      setenv("HOME", home.c_str(), 1);
      crashWith(SIGSEGV);
    });
    EXPECT_TRUE(diedOfAbort(outcome.status)) << outcome.status;
    const int childPid = std::atoi(outcome.output.c_str());
    EXPECT_EQ(outcome.output, std::to_string(childPid) + "\n");
    const std::string head =
        "Killed by signal SIGSEGV\nCrash log, PID: " + std::to_string(childPid) + ", CAUSE: SIGSEGV\n";
    EXPECT_EQ(outcome.errors.compare(0, head.size(), head), 0) << home << "\n" << outcome.errors;
    expectBacktrace(outcome.errors);
    // Only the child's own output files are new; the symbolic link was not followed.
    auto after = entriesOf(folder);
    for (const auto& name : before)
      after.erase(name);
    for (const auto& name : after)
      EXPECT_EQ(name.rfind("child", 0), 0u) << name;
    EXPECT_TRUE(entriesOf(folder + "/victims").empty());
  }
}

TEST(CrashReport, OtherSignalsAreIgnored)
{
  const auto outcome = runInChild([] {
    signal_handler_callback(SIGUSR1);
    signal_handler_callback(SIGTERM);
    std::puts("still running");
  });
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
  EXPECT_EQ(outcome.output, "still running\n");
  EXPECT_EQ(outcome.errors, "");
}

TEST(CrashReport, BacktraceOfTheCallingThread)
{
  FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  hx::basic_service::PrintBackTrace(out);
  std::rewind(out);
  std::string text;
  char buffer[4096];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, out))
    text.append(buffer, got);
  std::fclose(out);

  std::smatch head;
  ASSERT_TRUE(std::regex_search(text, head, std::regex("^Readable stack size: ([0-9]+) \\(max=1024\\)\n"))) << text;
  const int frames = std::stoi(head[1]);
  EXPECT_GT(frames, 2);
  std::size_t frameLines = 0;
  for (std::size_t at = text.find(" @0x0x"); at != std::string::npos; at = text.find(" @0x0x", at + 1))
    ++frameLines;
  EXPECT_EQ(frameLines, static_cast<std::size_t>(frames));
  expectBacktrace(text);
}

}  // namespace
