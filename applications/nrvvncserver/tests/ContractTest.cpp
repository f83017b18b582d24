// The helper's contract with the VNC server service: options, password line,
// readiness line, and exactly one listening socket.
#include "support/VncTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace nvnc::test {
namespace {

TEST(Contract, CommandLinesAndFirstLinesServeOrEndWithTheirMessage)
{
  ASSERT_TRUE(Xvfb::get().ready());
  struct Case {
    const char* name;
    // "PORT" stands for a free port.
    std::vector<std::string> args;
    std::string input;
    // Empty: the helper serves.
    std::string message;
  };
  const Case cases[] = {
      {"good", {"-listen", "127.0.0.1", "-rfbport", "PORT", "-interactive"}, "pw123456\n", ""},
      {"view-only", {"-listen", "127.0.0.1", "-rfbport", "PORT"}, "pw123456\n", ""},
      {"no input", {"-rfbport", "PORT"}, "", "no password"},
      {"empty password", {"-rfbport", "PORT"}, "\nstop\n", "no password"},
      {"password without line feed", {"-rfbport", "PORT"}, "pw123456", "no password"},
      {"-passwd given", {"-rfbport", "PORT", "-passwd", "pw123456"}, "pw123456\n", "-passwd is not taken"},
      {"unknown option", {"-rfbport", "PORT", "-shared"}, "pw123456\n", "unknown option -shared"},
      {"bad port", {"-rfbport", "70000"}, "pw123456\n", "-rfbport needs a port"},
      {"no port", {"-listen", "127.0.0.1"}, "pw123456\n", "-rfbport is missing"},
      {"bad address", {"-listen", "localhost", "-rfbport", "PORT"}, "pw123456\n", "-listen needs an IPv4 address"},
      {"address not ours", {"-listen", "192.0.2.1", "-rfbport", "PORT"}, "pw123456\n", "cannot listen on 192.0.2.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int port = freePort();
    std::vector<std::string> args = c.args;
    for (std::string& a : args) {
      if (a == "PORT") a = std::to_string(port);
    }
    HelperProcess helper;
    ASSERT_TRUE(helper.start(args, c.input));
    if (c.input.empty() || c.input.back() != '\n') helper.closeInput();
    if (c.message.empty()) {
      ASSERT_TRUE(helper.waitListening()) << helper.errorOutput();
      // The readiness line and nothing else.
      EXPECT_EQ(helper.errorOutput(), "listening 127.0.0.1:" + std::to_string(port) + "\n");
      helper.write("stop\n");
      EXPECT_EQ(helper.wait(), 0);
    } else {
      const int status = helper.wait();
      EXPECT_NE(status, 0);
      EXPECT_NE(status, -1);
      EXPECT_NE(helper.errorOutput().find(c.message), std::string::npos) << helper.errorOutput();
      EXPECT_EQ(helper.errorOutput().find("listening"), std::string::npos);
    }
  }
}

TEST(Contract, ListensOnTheGivenAddressAloneAndKeepsThePasswordOutOfItsArguments)
{
  ASSERT_TRUE(Xvfb::get().ready());
  HelperProcess helper;
  ASSERT_TRUE(helper.startListening({"-interactive"}));
  const std::vector<std::string> mine = socketInodes(helper.pid());
  auto ownListening = [&](bool ipv6) {
    std::vector<std::string> out;
    for (const ListeningSocket& socket : listeningTable(ipv6))
      if (std::find(mine.begin(), mine.end(), socket.inode) != mine.end()) out.push_back(socket.address);
    return out;
  };
  EXPECT_EQ(ownListening(false), std::vector<std::string>{"127.0.0.1:" + std::to_string(helper.port())});
  EXPECT_TRUE(ownListening(true).empty());

  std::ifstream file("/proc/" + std::to_string(helper.pid()) + "/cmdline");
  const std::string cmdline((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(cmdline.find("-rfbport"), std::string::npos);
  EXPECT_EQ(cmdline.find(HelperProcess::kPassword), std::string::npos);

  // A second helper on the same port cannot listen and says so.
  HelperProcess second;
  ASSERT_TRUE(second.start({"-rfbport", std::to_string(helper.port())}, "pw\n"));
  EXPECT_EQ(second.wait(), 1);
  EXPECT_NE(second.errorOutput().find("cannot listen on 127.0.0.1:" + std::to_string(helper.port())),
            std::string::npos)
      << second.errorOutput();
}

}  // namespace
}  // namespace nvnc::test
