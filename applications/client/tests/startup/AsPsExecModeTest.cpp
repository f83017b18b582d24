// The remote-process start mode as a child program (the client program in
// that mode) with real commands: what it publishes,
// where its token goes, and when it ends in each finish mode. Commands that
// must end on cue are scripts that wait for a file of the test's folder.
// Brings the service program's child-process class (nsvc::test::ChildProcess),
// which "support/ChildProcess.h" does not name in this test program.
#include "support/ServiceProcess.h"
#include "remote_process/support/PsInstanceFixture.h"

#include "StringUtils.h"
#include "TestFolders.h"
#include "presentation/SerializationContext.h"
#include "startup/ProductInfo.h"
#include "startup/StartupStrategies.h"
#include "startup/Templates/AsPsExec.h"
#include "threading/ProcessList.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <csignal>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using service::PsInfo;
using service::testing::PsInstanceFixture;
using Words = std::vector<std::string>;

class AsPsExecMode : public PsInstanceFixture {
protected:
  void SetUp() override
  {
    PsInstanceFixture::SetUp();
    ASSERT_NE(::getcwd(mBefore, sizeof mBefore), nullptr);
    mFolder = norvale::testing::testFolder();
    ASSERT_EQ(::chdir(mFolder.c_str()), 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  void TearDown() override
  {
    // A mode that outlived a failed case is nobody's child any more.
    if (mOrphan > 0 && !ended(mOrphan)) ::kill(static_cast<pid_t>(mOrphan), SIGKILL);
    ASSERT_EQ(::chdir(mBefore), 0);
    PsInstanceFixture::TearDown();
  }

  // An executable script in the test's folder.
  std::string script(const std::string& name, const std::string& body) const
  {
    const std::string path = mFolder + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // A command that runs until the file `name` appears.
  std::string untilFile(const std::string& name) const
  {
    return script("until-" + name + ".sh", "while [ ! -e '" + mFolder + "/" + name + "' ]; do sleep 0.02; done");
  }
  void touch(const std::string& name) const { std::ofstream(mFolder + "/" + name) << "x"; }

  // The mode's words for `uid`, as startInstance writes them.
  static Words modeWords(const std::string& uid, const Words& options, const Words& command)
  {
    Words words{PS_INSTANCE_MODE_EXE, "--StartMode", "AsPsExec"};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back("--uid");
    words.push_back(uid);
    words.insert(words.end(), command.begin(), command.end());
    return words;
  }
  // Ended: gone, or a zombie nobody has reaped yet.
  static bool ended(long pid)
  {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
  }
  static long commandOf(long pid)
  {
    hx::threading::ProcessRelations children;
    hx::threading::getChildren(children, pid);
    return children.empty() ? -1 : children.front().first;
  }
  static bool waitUntil(const std::function<bool()>& done)
  {
    return sl::testing::waitFor(done, std::chrono::seconds(30));
  }
  // A little longer than the mode's waits look at a process.
  static void pastTheWaits() { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }

  // Starts the mode under a shell that ends when told (endParent); the
  // mode's pid once its record is there.
  long startUnderParent(const std::string& uid, const Words& options, const Words& command)
  {
    std::string line;
    for (const std::string& word : modeWords(uid, options, command)) line += "'" + word + "' ";
    // The mode's output goes nowhere: it would hold the parent's pipes open.
    mParent = std::make_unique<Peer>(
        Words{"/bin/sh", "-c", line + ">/dev/null 2>&1 & echo \"mode $!\"; read stop; exit 0"});
    const std::string pid = IpcFixture::waitFor(*mParent, "^mode ([0-9]+)$");
    const long mode = std::atol(pid.c_str());
    EXPECT_GT(mode, 0) << pid;
    mOrphan = mode;
    EXPECT_TRUE(waitUntil([&] { return recordOf(uid).mPid == mode; })) << uid;
    return mode;
  }
  void endParent()
  {
    mParent->closeInput();
    EXPECT_EQ(Peer::exitCode(mParent->wait()), 0);
  }

  // The terminate or kill request over the token-checked IPC.
  void request(const std::string& url, const std::string& uid, const std::string& method)
  {
    const SmartPtr<Endpoint> endpoint = client(url, uid);
    call(endpoint, method, "[]", method);
    ASSERT_TRUE(waitForEventsOf(method, 1)) << method;
  }

  char mBefore[4096] = {};
  std::string mFolder;
  std::unique_ptr<Peer> mParent;
  long mOrphan = -1;
};

TEST_F(AsPsExecMode, TheRegistryGivesTheModeItsTemplate)
{
  const SmartPtr<application::controller::IStartupTemplate> made =
      application::controller::createStartupTemplate(norvale::AsPsExec);
  EXPECT_NE(dynamic_cast<application::controller::AsPsExec*>(made.get()), nullptr);
}

TEST_F(AsPsExecMode, TheRecordDescribesTheCommandAndOnlyTheUsersOwnFileHoldsTheToken)
{
  const std::string tools = tirem::ProductInfo::expandTiremPath("%tool_directory%");
  const std::string command =
      script("args.sh", "pwd > '" + mFolder + "/cwd.txt'\nfor a in \"$@\"; do echo \"$a\"; done > '" + mFolder +
                            "/args.txt'\nexec sleep 30");
  std::filesystem::create_directories(mFolder + "/work dir");
  // The custom pairs as the starter writes them: escaped for XML, quoted.
  const PsInfo::Custom pairs{{"state", "a <b> & c"}, {"k", "v"}};
  std::string escaped;
  std::makeStringXMLConform(escaped, sl::asXmlString(pairs));
  const Words options{"--ProductID", "7", "--finish", "ByRequest", "-w", "\"" + mFolder + "/work dir\"",
                      "--companyId", "\"ACME 1\"", "--custom", "\"" + escaped + "\""};
  const std::string url = startInstance("rec-1", options, {command, "%tool_directory%/x", "plain"});
  ASSERT_FALSE(url.empty()) << instance->text(Peer::Output);

  const PsInfo record = recordOf("rec-1");
  EXPECT_EQ(record.mPid, instance->pid());
  EXPECT_EQ(record.mPath, command);
  EXPECT_EQ(std::filesystem::canonical(record.mHost), std::filesystem::canonical(PS_INSTANCE_MODE_EXE));
  EXPECT_EQ(record.mLocalUrl.getServer(), "127.0.0.1");
  EXPECT_TRUE(record.mLocalUrl.getLogin().empty());
  EXPECT_TRUE(record.mLocalUrl.getPassphrase().empty());
  EXPECT_EQ(record.mFinish, service::ByRequest);
  EXPECT_EQ(record.mCreator, "ACME 1");
  EXPECT_EQ(record.mCustom, pairs);

  // The command got the options not taken away, the paths expanded.
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(mFolder + "/args.txt"); }));
  std::ifstream args(mFolder + "/args.txt");
  Words got;
  for (std::string line; std::getline(args, line);) got.push_back(line);
  EXPECT_EQ(got, (Words{tools + "/x", "plain", "--ProductID", "7"}));
  // In the working folder of "w".
  std::ifstream cwd(mFolder + "/cwd.txt");
  std::string folder;
  std::getline(cwd, folder);
  EXPECT_EQ(std::filesystem::canonical(folder), std::filesystem::canonical(mFolder + "/work dir"));

