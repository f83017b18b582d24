// The remote-process start mode's reading of its command line: the command it
// runs (program first, this mode's options gone, product paths expanded),
// its finish mode, its description and its options' help. The mode itself
// runs as a child program in the client's tests.
#include "startup/Templates/AsPsExec.h"

#include "LogCapture.h"
#include "StringUtils.h"
#include "command_line/commandLineInterface.h"
#include "delegate/SyncCallbacks.h"
#include "presentation/SerializationContext.h"
#include "startup/ProductInfo.h"
#include "startup/StartupModel.h"
#include "startup/TiremStartModeConfig.h"
#include "support/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using application::controller::AsPsExec;
using Words = std::vector<std::string>;

// A parser with the options the program registers before the template's.
class AsPsExecCommandLine {
public:
  explicit AsPsExecCommandLine(const std::string& text) : mParser(text)
  {
    tirem::TiremStartModeConfig::initCommandLine(mParser);
    mParser.getArgumentList("StartMode", 0);
    AsPsExec::configureCmdLine(mParser);
  }
  hx::commandLineInterface& parser() { return mParser; }

private:
  hx::commandLineInterface mParser;
};

class AsPsExecTemplate : public ::testing::Test {
protected:
  // A template whose model parsed `text`.
  SmartPtr<AsPsExec> templateFor(const std::string& text)
  {
    SmartPtr<application::controller::StartupModel> model(
        new application::controller::StartupModel(text, tirem::TiremStartModeConfig::cNoStartMode));
    tirem::TiremStartModeConfig::initCommandLine(model->commandLine());
    AsPsExec::configureCmdLine(model->commandLine());
    SmartPtr<AsPsExec> made(new AsPsExec());
    made->onAppPreInit(hx::NoError, model, {});
    mQueue.drain();
    return made;
  }

  application::testing::MainThreadQueue mQueue;
};

TEST_F(AsPsExecTemplate, TheCommandIsTheProgramWithItsWordsAndTheOptionsNotTakenAway)
{
  const std::string tools = tirem::ProductInfo::expandTiremPath("%tool_directory%");
  ASSERT_NE(tools, "%tool_directory%");
  const struct {
    const char* text;
    Words words;
    const char* rendered;
  } cases[] = {
      {"--StartMode AsPsExec --finish IfCmdFinishes --uid u1 \"/bin/sleep\" 30", {"/bin/sleep", "30"},
       " /bin/sleep 30"},
      // Every option of the mode goes, other options stay and go to the command.
      {"--ProductID 7 --StartMode AsPsExec --finish ByRequest -w /tmp --uid u1 --companyId c --custom x "
       "--showConsole 1 --sessionLogPath /l \"/bin/echo\" hi",
       {"/bin/echo", "hi", "--ProductID", "7"}, " /bin/echo hi --ProductID 7"},
      // Words of the command that look like options stay behind the program.
      {"--StartMode AsPsExec --uid u1 \"/bin/sh\" -c \"exit 3\"", {"/bin/sh", "-c", "exit 3"},
       " /bin/sh -c \"exit 3\""},
      {"--StartMode AsPsExec --uid u1 \"/a b/tool\" x", {"/a b/tool", "x"}, " \"/a b/tool\" x"},
      {"--StartMode AsPsExec -V --uid u1 /bin/true", {"/bin/true"}, " /bin/true"},
      {"--StartMode AsPsExec --uid u1 \"%tool_directory%/bin/x\" --opt %tool_directory%/a",
       {tools + "/bin/x", "--opt", tools + "/a"}, nullptr},
      {"--StartMode AsPsExec --uid u1 --finish IfCmdFinishes", {}, nullptr},
  };
  for (const auto& c : cases) {
    AsPsExecCommandLine line(c.text);
    EXPECT_EQ(AsPsExec::getCmdWords(line.parser()), c.words) << c.text;
    EXPECT_EQ(AsPsExec::getCmd(line.parser()), c.words.empty() ? std::string() : c.words.front()) << c.text;
    if (c.rendered) {
      EXPECT_EQ(AsPsExec::getCmdWithArgs(line.parser()), c.rendered) << c.text;
    }
  }
}

