// The client's entry point, run as a child program over recording start
// templates (startup_probe) on the offscreen platform, each in the test's
// folder as working folder, with the test's NORVALE_ROOT, HOME and TMPDIR.
#include "startup/EntryPoint.h"

#include "TestFolders.h"
// Brings the service program's child-process class (nsvc::test::ChildProcess).
#include "support/ServiceProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using nsvc::test::ChildProcess;

class EntryPoint : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_NE(::getcwd(mBefore, sizeof mBefore), nullptr);
    ASSERT_EQ(::chdir(norvale::testing::testFolder().c_str()), 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  void TearDown() override
  {
    unsetenv("STARTUP_PROBE_SCRIPT");
    unsetenv("STARTUP_PROBE_WORDS");
    ASSERT_EQ(::chdir(mBefore), 0);
  }

  // Starts the probe with `arguments` and `script`.
  static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& arguments, const std::string& script = "")
  {
    setenv("STARTUP_PROBE_SCRIPT", script.c_str(), 1);
    std::vector<std::string> words{STARTUP_PROBE_EXE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>(words);
  }
  // Runs the probe to its end: its exit code and its standard output.
  static int run(const std::vector<std::string>& arguments, const std::string& script, std::string* output)
  {
    auto probe = start(arguments, script);
    const int status = probe->wait();
    *output = probe->text(ChildProcess::Output) + probe->text(ChildProcess::Errors);
    return ChildProcess::exitCode(status);
  }
  static std::string lineAfter(const std::string& output, const std::string& head)
  {
    const std::size_t at = output.find(head);
    if (at == std::string::npos) return "<none>";
    const std::size_t end = output.find('\n', at);
    return output.substr(at + head.size(), end - at - head.size());
  }

  char mBefore[4096] = {};
};

// A template whose run step quits at once, so the probe ends by itself.
const std::string cQuitAtRun = "run=100542";

TEST_F(EntryPoint, TheArgumentsAreJoinedEachWithABlankAfterIt)
{
  const char* const argv[] = {"client", "--a", "b c"};
  EXPECT_EQ(client::joinArguments(3, argv), "--a b c ");
  EXPECT_EQ(client::joinArguments(1, argv), "");

  std::string output;
  EXPECT_EQ(run({"--first", "second"}, cQuitAtRun, &output), 0) << output;
  EXPECT_EQ(lineAfter(output, "diagnostic ["), "--first second ]") << output;
}

TEST_F(EntryPoint, ALongTextReachesTheModelWholeWhileTheDiagnosticCopyIsCut)
{
  const std::string longWord(600, 'x');
  setenv("STARTUP_PROBE_WORDS", "1", 1);
  std::string output;
  EXPECT_EQ(run({"--long", longWord}, cQuitAtRun, &output), 0) << output;
  EXPECT_NE(output.find("word 600 " + longWord + "\n"), std::string::npos) << output;
  const std::string copy = lineAfter(output, "diagnostic [");
  EXPECT_EQ(copy, ("--long " + longWord).substr(0, 511) + "]");
}

TEST_F(EntryPoint, NoArgumentsReadTheOptionsFileOfTheWorkingFolder)
{
  std::ofstream("CommandLine.txt") << "--StartMode AsServiceRestarter\n";
  std::string output;
  EXPECT_EQ(run({}, cQuitAtRun, &output), 0) << output;
  EXPECT_NE(output.find("AsServiceRestarter run 0"), std::string::npos) << output;
  EXPECT_EQ(lineAfter(output, "diagnostic ["), "]");
}

TEST_F(EntryPoint, ThePasswordValuesReachNeitherTheDiagnosticCopyNorTheLog)
{
  // Logging at every level to standard output, which the test reads whole.
  const std::vector<std::vector<std::string>> argumentSets = {
      {"--enableLog", "4", "32", "--setSettingsDialogPassword", "Qx7secret", "--setAccessPassword", "\"Zy9 Wq8\"",
       "--after", "1"},
      // The quotes lost on the way: the value's words are two arguments' text.
      {"--enableLog", "4", "32", "--setAccessPassword", "Zy9 Wq8", "--setSettingsDialogPassword", "Qx7secret"},
  };
  for (const auto& arguments : argumentSets) {
    std::string output;
    EXPECT_EQ(run(arguments, cQuitAtRun, &output), 0) << output;
    for (const char* secret : {"Qx7secret", "Zy9", "Wq8"}) EXPECT_EQ(output.find(secret), std::string::npos) << output;
    const std::string copy = lineAfter(output, "diagnostic [");
    EXPECT_NE(copy.find("--setAccessPassword"), std::string::npos) << copy;
    EXPECT_NE(copy.find("--setSettingsDialogPassword"), std::string::npos) << copy;
    // The start's entry was logged, with the options and without their values.
    EXPECT_NE(lineAfter(output, "args: ").find("--setAccessPassword"), std::string::npos) << output;
  }
}

