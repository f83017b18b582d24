#include "threading/ProcessOptions.h"

#include "ProcessTestSupport.h"
#include "log/FullLog.h"
#include "support/LogCapture.h"
#include "threading/SessionQueries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace hx::threading;
using norvale::testing::LogCapture;
using Words = std::vector<std::string>;

ProcessOptions optionsOnDefaultDesktop(const std::string& executable, const std::string& commandLine,
                                       const std::string& workingDir = "")
{
  return ProcessOptions(executable, commandLine, CreationFlagsDefault, CurrentSessionId, "WinSta0\\Default", workingDir,
                        "", "", "", ElevationTypeDefault, 0, 0, 0);
}

TEST(ProcessOptions, ConfigurePrefixesTheCommandLineWithTheExecutablesFileName)
{
  const struct {
    const char* executable;
    const char* commandLine;
    const char* storedExecutable;
    const char* storedCommandLine;
  } cases[] = {
      {"/usr/bin/tool", "-a", "/usr/bin/tool", "tool -a"},
      {"/usr/bin/tool", "", "/usr/bin/tool", "tool "},
      {"\"/usr/bin/tool\"", "-a", "/usr/bin/tool", "tool\" -a"},
      {"'/opt/my tool'", "-a", "/opt/my tool", "my tool' -a"},
      {"", "/bin/x -y", "", "/bin/x -y"},
  };
  for (const auto& c : cases) {
    const ProcessOptions options = optionsOnDefaultDesktop(c.executable, c.commandLine);
    EXPECT_EQ(options.mExecutable, c.storedExecutable) << c.executable;
    EXPECT_EQ(options.mCommandLine, c.storedCommandLine) << c.executable;
  }
}

TEST(ProcessOptions, ChildGetsTheQuotedExecutableFollowedByTheSplitCommandLine)
{
  const ProcessOptions tool = optionsOnDefaultDesktop("/Applications/Tool.app/Contents/MacOS/tool", "-x");
  EXPECT_EQ(tool.argumentVector(), (Words{"/Applications/Tool.app/Contents/MacOS/tool", "tool", "-x"}));
  EXPECT_EQ(tool.processName(), "/Applications/Tool.app/Contents/MacOS/tool");

  const ProcessOptions blanks = optionsOnDefaultDesktop("/opt/my app/run", "'a b' \"c d\"");
  EXPECT_EQ(blanks.argumentVector(), (Words{"/opt/my app/run", "run", "a b", "c d"}));

  const ProcessOptions noExecutable = optionsOnDefaultDesktop("", "'/a b/watchrun' '/c/helper' -v");
  EXPECT_EQ(noExecutable.argumentVector(), (Words{"/a b/watchrun", "/c/helper", "-v"}));
  EXPECT_EQ(noExecutable.processName(), "/a b/watchrun");
}

TEST(ProcessOptions, ArgumentsGivenOneByOneAreNeitherJoinedNorSplit)
{
  ProcessOptions options = optionsOnDefaultDesktop("/bin/sh", "-c x");
  options.setArguments({"sh", "-c", "echo \"$1\"", "sh", "it's a \"quoted\" arg"});
  EXPECT_EQ(options.argumentVector(), (Words{"sh", "-c", "echo \"$1\"", "sh", "it's a \"quoted\" arg"}));
  EXPECT_EQ(options.processName(), "/bin/sh");

  const ProcessOptions copy(options);
  EXPECT_EQ(copy.argumentVector(), options.argumentVector());

  options.configure("/bin/sh", "-c x", CreationFlagsDefault, CurrentSessionId, "", "", "", "", "",
                    ElevationTypeDefault, 0, 0, 0);
  EXPECT_EQ(options.argumentVector(), (Words{"/bin/sh", "sh", "-c", "x"})) << "configure goes back to the text";
}

TEST(ProcessOptions, CopiesRefillTheBaseButNotItsHandles)
{
  ProcessOptions original = optionsOnDefaultDesktop("/usr/bin/tool", "-a", "/srv/work/");
  original.mUser = "alice";
  original.mPassword = "secret";
  original.mMatchValue2 = 7;
  original.setHandles(5, 6, 7);

  const ProcessOptions copy(original);
  ProcessOptions assigned = optionsOnDefaultDesktop("", "", "/elsewhere");
  assigned = original;
  const ProcessOptions* both[] = {&copy, &assigned};
  for (const ProcessOptions* options : both) {
    EXPECT_EQ(options->mExecutable, "/usr/bin/tool");
    EXPECT_EQ(options->mCommandLine, "tool -a");
    EXPECT_EQ(options->mDesktop, "WinSta0\\Default");
    EXPECT_EQ(options->mUser, "alice");
    EXPECT_EQ(options->mPassword, "secret");
    EXPECT_EQ(options->mMatchValue2, 7u);
    EXPECT_EQ(options->workingDirectory(), "/srv/work/");
    EXPECT_EQ(options->argumentVector(), original.argumentVector());
    EXPECT_EQ(options->stdIn(), posix::SpawnOptions::kInheritHandle);
    EXPECT_EQ(options->commandLineBufferSize(), 20480u);
  }
  assigned = optionsOnDefaultDesktop("/bin/true", "");
  EXPECT_EQ(assigned.workingDirectory(), "") << "no folder left over from before";
}

