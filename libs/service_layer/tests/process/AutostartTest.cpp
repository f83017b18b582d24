// The start at log-in: enabled follows the agent files alone, the immediate
// install and the re-pointing by the update service's answer, a disable
// before the answer, both agents apart, and paths with blanks, quotes, "$"
// and ";" that land verbatim in the property list (read back by Python's
// plistlib) and in the autostart entry, which desktop-file-validate accepts
// and gio launch starts: a recorder script proves that exactly it ran.
#include "TestFolders.h"
#include "process/Autostart.h"
#include "process/unix/LaunchAgentFiles.h"
#include "service/ServiceRepository.h"
#include "transport/Url.h"
#include "update/UpdateService.h"
// After the services' headers: Qt's "emit" macro would rewrite their signals.
#include "support/EventLoopWaits.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using service::Autostart;
using service::IUpdateComponent;
using service::UpdateService;
using service::unix_layer::LaunchAgentFiles;

// The update service, answered by the test.
class HeldUpdates : public UpdateService {
public:
  struct Request {
    tirem::COMPONENT_ROLE role;
    Range range;
    std::string url;
    ResultCallback result;
  };
  void findApps(tirem::COMPONENT_ROLE role, const Range& range, const sl::Url& description,
                const ResultCallback& result) override
  {
    requests.push_back({role, range, description.toString(), result});
  }
  void updateApps(tirem::COMPONENT_ROLE, const Range&, const sl::Url&, const ResultCallback&,
                  const ProgressCallback&) override
  {
    ++updates;
  }
  void cancelUpdates() override {}

  std::vector<Request> requests;
  int updates = 0;
};

std::string readText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Ran {
  int exitCode = -1;
  std::string output;
};

Ran run(const std::string& program, const QStringList& arguments)
{
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QString::fromStdString(program), arguments);
  Ran result;
  if (!process.waitForFinished(20000)) {
    process.kill();
    process.waitForFinished();
    return result;
  }
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.output = process.readAll().toStdString();
  return result;
}

// Element 0 of "ProgramArguments" as an independent reader sees it.
std::string agentProgram(const std::string& agentFile)
{
  const Ran read = run("python3", {"-c",
                                   "import plistlib,sys\n"
                                   "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                                   "sys.stdout.write(d['ProgramArguments'][0])",
                                   QString::fromStdString(agentFile)});
  EXPECT_EQ(read.exitCode, 0) << read.output;
  return read.output;
}

class AutostartTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    registry.registerType<HeldUpdates>();
    self = QCoreApplication::applicationFilePath().toStdString();
  }

  HeldUpdates& updates() { return *static_cast<HeldUpdates*>(registry.instance<UpdateService>().get()); }
  // Answers the oldest open request.
  void answer(hx::ErrorID error, const std::vector<std::string>& paths)
  {
    ASSERT_LT(answered, updates().requests.size());
    std::vector<IUpdateComponent::EntryPoint> entries;
    for (const std::string& path : paths) entries.push_back({path, tirem::VersionInfo("1.2.3.4"), ""});
    updates().requests[answered++].result(error, entries);
  }
  static std::string entryOf(const std::string& agent) { return LaunchAgentFiles::desktopEntryPath(agent); }
  static void expectValidEntry(const std::string& entry)
  {
    ASSERT_TRUE(fs::exists(entry)) << entry;
    const Ran check = run("desktop-file-validate", {QString::fromStdString(entry)});
    EXPECT_EQ(check.exitCode, 0) << check.output << readText(entry);
  }
  static std::string execLine(const std::string& entry)
  {
    const std::string text = readText(entry);
    const std::size_t start = text.find("\nExec=");
    if (start == std::string::npos) return {};
    return text.substr(start + 6, text.find('\n', start + 6) - start - 6);
  }

  int argc = 1;
  char name[16] = "autostart-test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
  service::ServiceRepository registry;
  std::size_t answered = 0;
  std::string self;
};

TEST_F(AutostartTest, EnabledFollowsTheAgentFilesAlone)
{
  EXPECT_FALSE(Autostart::isAlwaysEnabled());
  EXPECT_FALSE(Autostart::isOnceEnabled());
  fs::create_directories(fs::path(Autostart::alwaysAgentFile()).parent_path());
  std::ofstream(Autostart::alwaysAgentFile()) << "placed by hand, not a property list";
  EXPECT_TRUE(Autostart::isAlwaysEnabled());
  EXPECT_FALSE(Autostart::isOnceEnabled());

  Autostart::enableOnce(registry, tirem::guest, "https://updates.example/update.xml");
  ASSERT_TRUE(Autostart::isOnceEnabled());
  fs::remove(Autostart::onceAgentFile());
  EXPECT_FALSE(Autostart::isOnceEnabled()) << "its autostart entry alone does not count";
  EXPECT_TRUE(fs::exists(entryOf(Autostart::onceAgentFile())));
  fs::remove(Autostart::alwaysAgentFile());
  EXPECT_FALSE(Autostart::isAlwaysEnabled());
}

