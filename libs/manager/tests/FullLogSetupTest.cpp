// Logging set up from the command line: folder and file names, the first
// line of the file, numbered alternatives, the stored setting and the start
// arguments for child processes.
#include "command_line/commandLineInterface.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "log/LogCleaner.h"
#include "log/LogContainer.h"
#include "support/LogTestSupport.h"
#include "threading/Thread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

// Qt last: its keyword macros would rename the signal classes' members.
#include "io/SettingsPersister.h"

namespace {

using hx::FullLog;
using hx::testsupport::readFile;
using hx::testsupport::tempPath;

std::string defaultFolder()
{
  return std::string(std::getenv("NORVALE_ROOT")) + "/Users/Shared/norvale Software AG/tirem/Logging/";
}

bool exists(const std::string& path)
{
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// Logging started from a command line, ended with the test.
class SetUpLogging {
public:
  explicit SetUpLogging(const std::string& line) : cl(line)
  {
    FullLog::installSetup();
    ok = FullLog::init(cl, nullptr, nullptr);
  }
  ~SetUpLogging()
  {
    FullLog::LogExit();
    hx::log_detail::setSetupHooks({});
  }
  SetUpLogging(const SetUpLogging&) = delete;
  SetUpLogging& operator=(const SetUpLogging&) = delete;
  hx::commandLineInterface cl;
  bool ok = false;
};

TEST(FullLogSetup, WithoutEnableLogOnlyTheDebuggerAtLevelOne)
{
  {
    SetUpLogging logging("--other 1");
    ASSERT_TRUE(logging.ok);
    EXPECT_TRUE(FullLog::IsToDebug());
    EXPECT_FALSE(FullLog::IsToFile());
    EXPECT_FALSE(FullLog::IsToConsole());
    EXPECT_EQ(FullLog::container()->GetLevel(), hx::LogError);
    EXPECT_EQ(FullLog::gDevices, 0);
    EXPECT_TRUE(FullLog::gLogFile.empty());
    EXPECT_EQ(FullLog::gLogDirectory, defaultFolder());
  }
  EXPECT_FALSE(exists(defaultFolder() + "sessions.txt"));
}

TEST(FullLogSetup, FileLandsInTheDefaultFolderUnderTheDefaultName)
{
  hx::io::Path::mCommandLine = "client --enableLog 2 32";
  std::string name;
  {
    SetUpLogging logging("--enableLog 2 32 --suppressAssert");
    ASSERT_TRUE(logging.ok);
    EXPECT_TRUE(FullLog::gSuppressAssert);
    EXPECT_EQ(FullLog::gDevices, 2);
    EXPECT_EQ(FullLog::container()->GetLevel(), hx::LogVerbose);
    name = FullLog::gLogFile;
    const std::string tail = " " + std::to_string(hx::threading::GetCurrentProcessID()) + ".txt";
    ASSERT_EQ(name.rfind("log ", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - tail.size()), tail);
    EXPECT_EQ(name.find_first_of(":/\\"), std::string::npos) << name;
    EXPECT_EQ(FullLog::getLogFileName(), defaultFolder() + name);
    HX_LOG(hx::LogInfo) << "a line for the file";
  }
  const std::string text = readFile(defaultFolder() + name);
  EXPECT_EQ(text.rfind("client --enableLog 2 32\n", 0), 0u) << text;
  EXPECT_NE(text.find("a line for the file"), std::string::npos);
  // Shared by every user, but nobody removes another's files.
  struct stat folder {};
  ASSERT_EQ(::stat(defaultFolder().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 07777, 01777u);
}

TEST(FullLogSetup, ThePasswordNeverReachesTheLogFile)
{
  const std::string secret = "Pw-7x!q";
  const std::string file = tempPath("pw.txt");
  hx::io::Path::mCommandLine = "client --enableLog 2 8 " + file + " admin corp " + secret + " --enableLog=2,8," +
                               file + ",admin,corp,\"" + secret + "\"";
  {
    SetUpLogging logging("--enableLog 2 8 \"" + file + "\" admin corp " + secret);
    ASSERT_TRUE(logging.ok);
    HX_LOG(hx::LogInfo) << "after the start";
  }
  const std::string text = readFile(file);
  EXPECT_NE(text.find("after the start"), std::string::npos) << text;
  EXPECT_EQ(text.find(secret), std::string::npos) << text;
  EXPECT_NE(text.find(std::string("corp ") + hx::cReplacement), std::string::npos) << text;
  EXPECT_EQ(FullLog::scrubCommandLine("x " + secret).find(secret), std::string::npos);
}

TEST(FullLogSetup, TakenNamesAndPlantedLinksLeadToNumberedAlternatives)
{
  const std::string folder = tempPath("taken/");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string victim = tempPath("victim.txt");
  std::ofstream(victim) << "victim";
  std::ofstream(folder + "log.txt") << "another process";
  ASSERT_EQ(::symlink(victim.c_str(), (folder + "log~1.txt").c_str()), 0);
  {
    SetUpLogging logging("--enableLog 2 8 \"" + folder + "log.txt\"");
    ASSERT_TRUE(logging.ok);
    EXPECT_EQ(FullLog::gLogDirectory, folder);
    EXPECT_EQ(FullLog::gLogFile, "log~2.txt");
    EXPECT_EQ(FullLog::getLogFileName(), folder + "log~2.txt");
    HX_LOG(hx::LogInfo) << "into the alternative";
  }
  EXPECT_EQ(readFile(victim), "victim");
  EXPECT_EQ(readFile(folder + "log.txt"), "another process");
  EXPECT_NE(readFile(folder + "log~2.txt").find("into the alternative"), std::string::npos);
  const std::string sessions = readFile(folder + "sessions.txt");
  EXPECT_NE(sessions.find("; log file: 'log~2.txt'\n"), std::string::npos) << sessions;
}

TEST(FullLogSetup, SessionLinesPairStartAndStop)
{
  const std::string folder = tempPath("pair/");
  {
    SetUpLogging logging("--enableLog 3 1 --sessionLogPath \"" + folder + "\"");
    ASSERT_TRUE(logging.ok);
    EXPECT_EQ(FullLog::gLogDirectory, folder);
  }
  const std::string text = readFile(folder + "sessions.txt");
  const std::size_t stop = text.find("stop session: ");
  ASSERT_EQ(text.rfind("start session: ", 0), 0u) << text;
  ASSERT_NE(stop, std::string::npos) << text;
  const std::string start = text.substr(15, stop - 15);
  EXPECT_EQ(text.substr(stop + 14), start) << "the same description twice";
  EXPECT_NE(start.find("; log file: 'log "), std::string::npos) << start;
}

struct FolderCase {
  const char* line;
  std::string folder;  // empty: the default folder
};

TEST(FullLogSetup, LogFolderAndFileNameFollowTheOptions)
{
  const FolderCase cases[] = {
      {"--enableLog 2 8 /var/x/my.txt --sessionLogPath /ignored/", "/var/x/"},
      {"--enableLog 2 8 --sessionLogPath /session/", "/session/"},
      {"--enableLog 1 8 /var/x/my.txt --sessionLogPath /session/", "/session/"},
      {"--enableLog 2 8", ""},
      {"--other", ""},
  };
  for (const auto& c : cases) {
    hx::commandLineInterface cl{std::string(c.line)};
    EXPECT_EQ(FullLog::getLogDirectory(cl), c.folder.empty() ? defaultFolder() : c.folder) << c.line;
  }
  hx::commandLineInterface withFile{std::string("--enableLog 2 8 /var/x/my.txt")};
  EXPECT_EQ(FullLog::getLogFile(withFile), "my.txt");
  hx::commandLineInterface without{std::string("--other")};
  EXPECT_EQ(FullLog::getLogFile(without), "");
  EXPECT_EQ(FullLog::getLogFile(std::string("a/b:c.txt")), "b_c.txt");
  EXPECT_EQ(FullLog::getLogFile(std::string("")).rfind("log ", 0), 0u);
  EXPECT_EQ(FullLog::mergeDefaultDirectory("/kept/"), "/kept/");
}

TEST(FullLogSetup, StartArgumentHandsOnDestinationsLevelAndFolderOnly)
{
  hx::commandLineInterface both{std::string("--enableLog 6 4 /l/f.txt me dom secret")};
  EXPECT_EQ(FullLog::getStartArgument(both), " --enableLog 6 4  --sessionLogPath \"/l/\"");
  hx::commandLineInterface defaults{std::string("--enableLog 6 4")};
  EXPECT_EQ(FullLog::getStartArgument(defaults), " --enableLog 6 4  --sessionLogPath \"" + defaultFolder() + "\"");
  hx::commandLineInterface console{std::string("--suppressAssert --enableLog 4 1")};
  EXPECT_EQ(FullLog::getStartArgument(console), " --suppressAssert --enableLog 4 1 ");
  hx::commandLineInterface off{std::string("--enableLog 0 8")};
  EXPECT_EQ(FullLog::getStartArgument(off), "");
  hx::commandLineInterface none{std::string("--other 1")};
  EXPECT_EQ(FullLog::getStartArgument(none), "");
}

// Run in processes of their own: they give the process-wide command line content.
void lazyStartTakesTheStoredSetting()
{
  SettingsPersister::createAllUserSettings("tirem")->setValue(std::string("enableLog"), QVariant(" 2 32"));
  const char* argv[] = {"client", "--other"};
  hx::commandLineInterface::globalInstance(nullptr, 2, argv);
  FullLog::installSetup();
  HX_LOG(hx::LogError) << "first line";
  if (!FullLog::isInitialized() || !FullLog::IsToFile()) std::exit(2);
  if (FullLog::container()->GetLevel() != hx::LogVerbose) std::exit(3);
  if (FullLog::getLogFileName() != defaultFolder() + FullLog::gLogFile) std::exit(4);
  FullLog::LogExit();
  std::exit(0);
}

void ownCommandLineWinsOverTheStoredSetting()
{
  SettingsPersister::createAllUserSettings("tirem")->setValue(std::string("enableLog"), QVariant(" 2 32"));
  const char* argv[] = {"client", "--enableLog", "1", "2"};
  hx::commandLineInterface::globalInstance(nullptr, 4, argv);
  FullLog::installSetup();
  HX_LOG(hx::LogError) << "first line";
  if (!FullLog::isInitialized() || FullLog::IsToFile()) std::exit(2);
  if (FullLog::container()->GetLevel() != hx::LogWarning) std::exit(3);
  FullLog::LogExit();
  std::exit(0);
}

TEST(FullLogSetupDeathTest, LazyStartReadsCommandLineAndStoredSetting)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(lazyStartTakesTheStoredSetting(), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(ownCommandLineWinsOverTheStoredSetting(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