TEST(ProcessOptions, OptionsOfARunningProcessAreEmptyAndSaySo)
{
  LogCapture log;
  const ProcessOptions options(4711L);
  EXPECT_EQ(options.mConsoleSession, SessionId0);
  EXPECT_EQ(options.mElevationType, ElevationTypeDefault);
  EXPECT_EQ(options.mApplicationFlags, CreationFlagsDefault);
  EXPECT_TRUE(options.mExecutable.empty() && options.mCommandLine.empty() && options.mUser.empty());
  EXPECT_EQ(options.commandLineBufferSize(), 1024u);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, hx::LogError);
  EXPECT_NE(lines[0].text.find("TODO: needs implementation ... "), std::string::npos);
}

struct Side {
  std::string user{};
  std::string domain{};
  std::string password{};
  std::string executable{};
  LOGON_SESSION_ID session = InvalidSessionId;
  VISTA_ELEVATION_TYPE elevation = ElevationTypeDefault;
  unsigned int match1 = 0, match2 = 0, match3 = 0;

  ProcessOptions options() const
  {
    return ProcessOptions(executable, "", CreationFlagsDefault, session, "", "", user, domain, password, elevation,
                          match1, match2, match3);
  }
};

TEST(ProcessOptions, EqualsReportsTheFirstFailingCriterion)
{
  std::string me;
  std::string ignored;
  ASSERT_EQ(getUserAndDomainFromSession(CurrentSessionId, me, ignored), hx::NoError);
  const auto elevated = static_cast<VISTA_ELEVATION_TYPE>(2);
  const auto limited = static_cast<VISTA_ELEVATION_TYPE>(3);

  const struct {
    const char* what;
    Side a, b;
    hx::ErrorID expected;
  } cases[] = {
      {"nothing named", {}, {}, hx::hx_WrongParameter},
      {"equal users", {.user = "bob"}, {.user = "bob"}, hx::NoError},
      {"placeholder user", {.user = cLOGON_USER}, {.user = me}, hx::NoError},
      {"console placeholder", {.user = cCONSOLE_LOGON_USER}, {.user = me}, hx::NoError},
      {"different users", {.user = "bob"}, {.user = "eve"}, hx::hx_DoesNotMatch},
      {"one side empty", {.user = "bob"}, {}, hx::hx_WrongParameter},
      {"different domains", {.domain = "A"}, {.domain = "B"}, hx::hx_DoesNotMatch},
      {"passwords differ", {.user = "bob", .password = "x"}, {.user = "bob", .password = "y"},
       hx::sl_WrongProxyCredentials},
      {"users before passwords", {.user = "bob", .password = "x"}, {.user = "eve", .password = "y"},
       hx::hx_DoesNotMatch},
      {"sessions differ", {.session = SessionId1}, {.session = SessionId2}, hx::sl_WrongID},
      {"current session is 0", {.session = CurrentSessionId}, {.session = SessionId0}, hx::NoError},
      {"invalid session compares nothing", {.session = InvalidSessionId}, {.session = SessionId3},
       hx::hx_WrongParameter},
      {"elevations differ", {.elevation = elevated}, {.elevation = limited}, hx::hx_DoesNotMatch},
      {"elevation 1 is no preference", {.elevation = ElevationTypeDefault}, {.elevation = limited},
       hx::hx_WrongParameter},
      {"only file names count", {.executable = "/a/b/tool"}, {.executable = "/c/tool"}, hx::NoError},
      {"file names differ", {.executable = "/a/tool"}, {.executable = "/a/other"}, hx::hx_DoesNotMatch},
      {"left match value", {.match1 = 5}, {.match1 = 5}, hx::NoError},
      {"left match value differs", {.match3 = 5}, {.match3 = 6}, hx::hx_DoesNotMatch},
      {"right match value alone", {}, {.match2 = 5}, hx::hx_WrongParameter},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a.options().equals(c.b.options()), c.expected) << c.what;
}

}  // namespace