TEST_F(AutostartTest, EnablingCreatesTheFoldersAndAsksForTheRunningMajorVersion)
{
  const std::string agents = fs::path(Autostart::alwaysAgentFile()).parent_path();
  const std::string autostart = fs::path(entryOf(Autostart::alwaysAgentFile())).parent_path();
  ASSERT_FALSE(fs::exists(agents));
  ASSERT_FALSE(fs::exists(autostart));
  ASSERT_EQ(autostart, std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart");

  Autostart::enableAlways(registry, tirem::remoteHost, "https://updates.example/dir/update.xml");

  EXPECT_EQ(Autostart::alwaysAgentFile(), std::string(std::getenv("HOME")) +
                                              "/Library/LaunchAgents/com.norvale.tirem.autostart.plist");
  ASSERT_TRUE(Autostart::isAlwaysEnabled());
  EXPECT_EQ(agentProgram(Autostart::alwaysAgentFile()), self);
  expectValidEntry(entryOf(Autostart::alwaysAgentFile()));
  // The rest of the template stays.
  EXPECT_NE(readText(Autostart::alwaysAgentFile()).find("<key>RunAtLoad</key>"), std::string::npos);
  ASSERT_EQ(updates().requests.size(), 1u);
  const HeldUpdates::Request& asked = updates().requests.front();
  EXPECT_EQ(asked.role, tirem::remoteHost);
  const std::string major = std::to_string(NORVALE_VERSION_MAJOR);
  EXPECT_EQ(asked.range.first.asString(), major + ".10000.0.0");
  EXPECT_EQ(asked.range.second.asString(), major + ".0.0.0");
  EXPECT_EQ(asked.url, sl::Url("https://updates.example/dir/update.xml").toString());
}

struct AnswerCase {
  const char* label;
  hx::ErrorID error;
  std::vector<std::string> paths;  // "" stands for the running program
  std::string expected;            // "" stands for the running program
};

class AutostartAnswers : public AutostartTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AutostartAnswers, RepointTheAgentAndItsEntry)
{
  const AnswerCase& c = GetParam();
  const std::string expected = c.expected.empty() ? self : c.expected;
  // Start from an agent that names another program, as after an update.
  Autostart::enableOnce(registry, tirem::guest, "https://updates.example/update.xml");
  answer(hx::NoError, {"/opt/older/tirem"});
  ASSERT_EQ(agentProgram(Autostart::onceAgentFile()), "/opt/older/tirem");

  Autostart::enableOnce(registry, tirem::guest, "https://updates.example/update.xml");
  EXPECT_EQ(agentProgram(Autostart::onceAgentFile()), self) << "installed for the running program at once";
  answer(c.error, c.paths);
  EXPECT_EQ(agentProgram(Autostart::onceAgentFile()), expected);
  EXPECT_EQ(execLine(entryOf(Autostart::onceAgentFile())), LaunchAgentFiles::execValue(expected));
  expectValidEntry(entryOf(Autostart::onceAgentFile()));
  EXPECT_FALSE(Autostart::isAlwaysEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Table, AutostartAnswers,
    ::testing::Values(AnswerCase{"EmptyList", hx::NoError, {}, ""},
                      AnswerCase{"Failed", hx::hx_DoesNotExists, {}, ""},
                      AnswerCase{"FailedWithEntries", hx::hx_UpdateInfoNotFound, {"/opt/new/tirem"}, "/opt/new/tirem"},
                      AnswerCase{"FirstOfTwo", hx::NoError, {"/opt/new/tirem", "/opt/other/tirem"}, "/opt/new/tirem"}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.label); });

TEST_F(AutostartTest, DisableBeforeTheAnswerWins)
{
  Autostart::enableOnce(registry, tirem::guest, "https://updates.example/update.xml");
  ASSERT_TRUE(Autostart::isOnceEnabled());
  Autostart::disableOnce();
  answer(hx::NoError, {"/opt/new/tirem"});
  EXPECT_FALSE(Autostart::isOnceEnabled());
  EXPECT_FALSE(fs::exists(Autostart::onceAgentFile()));
  EXPECT_FALSE(fs::exists(entryOf(Autostart::onceAgentFile())));
  Autostart::disableOnce();  // a missing file is no error
  EXPECT_FALSE(Autostart::isOnceEnabled());
}