TEST_F(AsPsExecTemplate, TheFinishModeIsTheNamedOrNumberedOneElseByRequest)
{
  const struct {
    const char* option;
    service::PsFinishMode mode;
  } cases[] = {
      {"", service::ByRequest},
      {"--finish IfCmdFinishes", service::IfCmdFinishes},
      {"--finish IfParentFinishes", service::IfParentFinishes},
      {"--finish 3", service::IfParentAndCmdFinishes},
      {"--finish 7", service::ByRequest},
      {"--finish ifcmdfinishes", service::ByRequest},
  };
  for (const auto& c : cases) {
    const SmartPtr<AsPsExec> made = templateFor(std::string("--StartMode AsPsExec ") + c.option + " /bin/true");
    EXPECT_EQ(made->finishMode(), c.mode) << c.option;
    EXPECT_EQ(made->psInfo().mFinish, c.mode) << c.option;
  }
}

TEST_F(AsPsExecTemplate, TheDescriptionNamesThisProcessTheProgramAndTheCallersValues)
{
  const service::PsInfo::Custom pairs{{"state", "a <b> & \"c\""}, {"", "second"}};
  std::string escaped;
  std::makeStringXMLConform(escaped, sl::asXmlString(pairs));
  const SmartPtr<AsPsExec> made =
      templateFor("--StartMode AsPsExec --finish IfParentAndCmdFinishes --uid id-1 --companyId \"ACME 1\" --custom "
                  "\"" + escaped + "\" \"/bin/sleep\" 5");
  const service::PsInfo info = made->psInfo();
  EXPECT_EQ(info.mId, "id-1");
  EXPECT_EQ(info.mPid, static_cast<std::int64_t>(::getpid()));
  EXPECT_EQ(info.mPath, "/bin/sleep");
  EXPECT_EQ(info.mCreator, "ACME 1");
  EXPECT_EQ(info.mCustom, pairs);
  EXPECT_EQ(info.mFinish, service::IfParentAndCmdFinishes);
  // No IPC server yet: no address.
  EXPECT_TRUE(info.mLocalUrl.getServer().empty());
}

TEST_F(AsPsExecTemplate, AnUnreadableCustomTextGivesAnEmptyListLoggedOnce)
{
  norvale::testing::LogCapture log;
  const SmartPtr<AsPsExec> made = templateFor("--StartMode AsPsExec --uid id-2 --custom \"&lt;nolist\" /bin/true");
  EXPECT_TRUE(made->psInfo().mCustom.empty());
  EXPECT_TRUE(made->psInfo().mCustom.empty());
  EXPECT_EQ(log.linesWith("the custom value is no list of pairs").size(), 1u);

  const SmartPtr<AsPsExec> without = templateFor("--StartMode AsPsExec --uid id-3 /bin/true");
  EXPECT_TRUE(without->psInfo().mCustom.empty());
  EXPECT_TRUE(without->psInfo().mId == "id-3");
}

TEST_F(AsPsExecTemplate, TheEndpointNameCarriesTheSessionAndThisProcess)
{
  EXPECT_EQ(application::controller::endpointName(), "PsExec::0::" + std::to_string(::getpid()));
}

TEST_F(AsPsExecTemplate, TheOptionsHelpIsTheModesOwnText)
{
  AsPsExecCommandLine line("");
  const auto helpOf = [&](const std::string& name) {
    std::ostringstream text;
    line.parser().printHelp(text, name);
    return text.str();
  };
  EXPECT_NE(helpOf("w").find("Working Directory, Pfaderweiterungen unterstützen??"), std::string::npos);
  EXPECT_NE(helpOf("companyId").find("Firmenkennung zur Zuordnung des Tools zu einem Eigentümer"),
            std::string::npos);
  const std::string finish = helpOf("finish");
  for (const char* line : {"ByRequest - beendet sich, wenn per API", "\n    IfParentFinishes - beendet sich und cmd",
                           "\n    IfCmdFinishes - beendet sich , wenn cmd beendet wird",
                           "\n    IfParentAndCmdFinishes - beendet sich , wenn parent und cmd beendet werden"})
    EXPECT_NE(finish.find(line), std::string::npos) << line << "\n" << finish;
  EXPECT_NE(helpOf("custom").find("Der Aufrufer hat so die Möglichkeit einen eigenen State mitzugeben."),
            std::string::npos);
}

TEST_F(AsPsExecTemplate, TheParentIsTheProcessThatStartedThisOne)
{
  EXPECT_EQ(AsPsExec::parent(), static_cast<long>(::getppid()));
  const AsPsExec made;
  EXPECT_EQ(made.parentToAwait(), static_cast<long>(::getppid()));
}