  // The token is in the user's own owner-only settings and nowhere else.
  const std::string token = service::PsAccessToken::read("rec-1");
  ASSERT_FALSE(token.empty());
  const std::string userConfig = std::getenv("XDG_CONFIG_HOME");
  int holders = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(mFolder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    if (text.str().find(token) == std::string::npos) continue;
    ++holders;
    EXPECT_EQ(entry.path().string().rfind(userConfig, 0), 0u) << entry.path();
    EXPECT_EQ(entry.status().permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << entry.path();
  }
  EXPECT_EQ(holders, 1);

  // Ended by request: record and token go.
  request(url, "rec-1", "QProcess::terminate");
  EXPECT_EQ("finished", waitFor(*instance, "^(finished)$")) << instance->text(Peer::Output);
  EXPECT_TRUE(service::PsAccessToken::read("rec-1").empty());
}

TEST_F(AsPsExecMode, IfCmdFinishesEndsWithTheCommand)
{
  for (const Words& command : {Words{"/bin/true"}, Words{"/bin/sleep", "0.3"}}) {
    Peer mode(modeWords("cmd-1", {"--finish", "IfCmdFinishes"}, command));
    EXPECT_EQ(Peer::exitCode(mode.wait()), 0) << command.front() << mode.text(Peer::Output);
    EXPECT_EQ(recordOf("cmd-1").mPid, 0) << command.front();
  }
}

TEST_F(AsPsExecMode, ByRequestWaitsForARequestAndTheCommandsEnd)
{
  // The command ends alone: the mode stays until a request comes.
  const std::string url = startInstance("req-1", {"--finish", "ByRequest"}, {untilFile("go")});
  ASSERT_FALSE(url.empty());
  const long command = commandOf(instance->pid());
  ASSERT_GT(command, 0);
  touch("go");
  ASSERT_TRUE(waitUntil([&] { return ended(command); }));
  pastTheWaits();
  EXPECT_FALSE(ended(instance->pid()));
  EXPECT_EQ(recordOf("req-1").mPid, instance->pid());
  request(url, "req-1", "QProcess::terminate");
  EXPECT_EQ("finished", waitFor(*instance, "^(finished)$")) << instance->text(Peer::Output);
}

TEST_F(AsPsExecMode, ByRequestCountsTheFirstRequestOnceAndEndsOnlyWithTheCommand)
{
  // The command ignores SIGTERM: two terminate requests end nothing.
  const std::string stubborn = script("stubborn.sh", "trap '' TERM\nwhile :; do sleep 0.05; done");
  const std::string url = startInstance("req-2", {}, {stubborn});
  ASSERT_FALSE(url.empty());
  const SmartPtr<Endpoint> endpoint = client(url, "req-2");
  call(endpoint, "QProcess::terminate", "[]", "terminate");
  call(endpoint, "QProcess::terminate", "[]", "terminate");
  ASSERT_TRUE(waitForEventsOf("terminate", 2));
  pastTheWaits();
  EXPECT_FALSE(ended(instance->pid()));
  call(endpoint, "QProcess::kill", "[]", "kill");
  EXPECT_EQ("finished", waitFor(*instance, "^(finished)$")) << instance->text(Peer::Output);
}

TEST_F(AsPsExecMode, IfParentFinishesEndsWithTheParentAndEndsTheCommand)
{
  const long mode = startUnderParent("par-1", {"--finish", "IfParentFinishes"}, {"/bin/sleep", "30"});
  const long command = commandOf(mode);
  ASSERT_GT(command, 0);
  pastTheWaits();
  EXPECT_FALSE(ended(mode));
  endParent();
  EXPECT_TRUE(waitUntil([&] { return ended(mode); }));
  EXPECT_TRUE(waitUntil([&] { return ended(command); }));
  EXPECT_EQ(recordOf("par-1").mPid, 0);
}

TEST_F(AsPsExecMode, IfParentAndCmdFinishesEndsAfterBoth)
{
  const long mode = startUnderParent("both-1", {"--finish", "IfParentAndCmdFinishes"}, {untilFile("go")});
  const long command = commandOf(mode);
  ASSERT_GT(command, 0);
  endParent();
  pastTheWaits();
  EXPECT_FALSE(ended(mode));
  EXPECT_FALSE(ended(command));
  touch("go");
  EXPECT_TRUE(waitUntil([&] { return ended(mode); }));
  EXPECT_EQ(recordOf("both-1").mPid, 0);
}

TEST_F(AsPsExecMode, IfParentAndCmdFinishesEndsOnceWhenBothEndAtTheSameInstant)
{
  // Both waits then answer within one poll of each other on two pool threads,
  // so the collector's count is raced on every run. The mode is adopted by this
  // process once its parent is gone (a subreaper), so its status can be read.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  struct Unreap {
    ~Unreap() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  } unreap;
  // Five runs: each start of the mode takes most of a second here.
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string uid = "race-" + std::to_string(run);
    std::string line;
    for (const std::string& word : modeWords(uid, {"--finish", "IfParentAndCmdFinishes"}, {"/bin/sleep", "30"}))
      line += "'" + word + "' ";
    Peer parent(Words{"/bin/sh", "-c", line + ">/dev/null 2>&1 & echo \"mode $!\"; exec /bin/sleep 30"});
    const long mode = std::atol(IpcFixture::waitFor(parent, "^mode ([0-9]+)$").c_str());
    ASSERT_GT(mode, 0);
    mOrphan = mode;
    ASSERT_TRUE(waitUntil([&] { return recordOf(uid).mPid == mode; }));
    const long command = commandOf(mode);
    ASSERT_GT(command, 0);
    // The waits are armed right after the record is written.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(static_cast<pid_t>(parent.pid()), SIGKILL);
    ::kill(static_cast<pid_t>(command), SIGKILL);
    parent.wait();

