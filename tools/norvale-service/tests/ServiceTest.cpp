// The service as a whole: start-up failures, and the norvale-service
// executable started as the tests and `make run` start it.
#include "Service.h"
#include "ServiceConfig.h"
#include "TestFolders.h"
#include "support/ChildProcess.h"
#include "support/ServiceCommand.h"
#include "support/ServiceProcess.h"
#include "support/TestLineClient.h"
#include "support/TestDestination.h"
#include "support/TestHttpClient.h"
#include "support/TestPki.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <memory>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::string_literals;
using namespace std::chrono_literals;
using nsvc::test::ChildProcess;
using nsvc::test::ServiceProcess;
using nsvc::test::TestLineClient;
using nsvc::test::TestHttpClient;

namespace {

TEST(ServiceTest, RefusesToStartWithoutWhatHttpsNeedsOrOnABusyPort)
{
  const auto pki = nsvc::test::makeTestPki(norvale::testing::testFolder());
  nsvc::ServiceConfig noKey;
  noKey.httpsPort = 0;
  noKey.certificateFile = pki.certificateFile;
  EXPECT_THROW(nsvc::Service(noKey).start(), std::runtime_error);

  nsvc::ServiceConfig missingFile = noKey;
  missingFile.privateKeyFile = norvale::testing::testFolder() + "/missing.key";
  EXPECT_THROW(nsvc::Service(missingFile).start(), std::runtime_error);

  nsvc::ServiceConfig keyForAnother = noKey;
  keyForAnother.privateKeyFile = nsvc::test::makeTestPki(norvale::testing::testFolder(), "other").privateKeyFile;
  EXPECT_THROW(nsvc::Service(keyForAnother).start(), std::runtime_error);

  nsvc::Service first(nsvc::ServiceConfig{});
  first.start();
  ASSERT_NE(first.httpPort(), 0);
  nsvc::ServiceConfig samePort;
  samePort.httpPort = first.httpPort();
  EXPECT_THROW(nsvc::Service(samePort).start(), std::runtime_error);
  EXPECT_EQ(first.httpsPort(), 0) << "no HTTPS unless configured";
}

using nsvc::test::serviceCommand;

TEST(ServiceTest, ExecutableServesUntilTerminated)
{
  const auto pki = nsvc::test::makeTestPki(norvale::testing::testFolder());
  ChildProcess child(serviceCommand({"--http-port", "0", "--cert", pki.certificateFile, "--key", pki.privateKeyFile}));
  const auto lines = child.lines(ChildProcess::Output, 2);
  ASSERT_EQ(lines.size(), 2u);
  std::smatch http, https;
  ASSERT_TRUE(std::regex_match(lines[0], http, std::regex("http 127\\.0\\.0\\.1:([0-9]+)"))) << lines[0];
  ASSERT_TRUE(std::regex_match(lines[1], https, std::regex("https 127\\.0\\.0\\.1:([0-9]+)"))) << lines[1];

  nsvc::test::TestDestination echo(nsvc::test::TestDestination::echo);
  const std::string connect = "\x01" "127.0.0.1:"s + std::to_string(echo.port()) + '\0';
  TestHttpClient plain(static_cast<std::uint16_t>(std::stoi(http[1])));
  EXPECT_EQ(plain.post("/connect.cgi", connect).body.substr(0, 3), "OK ");
  TestHttpClient secure(static_cast<std::uint16_t>(std::stoi(https[1])), pki.caFile);
  EXPECT_EQ(secure.post("/connect.cgi", connect).body.substr(0, 3), "OK ") << secure.lastError();

  child.signal(SIGTERM);
  EXPECT_EQ(ChildProcess::exitCode(child.wait()), 0);
}

TEST(ServiceTest, ExecutableRejectsBadOptions)
{
  const std::vector<std::vector<std::string>> cases = {
    {"--http-port", "70000"},
    {"--http-port", "x"},
    {"--https-port", "0"},                    // no certificate
    {"--cert", "/nonexistent.pem"},           // no key
    {"--unknown"},
    {"--cert", "/nonexistent.pem", "--key", "/nonexistent.key"},
    {"--rpc-port", "-2"},
    {"--request-timeout-ms", "0"},
    {"--life-limit", "-1"},
    {"--http-port", "-1", "--rpc-port", "-1", "--web-port", "-1", "--socks5-port", "-1"},
    {"--avatar-host", ""},
    {"--avatar-host", "www.gravatar.com:80"},
  };
  // All started at once: each start of the instrumented program takes a
  // while, and the cases do not share anything.
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (const auto& arguments : cases) children.push_back(std::make_unique<ChildProcess>(serviceCommand(arguments), true));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const int code = ChildProcess::exitCode(children[i]->wait());
    EXPECT_GT(code, 0) << cases[i][0];
  }
}