TEST_F(EntryPoint, TheMessageOfAResultTellsWhetherItIsAnError)
{
  const struct {
    hx::ErrorID result;
    const char* name;
    bool error;
  } cases[] = {
      {hx::hx_FileNotOpen, "hx_FileNotOpen", true},
      {hx::hx_Quit, "hx_Quit", false},
      {hx::NoError, "NoError", false},
      {hx::hx_UserCanceldAction, "hx_UserCanceldAction", false},
      {hx::hx_AccountRestriction, "hx_AccountRestriction", false},
      {hx::hx_ApplicationAlreadyRunning, "hx_ApplicationAlreadyRunning", false},
      {hx::hx_CouldNotExecuteProcess, "hx_CouldNotExecuteProcess", true},
  };
  for (const auto& c : cases) {
    bool error = !c.error;
    EXPECT_EQ(client::translateResultIntoMessage(c.result, &error),
              std::string("Unexpected error in client.exe (") + c.name + ")");
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(client::translateResultIntoMessage(c.result, nullptr),
              std::string("Unexpected error in client.exe (") + c.name + ")");
  }
}

TEST_F(EntryPoint, AFailedChainIsShownAndEndsWithStatusOne)
{
  for (const std::string& script : {std::string("preinit=100541"), std::string("init=100541,run=0")}) {
    std::string output;
    EXPECT_EQ(run({"--enableLog", "4", "1"}, script, &output), 1) << script << "\n" << output;
    EXPECT_NE(output.find("Error: Unexpected error in client.exe (hx_FileNotOpen)\n"), std::string::npos) << output;
    EXPECT_NE(output.find("got an error (hx_FileNotOpen) , leave application ... "), std::string::npos) << output;
    // The template was torn down and the libraries released.
    EXPECT_NE(output.find("AsClient exit 100541"), std::string::npos) << output;
    EXPECT_NE(output.find("released 0 0 0"), std::string::npos) << output;
  }
}

TEST_F(EntryPoint, TheEndsThatAreNoErrorAreSilentWithStatusZero)
{
  for (const char* result : {"100542", "100540", "100585", "100587"}) {
    std::string output;
    EXPECT_EQ(run({"--x"}, std::string("run=") + result, &output), 0) << result << "\n" << output;
    EXPECT_EQ(output.find("Error: "), std::string::npos) << output;
    // stop hears of no error.
    EXPECT_NE(output.find("AsClient exit 0"), std::string::npos) << output;
    EXPECT_NE(output.find("released 0 0 0"), std::string::npos) << output;
  }
}

TEST_F(EntryPoint, AChainEndingWithoutErrorKeepsRunningUntilAQuit)
{
  auto probe = start({"--x"});
  ASSERT_TRUE(probe->waitForLine(ChildProcess::Output, std::regex("^AsClient run 0$")))
      << probe->text(ChildProcess::Output);
  // Nothing ends it: it still runs once its queue and events had time.
  ::usleep(300 * 1000);
  int status = 0;
  EXPECT_EQ(::waitpid(probe->pid(), &status, WNOHANG), 0) << "the program ended by itself";
  ASSERT_TRUE(probe->writeInput("quit\n"));
  EXPECT_EQ(ChildProcess::exitCode(probe->wait()), 0) << probe->text(ChildProcess::Output);
  EXPECT_NE(probe->text(ChildProcess::Output).find("AsClient exit 0"), std::string::npos);
  EXPECT_NE(probe->text(ChildProcess::Output).find("released 0 0 0"), std::string::npos);
}

TEST_F(EntryPoint, ATerminationSignalEndsItThroughStop)
{
  auto probe = start({"--x"});
  ASSERT_TRUE(probe->waitForLine(ChildProcess::Output, std::regex("^AsClient run 0$")))
      << probe->text(ChildProcess::Output);
  probe->signal(SIGTERM);
  EXPECT_EQ(ChildProcess::exitCode(probe->wait()), 0) << probe->text(ChildProcess::Output);
  const std::string& output = probe->text(ChildProcess::Output);
  EXPECT_NE(output.find("AsClient exit 0"), std::string::npos) << output;
  EXPECT_NE(output.find("exit sees serialization 1"), std::string::npos) << output;
  EXPECT_NE(output.find("released 0 0 0"), std::string::npos) << output;
}

}  // namespace
