// What the helper refuses: wrong passwords (and the connection after a few),
// other users, logins without a password, and everything but SFTP.
#include "Connection.h"
#include "support/HelperTesting.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nsftp::test {
namespace {

TEST(HelperRefusals, WrongPasswordsUpToTheBoundThenTheConnectionIsClosed)
{
  Helper helper(norvale::testing::testFolder() + "/helper");
  ASSERT_TRUE(helper.start()) << helper.log();
  std::string output;
  // The client would ask ten times; the helper lets it try three.
  EXPECT_NE(helper.sftp("ls\n", output, "not-the-password"), 0) << output;
  EXPECT_EQ(helper.askpassCalls(), Connection::kMaxLoginFailures) << output;
  EXPECT_NE(helper.log().find("connection closed after 3 refused logins"), std::string::npos) << helper.log();
  // The right password still opens a new connection.
  EXPECT_EQ(helper.sftp("ls\n", output), 0) << output;
  EXPECT_EQ(helper.stop(), 0);
  EXPECT_EQ(sanitizerReports(helper.log()), "");
}

TEST(HelperRefusals, RightPasswordForAnotherUser)
{
  Helper helper(norvale::testing::testFolder() + "/helper");
  ASSERT_TRUE(helper.start()) << helper.log();
  std::string output;
  EXPECT_NE(helper.sftp("ls\n", output, Helper::kPassword, "someone-else"), 0) << output;
  EXPECT_EQ(helper.askpassCalls(), Connection::kMaxLoginFailures);
  EXPECT_NE(helper.log().find("password login of \"someone-else\" refused"), std::string::npos) << helper.log();
  EXPECT_EQ(helper.stop(), 0);
  EXPECT_EQ(sanitizerReports(helper.log()), "");
}

TEST(HelperRefusals, NoPasswordOrAnEmptyOneRefusesEveryLogin)
{
  for (const std::optional<std::string>& given : {std::optional<std::string>(), std::optional<std::string>("")}) {
    SCOPED_TRACE(given ? "empty DROPBEAR_PASSWORD" : "no DROPBEAR_PASSWORD");
    Helper helper(norvale::testing::testFolder() + (given ? "/empty" : "/absent"));
    ASSERT_TRUE(helper.start(given)) << helper.log();
    EXPECT_NE(helper.log().find("no password given"), std::string::npos) << helper.log();
    std::string output;
    for (const char* tried : {"", Helper::kPassword}) {
      EXPECT_NE(helper.sftp("ls\n", output, tried), 0) << output;
      EXPECT_EQ(helper.askpassCalls(), Connection::kMaxLoginFailures);
    }
    EXPECT_EQ(helper.stop(), 0);
    EXPECT_EQ(sanitizerReports(helper.log()), "");
  }
}

std::vector<std::string> sshCommand(Helper& helper, std::vector<std::string> extra)
{
  std::vector<std::string> argv{"ssh"};
  for (const auto& o : helper.clientOptions()) argv.push_back(o);
  argv.insert(argv.end(), {"-p", std::to_string(helper.port())});
  argv.insert(argv.end(), extra.begin(), extra.end());
  return argv;
}

TEST(HelperRefusals, ExecShellAndForwardingsAreRefusedAndNothingRuns)
{
  Helper helper(norvale::testing::testFolder() + "/helper");
  ASSERT_TRUE(helper.start()) << helper.log();
  const std::string login = Helper::userName() + "@127.0.0.1";
  const std::string folder = norvale::testing::testFolder();
  std::string output;

  EXPECT_NE(run(sshCommand(helper, {login, "touch " + homeFolder() + "/exec-ran"}), output, helper.askpassEnv()), 0) << output;
  EXPECT_NE(run(sshCommand(helper, {login, "true"}), output, helper.askpassEnv()), 0) << output;
  // A shell with a terminal, its commands waiting on its input.
  writeFile(folder + "/shell-input", "touch " + homeFolder() + "/shell-ran\nexit\n");
  EXPECT_NE(run(sshCommand(helper, {"-tt", login}), output, helper.askpassEnv(), folder + "/shell-input"), 0) << output;
  EXPECT_NE(run(sshCommand(helper, {"-T", login}), output, helper.askpassEnv(), folder + "/shell-input"), 0) << output;
  EXPECT_FALSE(fileExists(homeFolder() + "/exec-ran"));
  EXPECT_FALSE(fileExists(homeFolder() + "/shell-ran"));
  const std::string log = helper.log();
  for (const char* refused : {"exec request refused", "shell request refused", "pty request refused"})
    EXPECT_NE(log.find(refused), std::string::npos) << refused << "\n" << log;

  // Remote forwarding: the server refuses to listen for the client.
  EXPECT_NE(run(sshCommand(helper, {"-N", "-o", "ExitOnForwardFailure=yes", "-R", "0:127.0.0.1:9", login}), output,
                helper.askpassEnv()),
            0)
      << output;

  // Local forwarding: the client listens, but the helper opens no channel
  // to the target, which sees no connection.
  const int target = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(target, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(target, 4), 0);
  ASSERT_EQ(getsockname(target, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const int localPort = freePort();
  // Ready once the helper has let the forwarder in and its listener stands.
  const auto logins = [&] {
    const std::string text = helper.log();
    std::size_t count = 0;
    for (std::size_t at = text.find("password login of"); at != std::string::npos;
         at = text.find("password login of", at + 1))
      ++count;
    return count;
  };
  const std::size_t loginsBefore = logins();
  Child forwarder;
  ASSERT_TRUE(forwarder.start(sshCommand(helper, {"-N", "-o", "ExitOnForwardFailure=yes", "-L",
                                                  std::to_string(localPort) + ":127.0.0.1:" +
                                                      std::to_string(ntohs(address.sin_port)),
                                                  login}),
                              folder + "/forwarder.txt", helper.askpassEnv()));
  ASSERT_TRUE(eventually(
      [&] { return logins() > loginsBefore && !listeningSockets(forwarder.pid()).v4.empty(); }))
      << readFile(folder + "/forwarder.txt");
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local = address;
  local.sin_port = htons(static_cast<uint16_t>(localPort));
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&local), sizeof local), 0)
      << std::strerror(errno) << " " << localPort << " " << readFile(folder + "/forwarder.txt") << " "
      << listeningSockets(forwarder.pid()).v4.size();
  char byte = 0;
  // ssh closes the accepted connection once its channel is refused.
  EXPECT_LE(read(client, &byte, 1), 0);
  EXPECT_LT(accept(target, nullptr, nullptr), 0);
  close(client);
  close(target);
  forwarder.signal(SIGKILL);
  forwarder.wait();

  EXPECT_TRUE(descendantsNamed(helper.pid(), "sftp-server").empty());
  // After all these refusals SFTP still works, and the sanitizers have seen
  // both kinds of connection.
  writeFile(folder + "/after.txt", "after the refusals\n");
  EXPECT_EQ(helper.sftp("put " + folder + "/after.txt after.txt\nget after.txt " + folder + "/back.txt\n", output), 0)
      << output;
  EXPECT_EQ(readFile(folder + "/back.txt"), "after the refusals\n");
  EXPECT_EQ(helper.stop(), 0);
  EXPECT_EQ(sanitizerReports(helper.log()), "");
}

}  // namespace
}  // namespace nsftp::test
