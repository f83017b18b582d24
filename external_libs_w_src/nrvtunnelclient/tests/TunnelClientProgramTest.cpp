// The tunnel program (app/main.cpp) as a child process: its options, its
// listening line and its exit codes.
#include "HelperProcesses.h"
#include "TestFolders.h"
#include "TunnelTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace {

using namespace tunneltest;

TEST(TunnelClientProgram, HelpAndBadSetUpsEndWithTheirCodes)
{
  struct Case {
    std::vector<std::string> options;
    int code;
    std::string printed;  // on standard output for help, else on standard error
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, "tunnelclient Options"},
      {{"--backend", "Tcp"}, 1, "dest"},
      {{"--dest", "127.0.0.1:1", "--backend", "Udp"}, 1, "Invalid backend"},
      {{"--listen", "localhost:0", "--dest", "127.0.0.1:1", "--backend", "Tcp"}, 2, "Could not listen"},
      {{"--dest", "127.0.0.1:1", "--backend", "Tcp", "--logFile", norvale::testing::testFolder() + "/no/such.log"},
       1,
       "Could not set log file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + (c.options.size() > 1 ? c.options[1] : ""));
    ChildProcess tunnel(tunnelClientCommand(c.options));
    EXPECT_EQ(ChildProcess::exitCode(tunnel.wait()), c.code);
    const std::string& text = tunnel.text(c.code == 0 ? ChildProcess::Output : ChildProcess::Errors);
    EXPECT_NE(text.find(c.printed), std::string::npos) << text;
  }
}

TEST(TunnelClientProgram, ListensOnAPortOfItsOwnUntilTerminated)
{
  ChildProcess tunnel(tunnelClientCommand({"--listen", "127.0.0.1:0", "--dest", "127.0.0.1:1", "--backend", "Tcp"}));
  const int port = waitForListening(tunnel);
  ASSERT_GT(port, 0) << tunnel.text(ChildProcess::Errors);
  EXPECT_GE(connectLoopback(port).get(), 0);
  tunnel.signal(SIGTERM);
  EXPECT_EQ(ChildProcess::exitCode(tunnel.wait()), 16) << tunnel.text(ChildProcess::Errors);
}

}  // namespace