// A caller that ends right after the description appeared leaves the mode to
// whoever adopts it (here this test, a subreaper). The parent wait must then
// watch the caller, which has ended, not the adopter, which never will.
TEST_F(AsPsExecTemplate, AParentThatEndedBeforeTheWaitIsNotTakenForItsAdopter)
{
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  struct Unreap {
    ~Unreap() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  } unreap;
  int ready[2];
  int result[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(result), 0);
  const pid_t caller = ::fork();
  ASSERT_GE(caller, 0);
  if (caller == 0) {
    const pid_t mode = ::fork();
    if (mode == 0) {
      // Made while the caller lives, as the program makes its template at start.
      const AsPsExec* made = new AsPsExec();
      const long callerPid = static_cast<long>(::getppid());
      const char mark = 'r';
      if (::write(ready[1], &mark, 1) != 1) ::_exit(2);
      while (static_cast<long>(::getppid()) == callerPid) ::usleep(1000);
      const long seen[3] = {static_cast<long>(::getpid()), AsPsExec::parent(), made->parentToAwait()};
      ::_exit(::write(result[1], seen, sizeof seen) == static_cast<ssize_t>(sizeof seen) ? 0 : 3);
    }
    char mark = 0;
    ::_exit(mode > 0 && ::read(ready[0], &mark, 1) == 1 ? 0 : 4);
  }
  ::close(ready[0]);
  ::close(ready[1]);
  ::close(result[1]);
  int status = -1;
  ASSERT_EQ(::waitpid(caller, &status, 0), caller);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  pollfd watch{result[0], POLLIN, 0};
  ASSERT_EQ(::poll(&watch, 1, 20000), 1);
  long seen[3] = {0, 0, 0};
  ASSERT_EQ(::read(result[0], seen, sizeof seen), static_cast<ssize_t>(sizeof seen));
  ::close(result[0]);
  // The mode was adopted by this test, and still waits for its caller.
  EXPECT_EQ(seen[1], static_cast<long>(::getpid()));
  EXPECT_EQ(seen[2], static_cast<long>(caller));
  ASSERT_EQ(::waitpid(static_cast<pid_t>(seen[0]), &status, 0), static_cast<pid_t>(seen[0]));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Processes that end together and finish requests answered at that instant
// from several threads: the waits' and requests' answers race in the
// collector, which must quit exactly once per run.
TEST_F(AsPsExecTemplate, CompletionsThatRaceQuitOnce)
{
  const auto waitUntil = [](const std::function<bool()>& done) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  };
  AsPsExec made;
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    auto quits = std::make_shared<std::atomic<int>>(0);
    SmartPtr<hx::delegate::SyncCallbacks> collector(
        new hx::delegate::SyncCallbacks([quits] { ++*quits; }, boost::function<void(hx::ErrorID)>()));
    // Two commands in one process group: one signal ends both.
    pid_t group = 0;
    std::vector<pid_t> commands;
    for (int i = 0; i < 2; ++i) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::setpgid(0, group);
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      ::setpgid(child, group);
      if (group == 0) group = child;
      commands.push_back(child);
    }
    for (const pid_t command : commands) made.awaitPs(command, collector);
    std::vector<boost::function<void()>> requests;
    for (int i = 0; i < 8; ++i) requests.push_back(collector->bindSuccessOnly());
    // Past the first look of the waits, which must see the commands alive.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ASSERT_EQ(::kill(-group, SIGKILL), 0);
    for (const pid_t command : commands) ::waitpid(command, nullptr, 0);
    // Both waits have answered; the requests are the last answers and all
    // come at once.
    ASSERT_TRUE(waitUntil([&] { return collector->pendingSuccess() == requests.size(); }));
    EXPECT_EQ(quits->load(), 0);
    std::atomic<bool> go{false};
    std::vector<std::thread> answering;
    for (const boost::function<void()>& done : requests)
      answering.emplace_back([&go, done, collector] {
        while (!go.load()) std::this_thread::yield();
        AsPsExec::onQuitRequest(hx::NoError, 0, done, collector);
      });
    go.store(true);
    for (std::thread& thread : answering) thread.join();
    EXPECT_EQ(quits->load(), 1);
  }
}

}  // namespace