TEST(ServiceTest, ExecutablePrintsEveryListenerAndIsScriptedOverItsControlListener)
{
  ServiceProcess service(NORVALE_SERVICE_EXE);
  ASSERT_TRUE(service.started()) << service.process().text(ChildProcess::Output);
  for (const char* listener : {"http", "rpc", "web", "socks5", "control"})
    EXPECT_NE(service.port(listener), 0) << listener;

  EXPECT_EQ(service.command(R"({"cmd":"rpc.fault","member":"loopback::echo","kind":"error","code":100001})"),
            R"({"ok":true})");
  TestLineClient rpc(service.port("rpc"));
  EXPECT_EQ(rpc.ask(R"({"method":"server/loopback::echo","params":[],"id":["c",1]})"),
            R"({"error":[100001,"sl_TimeOut"],"id":["c",1]})");
  const std::string ports = service.command(R"({"cmd":"ports"})");
  EXPECT_NE(ports.find(R"("socks5":)" + std::to_string(service.port("socks5"))), std::string::npos) << ports;

  // Bad lines are answered with an error, and the listener serves on.
  TestLineClient garbage(service.port("control"));
  EXPECT_EQ(garbage.ask("hello"), R"({"ok":false,"error":"a command is one JSON object"})");
  EXPECT_EQ(garbage.ask(R"({"cmd":"reboot"})"), R"({"ok":false,"error":"unknown command \"reboot\""})");
  TestLineClient flood(service.port("control"));
  ASSERT_TRUE(flood.send(std::string(17 * 1024 * 1024 + 1, 'x')));
  EXPECT_EQ(flood.line(10s), R"({"ok":false,"error":"a command line is too long"})");
  EXPECT_TRUE(flood.closedWithin(5s));
  EXPECT_EQ(garbage.ask(R"({"cmd":"log.clear"})"), R"({"ok":true})");
  EXPECT_EQ(service.stop(), 0);
}

TEST(ServiceTest, ExecutableEndsWhenItsInputClosesOrItsLifeLimitPasses)
{
  {
    ServiceProcess watching(NORVALE_SERVICE_EXE, {"--exit-on-stdin-close"});
    ASSERT_TRUE(watching.started());
    TestLineClient rpc(watching.port("rpc"));
    EXPECT_EQ(rpc.ask(R"({"method":"server/loopback::echo_wo_args","params":[],"id":["c",1]})"),
              R"({"result":[],"id":["c",1]})");
    watching.process().closeInput();
    EXPECT_EQ(ChildProcess::exitCode(watching.process().wait(5s)), 0);
  }
  const auto began = std::chrono::steady_clock::now();
  ServiceProcess limited(NORVALE_SERVICE_EXE, {"--life-limit", "1"});
  ASSERT_TRUE(limited.started());
  EXPECT_EQ(ChildProcess::exitCode(limited.process().wait(5s)), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - began, 900ms);
}

// Whether the process has ended (gone, or a zombie waiting for its reaper).
bool ended(pid_t pid)
{
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text))
    return true;
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

TEST(ServiceTest, ExecutableEndsWhenItsParentIsKilled)
{
  ChildProcess shell({"/bin/sh", "-c", "\"$0\" & echo pid $!; wait", NORVALE_SERVICE_EXE});
  std::vector<std::string> groups;
  ASSERT_TRUE(shell.waitForLine(ChildProcess::Output, std::regex("^pid ([0-9]+)$"), &groups));
  const pid_t service = static_cast<pid_t>(std::stoi(groups[1]));
  ASSERT_TRUE(shell.waitForLine(ChildProcess::Output, std::regex("^control ")));
  EXPECT_FALSE(ended(service));
  shell.signal(SIGKILL);
  shell.wait();
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (!ended(service) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(ended(service));
  if (!ended(service))
    ::kill(service, SIGKILL);
}

}  // namespace