    int status = -1;
    pid_t reaped = 0;
    ASSERT_TRUE(sl::testing::waitFor(
        [&] {
          reaped = ::waitpid(static_cast<pid_t>(mode), &status, WNOHANG);
          return reaped != 0;
        },
        std::chrono::seconds(10)))
        << "the mode did not end";
    ASSERT_EQ(reaped, static_cast<pid_t>(mode));
    mOrphan = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(recordOf(uid).mPid, 0);
    EXPECT_TRUE(service::PsAccessToken::read(uid).empty());
  }
}

TEST_F(AsPsExecMode, AMissingCommandEndsTheModeWithTheStartError)
{
  // Every log line on standard output.
  Peer mode(modeWords("none-1", {"--enableLog", "4", "32", "--finish", "IfCmdFinishes"}, {"/no/such/program"}));
  EXPECT_EQ(Peer::exitCode(mode.wait()), 1) << mode.text(Peer::Output);
  const std::string output = mode.text(Peer::Output);
  EXPECT_NE(output.find("Error: Unexpected error in client.exe (hx_CouldNotExecuteProcess)"), std::string::npos)
      << output;
  EXPECT_NE(output.find("could nout found client process"), std::string::npos) << output;
  EXPECT_EQ(recordOf("none-1").mPid, 0);
}

}  // namespace