TEST_F(AutostartTest, AlwaysAndOnceAreIndependent)
{
  Autostart::enableAlways(registry, tirem::guest, "https://updates.example/update.xml");
  Autostart::enableOnce(registry, tirem::guest, "https://updates.example/update.xml");
  answer(hx::NoError, {"/opt/always/tirem"});
  answer(hx::NoError, {"/opt/once/tirem"});
  EXPECT_EQ(agentProgram(Autostart::alwaysAgentFile()), "/opt/always/tirem");
  EXPECT_EQ(agentProgram(Autostart::onceAgentFile()), "/opt/once/tirem");
  EXPECT_NE(entryOf(Autostart::alwaysAgentFile()), entryOf(Autostart::onceAgentFile()));

  Autostart::disableAlways();
  EXPECT_FALSE(Autostart::isAlwaysEnabled());
  EXPECT_FALSE(fs::exists(entryOf(Autostart::alwaysAgentFile())));
  EXPECT_TRUE(Autostart::isOnceEnabled());
  EXPECT_EQ(agentProgram(Autostart::onceAgentFile()), "/opt/once/tirem");
  expectValidEntry(entryOf(Autostart::onceAgentFile()));

  Autostart::enableAlways(registry, tirem::guest, "https://updates.example/update.xml");
  Autostart::disableOnce();
  EXPECT_TRUE(Autostart::isAlwaysEnabled());
  EXPECT_TRUE(fs::exists(entryOf(Autostart::alwaysAgentFile())));
  EXPECT_FALSE(Autostart::isOnceEnabled());
}

TEST_F(AutostartTest, SpecialCharactersLandVerbatimAndTheEntryStartsExactlyTheProgram)
{
  // No "%": gio checks the program before it undoes the "%%" escape.
  const std::string tricky = "a b \"q\" 'p' $HOME;x `t` \\n";
  const std::string base = norvale::testing::testFolder();
  const std::string home = base + "/home " + tricky;
  const std::string config = base + "/config " + tricky;
  const std::string folder = base + "/tools " + tricky;
  const std::string program = folder + "/rec order;$PATH \"x\"";
  const std::string log = base + "/recorded.txt";
  fs::create_directories(home);
  fs::create_directories(folder);
  std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$#\" \"$@\" > '" << log << ".part'\nmv '" << log
                         << ".part' '" << log << "'\n";
  fs::permissions(program, fs::perms::owner_all);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);

  Autostart::enableAlways(registry, tirem::guest, "https://updates.example/update.xml");
  answer(hx::NoError, {program});

  const std::string agent = Autostart::alwaysAgentFile();
  ASSERT_EQ(agent.rfind(home + "/Library/LaunchAgents/", 0), 0u) << agent;
  ASSERT_TRUE(Autostart::isAlwaysEnabled());
  EXPECT_EQ(agentProgram(agent), program);
  const std::string entry = entryOf(agent);
  ASSERT_EQ(entry.rfind(config + "/autostart/", 0), 0u) << entry;
  expectValidEntry(entry);

  const Ran started = run("gio", {"launch", QString::fromStdString(entry)});
  ASSERT_EQ(started.exitCode, 0) << started.output;
  ASSERT_TRUE(service::testing::spinUntil([&] { return fs::exists(log); }, 15000)) << execLine(entry);
  EXPECT_EQ(readText(log), program + "\n0\n");
}

TEST(LaunchAgentFilesTest, ExecValueEscapesForQuotingThenForTheStringValue)
{
  struct Case {
    std::string path;
    std::string exec;
  };
  const std::vector<Case> cases = {
      {"/usr/bin/tirem", "\"/usr/bin/tirem\""},
      {"/a b/c", "\"/a b/c\""},
      {"/q\"x", "\"/q\\\\\"x\""},
      {"/d$x", "\"/d\\\\$x\""},
      {"/b`x", "\"/b\\\\`x\""},
      {"/s\\x", "\"/s\\\\\\\\x\""},
      {"/p%u", "\"/p%%u\""},
      {"/s;x'y", "\"/s;x'y\""},
  };
  for (const Case& c : cases) EXPECT_EQ(LaunchAgentFiles::execValue(c.path), c.exec) << c.path;
}

TEST(LaunchAgentFilesTest, ATemplateWithoutProgramArgumentsIsCopiedUnchanged)
{
  for (const std::string& bytes :
       {std::string("not a property list"),
        std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Label</key><string>x</string>"
                    "</dict></plist>"),
        std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ProgramArguments</key><array>"
                    "</array></dict></plist>")})
    EXPECT_EQ(LaunchAgentFiles::configuredAgent(bytes, "/usr/bin/tirem"), bytes);
}

}  // namespace
