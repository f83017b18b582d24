// The service as a whole: start-up failures, and the norvale-service
// executable started as the tests and `make run` start it.
#include "Service.h"
#include "ServiceConfig.h"
#include "TestFolders.h"
#include "support/TestDestination.h"
#include "support/TestHttpClient.h"
#include "support/TestPki.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <vector>

using namespace std::string_literals;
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

// A child process with its standard output on a pipe.
struct Child {
  pid_t pid = -1;
  int output = -1;

  // Reads lines until `count` came or the pipe ends or a few seconds pass.
  std::vector<std::string> lines(std::size_t count)
  {
    std::vector<std::string> result;
    std::string pending;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (result.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd waiting{output, POLLIN, 0};
      if (::poll(&waiting, 1, 100) <= 0)
        continue;
      char buffer[256];
      const ssize_t got = ::read(output, buffer, sizeof buffer);
      if (got <= 0)
        break;
      pending.append(buffer, static_cast<std::size_t>(got));
      for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        result.push_back(pending.substr(0, end));
        pending.erase(0, end + 1);
      }
    }
    return result;
  }

  // Waits for the exit (killing the child after a few seconds); the status
  // as waitpid gives it.
  int wait()
  {
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid, &status, WNOHANG) == pid)
        return status;
      ::usleep(50'000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "norvale-service did not end by itself";
    return status;
  }

  ~Child()
  {
    if (output >= 0)
      ::close(output);
  }
};

// `quiet` sends the child's standard error to /dev/null.
Child startExecutable(const std::vector<std::string>& arguments, bool quiet = false)
{
  int pipeFds[2];
  if (::pipe(pipeFds) != 0)
    throw std::runtime_error("pipe failed");
  std::vector<std::string> words{NORVALE_SERVICE_EXE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    if (quiet) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDERR_FILENO);
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  return Child{pid, pipeFds[0]};
}

TEST(ServiceTest, ExecutableServesUntilTerminated)
{
  const auto pki = nsvc::test::makeTestPki(norvale::testing::testFolder());
  Child child = startExecutable({"--http-port", "0", "--cert", pki.certificateFile, "--key", pki.privateKeyFile});
  ASSERT_GT(child.pid, 0);
  const auto lines = child.lines(2);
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

  ::kill(child.pid, SIGTERM);
  const int status = child.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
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
    Child child = startExecutable(arguments, true);
    const int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << arguments[0] << " " << status;
  }
}

}  // namespace
