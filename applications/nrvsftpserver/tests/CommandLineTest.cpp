// The helper's command line, run as the built program: good lines serve on
// exactly the given address, bad ones end it with a message and a non-zero
// status.
#include "support/HelperTesting.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nsftp::test {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> args;  // "KEY", "ADDR", "PORT" are filled in
  bool serves;
  const char* message;  // part of the error output of a refused line
};

std::vector<std::string> filled(const std::vector<std::string>& args, const Helper& helper, int port)
{
  std::vector<std::string> out;
  for (const auto& a : args) {
    std::string text = a;
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"KEY", helper.keyPath()},
                                      {"PORT", std::to_string(port)},
                                      {"MALFORMED", helper.folder() + "/malformed"},
                                      {"MISSING", helper.folder() + "/missing"}}) {
      const auto at = text.find(mark);
      if (at != std::string::npos) text.replace(at, mark.size(), value);
    }
    out.push_back(text);
  }
  return out;
}

TEST(HelperCommandLine, ServesOnExactlyTheGivenAddressOrEndsWithAMessage)
{
  const std::vector<Case> cases = {
      {"full line", {"-r", "KEY", "-F", "-p", "127.0.0.1:PORT", "-E"}, true, ""},
      {"another loopback address", {"-E", "-p", "127.0.0.2:PORT", "-F", "-r", "KEY"}, true, ""},
      {"syslog and no -F", {"-r", "KEY", "-p", "127.0.0.1:PORT"}, true, ""},
      {"no -r", {"-F", "-p", "127.0.0.1:PORT", "-E"}, false, "no host key file given (-r)"},
      {"-r without file", {"-F", "-p", "127.0.0.1:PORT", "-r"}, false, "option -r needs an argument"},
      {"missing key file", {"-r", "MISSING", "-F", "-p", "127.0.0.1:PORT"}, false, "cannot read the host key file"},
      {"malformed key file", {"-r", "MALFORMED", "-F", "-p", "127.0.0.1:PORT"}, false, "malformed host key file"},
      {"no -p", {"-r", "KEY", "-F"}, false, "no listening address given (-p)"},
      {"-p without port", {"-r", "KEY", "-p", "127.0.0.1"}, false, "option -p needs an IPv4 address and a port"},
      {"-p with a name", {"-r", "KEY", "-p", "localhost:PORT"}, false, "option -p needs an IPv4 address and a port"},
      {"-p with IPv6", {"-r", "KEY", "-p", "::1:PORT"}, false, "option -p needs an IPv4 address and a port"},
      {"-p port 0", {"-r", "KEY", "-p", "127.0.0.1:0"}, false, "option -p needs an IPv4 address and a port"},
      {"-p port too large", {"-r", "KEY", "-p", "127.0.0.1:65536"}, false, "option -p needs an IPv4 address"},
      {"-p port with a sign", {"-r", "KEY", "-p", "127.0.0.1:+22"}, false, "option -p needs an IPv4 address"},
      {"-P (background form)", {"-r", "KEY", "-P", "/tmp/pid", "-p", "127.0.0.1:PORT"}, false, "option -P is not supported"},
      {"unknown option", {"-r", "KEY", "-p", "127.0.0.1:PORT", "-w"}, false, "unknown option \"-w\""},
      {"-p twice", {"-r", "KEY", "-p", "127.0.0.1:PORT", "-p", "127.0.0.1:PORT"}, false, "option -p given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Helper helper(norvale::testing::testFolder() + "/" + std::to_string(&c - cases.data()));
    writeFile(helper.folder() + "/malformed", "ssh-rsa but not in the format");
    const int port = freePort();
    const auto args = filled(c.args, helper, port);
    const bool serves = helper.start(std::string(Helper::kPassword), args);
    EXPECT_EQ(serves, c.serves) << helper.log();
    if (c.serves) {
      const Listening sockets = listeningSockets(helper.pid());
      std::string address = args[std::find(args.begin(), args.end(), "-p") - args.begin() + 1];
      EXPECT_EQ(sockets.v4, std::vector<std::string>{address});
      EXPECT_TRUE(sockets.v6.empty());
      EXPECT_EQ(helper.stop(), 0) << helper.log();
    } else {
      EXPECT_NE(helper.wait(), 0);
      EXPECT_NE(helper.log().find(c.message), std::string::npos) << helper.log();
    }
    EXPECT_EQ(sanitizerReports(helper.log()), "");
  }
}

}  // namespace
}  // namespace nsftp::test
