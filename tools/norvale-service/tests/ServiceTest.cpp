// The service as a whole: start-up failures, and the norvale-service
// executable started as the tests and `make run` start it.
#include "Service.h"
#include "ServiceConfig.h"
#include "TestFolders.h"
#include "support/ChildProcess.h"
#include "support/TestDestination.h"
#include "support/TestHttpClient.h"
#include "support/TestPki.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <regex>
#include <stdexcept>
#include <vector>

using namespace std::string_literals;
using nsvc::test::ChildProcess;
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

std::vector<std::string> serviceCommand(const std::vector<std::string>& arguments)
{
  std::vector<std::string> words{NORVALE_SERVICE_EXE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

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
    {"--http-port", "-1"},                    // nothing left to serve
    {"--unknown"},
    {"--cert", "/nonexistent.pem", "--key", "/nonexistent.key"},
  };
  for (const auto& arguments : cases) {
    ChildProcess child(serviceCommand(arguments), true);
    const int code = ChildProcess::exitCode(child.wait());
    EXPECT_GT(code, 0) << arguments[0];
  }
}

}  // namespace
