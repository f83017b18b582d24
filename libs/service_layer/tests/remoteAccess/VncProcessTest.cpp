// The VNC server helper as a supervised child: its path, its arguments,
// the password on its standard input (and nowhere else), the "clip:" and
// "stop" commands, and commands to a helper that has ended.
#include "remoteAccess/vnc/unix/VncProcess.h"

#include "LogCapture.h"
#include "remoteAccess/support/VncHelperTree.h"
#include "threading/CommandLineConstructor.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <ostream>
#include <string>
#include <vector>

namespace {

using service::app_sharing::VncProcess;
using service::testing::VncHelperTree;

struct ArgumentCase {
  const char* name;
  std::string address;
  int port;
  hx::Rect clip;
  std::vector<std::string> expected;
};
// Rows print as their names.
void PrintTo(const ArgumentCase& row, std::ostream* os) { *os << row.name; }


class VncProcessArguments : public ::testing::TestWithParam<ArgumentCase> {};

const ArgumentCase kArgumentCases[] = {
    {"AsTheServiceConfiguresIt", "127.0.0.1", 6003, hx::Rect(),
     {"-listen", "127.0.0.1", "-rfbport", "6003", "-interactive"}},
    {"EmptyAddressDropsItsPair", "", 6003, hx::Rect(), {"-rfbport", "6003", "-interactive"}},
    {"PortZeroDropsItsPair", "127.0.0.1", 0, hx::Rect(), {"-listen", "127.0.0.1", "-interactive"}},
    {"AClipGivesFiveArguments", "127.0.0.1", 6003, hx::Rect(0, 0, 1280, 800),
     {"-listen", "127.0.0.1", "-rfbport", "6003", "-clip", "1280", "800", "0", "0", "-interactive"}},
    {"ANegativeLeftStaysSigned", "", 0, hx::Rect(-1280, 0, 0, 1024),
     {"-clip", "1280", "1024", "-1280", "0", "-interactive"}},
    {"AnEmptyClipIsLeftOut", "", 0, hx::Rect(10, 20, 10, 30), {"-interactive"}},
};

INSTANTIATE_TEST_SUITE_P(Table, VncProcessArguments, ::testing::ValuesIn(kArgumentCases),
                         [](const ::testing::TestParamInfo<ArgumentCase>& info) { return info.param.name; });

TEST_P(VncProcessArguments, FollowTheConfiguration)
{
  VncProcess process;
  process.setListeningAddress(GetParam().address, GetParam().port);
  process.setClipRect(GetParam().clip);
  process.generateServerPassword();
  hx::threading::CommandLineConstructor line("watchrun");
  line.mItems.push_back("helper");
  EXPECT_EQ(process.constructCall(&line), hx::NoError);
  std::vector<std::string> expected = {"watchrun", "helper"};
  expected.insert(expected.end(), GetParam().expected.begin(), GetParam().expected.end());
  EXPECT_EQ(line.mItems, expected);
}

TEST(VncProcess, ConstructedForTheLoopbackWithoutPortClipOrPassword)
{
  VncProcess process;
  EXPECT_EQ(process.interface(), "127.0.0.1");
  EXPECT_EQ(process.port(), 0);
  EXPECT_TRUE(process.clipRect().isEmpty());
  EXPECT_EQ(process.serverPassword(), "");
}

TEST(VncProcess, TheHelperLiesInTheHelpersFolderBesideTheApplicationFolder)
{
  const std::string previous = hx::io::Path::mApplicationDirectory;
  hx::io::Path::mApplicationDirectory = "/opt/norvale client.app/Contents/MacOS/";
  EXPECT_EQ(VncProcess().executablePath(), "/opt/norvale client.app/Contents/Helpers/nrvvncserver");
  hx::io::Path::mApplicationDirectory = previous;
}

TEST(VncProcess, EveryPasswordIsEightCharactersOfTheAlphabetAndNew)
{
  VncProcess process;
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    process.generateServerPassword();
    const std::string password = process.serverPassword();
    EXPECT_TRUE(std::regex_match(password, std::regex("[0-8a-y]{8}"))) << password;
    seen.insert(password);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(VncProcess, ClipLinesCarryWidthHeightAndSignedCorner)
{
  const std::pair<hx::Rect, const char*> cases[] = {
      {hx::Rect(-1280, 0, 0, 1024), "clip:1280x1024+-1280+0\n"},
      {hx::Rect(10, 20, 10, 20), "clip:0x0+10+20\n"},
      {hx::Rect(0, 0, 1280, 800), "clip:1280x800+0+0\n"},
  };
  for (const auto& [rect, line] : cases) EXPECT_EQ(VncProcess::clipCommand(rect), line);
}

class VncProcessRun : public ::testing::Test {
protected:
  VncHelperTree tree{true, "never"};
};

TEST_F(VncProcessRun, ThePasswordIsTheFirstInputLineAndInNoArgumentVectorOrLogLine)
{
  norvale::testing::LogCapture log;
  VncProcess process;
  process.setListeningAddress("127.0.0.1", 6123);
  process.generateServerPassword();
  const std::string password = process.serverPassword();
  ASSERT_EQ(process.run(), hx::NoError);
  process.adjustRect(hx::Rect(-1280, 0, 0, 1024));
  ASSERT_TRUE(tree.waitForRecord("in", 2));
  EXPECT_EQ(tree.recorded("in"), (std::vector<std::string>{password, "clip:1280x1024+-1280+0"}));
  EXPECT_EQ(tree.recorded("arg"),
            (std::vector<std::string>{"-listen", "127.0.0.1", "-rfbport", "6123", "-interactive"}));

  const int helper = tree.recordedPid("pid");
  const int watchrun = tree.recordedPid("ppid");
  const std::vector<std::string> supervisor = service::testing::commandLineOf(watchrun);
  ASSERT_GE(supervisor.size(), 2u);
  EXPECT_EQ(supervisor[1], tree.helperPath);
  for (const int pid : {helper, watchrun}) {
    const auto words = service::testing::commandLineOf(pid);
    EXPECT_FALSE(words.empty()) << pid;
    for (const std::string& word : words) EXPECT_EQ(word.find(password), std::string::npos) << word;
  }

  process.stop();
  EXPECT_EQ(process.wait(false), hx::NoError);
  EXPECT_EQ(tree.recorded("in").back(), "stop");
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(password), std::string::npos) << line.text;
}

TEST_F(VncProcessRun, CommandsToAnEndedHelperFailSilently)
{
  VncHelperTree::setMode("exit");
  for (const bool seen : {true, false}) {
    ::unlink(tree.recordPath.c_str());
    VncProcess process;
    process.setListeningAddress("127.0.0.1", 6123);
    process.generateServerPassword();
    ASSERT_EQ(process.run(), hx::NoError);
    ASSERT_TRUE(tree.waitForRecord("ppid"));
    const int watchrun = tree.recordedPid("ppid");
    if (seen) {
      EXPECT_EQ(process.wait(false), hx::NoError);
    } else {
      // Ended, not yet collected: the write goes to a closed input.
      ASSERT_TRUE(service::testing::waitForProcessEnd(watchrun));
    }
    // Neither the write to a closed pipe nor the failure may end the tests.
    process.stop();
    process.adjustRect(hx::Rect(0, 0, 10, 10));
    EXPECT_EQ(process.writeToProcess("stop\n"), seen ? hx::sl_WrongState : hx::hx_CouldNotWriteFile);
    if (!seen) EXPECT_EQ(process.wait(false), hx::NoError);
  }
}

}  // namespace
