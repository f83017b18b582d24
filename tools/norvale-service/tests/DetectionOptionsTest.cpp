// The command-line options of the detection peers and the mapping: what the
// executable refuses at start and how it announces the relay.
#include "support/ChildProcess.h"
#include "support/ServiceCommand.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using nsvc::test::ChildProcess;

namespace {

using nsvc::test::serviceCommand;

TEST(DetectionOptionsTest, RefusesAddressesAndTargetsOffTheLoopback)
{
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
  };
  for (const Case& c : {Case{{"--bind-address", "10.0.0.1"}, 1}, Case{{"--bind-address", "0.0.0.0"}, 1},
                        Case{{"--map-destination", "127.0.0.1:443=10.0.0.1:22"}, 1},
                        Case{{"--map-destination", "127.0.0.1:443"}, 2}, Case{{"--relay-token", "TOOLONG"}, 1},
                        Case{{"--relay-port", "70000"}, 2}}) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    ChildProcess child(serviceCommand(c.arguments), true);
    EXPECT_EQ(ChildProcess::exitCode(child.wait()), c.exitCode);
  }
}

TEST(DetectionOptionsTest, AnnouncesTheRelayOnTheBindAddress)
{
  ChildProcess child(serviceCommand({"--bind-address", "127.0.0.3", "--relay-token", "ABCDE",
                                     "--map-destination", "127.0.0.1:443=127.0.0.1:22"}));
  std::vector<std::string> groups;
  ASSERT_TRUE(child.waitForLine(ChildProcess::Output, std::regex("^relay 127\\.0\\.0\\.3:([0-9]+)$"), &groups))
    << child.text(ChildProcess::Output) << child.text(ChildProcess::Errors);
  EXPECT_TRUE(child.waitForLine(ChildProcess::Output, std::regex("^control 127\\.0\\.0\\.1:[0-9]+$")));
  EXPECT_NE(child.text(ChildProcess::Output).find("http 127.0.0.3:"), std::string::npos);
}

}  // namespace
