// Connections that never log in, as a hostile client holds them: only a
// bounded number of them keep a process, each ends after the login grace
// time, and an honest login gets through while hundreds are held open.
#include "Server.h"
#include "support/HelperTesting.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nsftp::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdleConnections = 300;
// Long enough for an honest login under the sanitizers on a loaded machine,
// short enough for a test.
constexpr std::chrono::milliseconds kTestGrace{10000};

// One connection of the hog: it sends nothing and reads only to see its end.
struct Idle {
  int fd = -1;
  Clock::time_point opened;
  std::optional<Clock::time_point> ended;
};

int connectTo(int port)
{
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

std::size_t openCount(const std::vector<Idle>& idle)
{
  std::size_t open = 0;
  for (const Idle& one : idle) open += one.fd >= 0;
  return open;
}

// Waits on the hog's open connections (at most `limit`) until `done` holds,
// draining what the helper sends (its banner) and noting when each ends.
bool waitOn(std::vector<Idle>& idle, Clock::duration limit, const std::function<bool()>& done)
{
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<Idle*> of;
    for (Idle& one : idle)
      if (one.fd >= 0) {
        fds.push_back({one.fd, POLLIN, 0});
        of.push_back(&one);
      }
    // Short turns: the helper's process count changes without a socket
    // event.
    poll(fds.data(), fds.size(), 50);
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      // All of it: the banner and the end may come in one turn.
      char bytes[512];
      ssize_t n;
      do {
        n = recv(of[i]->fd, bytes, sizeof bytes, MSG_DONTWAIT);
      } while (n > 0 || (n < 0 && errno == EINTR));
      if (n < 0 && errno == EAGAIN) continue;
      close(of[i]->fd);
      of[i]->fd = -1;
      of[i]->ended = Clock::now();
    }
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
  }
}

TEST(HelperLoginWait, IdleConnectionsAreBoundedAndEndAfterTheGraceTimeWhileALoginGetsThrough)
{
  const std::string folder = norvale::testing::testFolder();
  Helper helper(folder + "/helper");
  helper.addEnvironment(std::string(Server::kTestLoginGraceVariable) + "=" + std::to_string(kTestGrace.count()));
  ASSERT_TRUE(helper.start()) << helper.log();
  const auto connections = [&] { return descendantsNamed(helper.pid(), "dropbear").size(); };
  const std::size_t baseline = connections();
  EXPECT_EQ(baseline, 0u);

  const std::size_t bound = Server::kMaxWaitingLogins;
  std::vector<Idle> idle;
  std::size_t peak = 0;
  for (int i = 0; i < kIdleConnections; ++i) {
    // Taken before the connect: the helper may accept before connect()
    // has returned here.
    const Clock::time_point opened = Clock::now();
    const int fd = connectTo(helper.port());
    ASSERT_GE(fd, 0) << i << ": " << std::strerror(errno);
    idle.push_back({fd, opened, std::nullopt});
    peak = std::max(peak, connections());
  }
  // Those ended for newcomers may linger a moment before they are gone; the
  // listener forks no more while the bound of them linger, so that never
  // more than twice the bound exist.
  EXPECT_LE(peak, 2 * bound) << "connection processes at the peak";
  // The connections beyond the bound end (the oldest first), and no more
  // than the bound keep a process.
  EXPECT_TRUE(waitOn(idle, std::chrono::seconds(20), [&] { return openCount(idle) <= bound && connections() <= bound; }))
      << openCount(idle) << " held open, " << connections() << " connection processes";
  std::size_t oldestServed = 0;
  for (int i = 0; i < kIdleConnections - Server::kMaxWaitingLogins; ++i) oldestServed += !idle[i].ended;
  EXPECT_EQ(oldestServed, 0u) << "of the oldest connections, which made way for newer ones";
  EXPECT_NE(helper.log().find("it made way for a new one"), std::string::npos) << helper.log();

  writeFile(folder + "/crowd.txt", "through the crowd\n");
  std::string output;
  EXPECT_EQ(helper.sftp("put " + folder + "/crowd.txt crowd.txt\nget crowd.txt " + folder + "/back.txt\n", output), 0)
      << output << helper.log();
  EXPECT_EQ(readFile(homeFolder() + "/crowd.txt"), "through the crowd\n");
  EXPECT_EQ(readFile(folder + "/back.txt"), "through the crowd\n");

  // The ones still held after the login end for their grace time, not
  // before it and not much after.
  // One turn takes in what has come so far.
  waitOn(idle, Clock::duration::zero(), [] { return true; });
  std::vector<Idle*> held;
  for (Idle& one : idle)
    if (one.fd >= 0) held.push_back(&one);
  if (Clock::now() < idle.back().opened + kTestGrace) {
    EXPECT_FALSE(held.empty());
  }
  EXPECT_TRUE(waitOn(idle, kTestGrace + std::chrono::seconds(20), [&] { return openCount(idle) == 0; }))
      << openCount(idle) << " still held open " << helper.log();
  for (const Idle* one : held) {
    if (one->ended) {
      EXPECT_GE(*one->ended - one->opened, kTestGrace)
          << "connection " << (one - idle.data()) << " ended after "
          << std::chrono::duration_cast<std::chrono::milliseconds>(*one->ended - one->opened).count() << " ms";
    }
  }
  EXPECT_TRUE(eventually([&] { return connections() == baseline; })) << connections() << " connection processes";
  EXPECT_NE(helper.log().find("its login grace time is over"), std::string::npos) << helper.log();

  // The helper serves on as before.
  EXPECT_EQ(helper.sftp("rm crowd.txt\n", output), 0) << output;
  EXPECT_EQ(helper.stop(), 0);
  EXPECT_EQ(sanitizerReports(helper.log()), "");
}

TEST(HelperLoginWait, TheTestsGraceTimeIsTakenOnlyWithinItsRange)
{
  const int standard = Server::kDefaultLoginGraceMs;
  const struct {
    const char* text;
    int ms;
  } cases[] = {{nullptr, standard}, {"", standard},       {"1", 1},           {"2500", 2500},
               {"120000", 120000},  {"0", standard},      {"120001", standard}, {"-5", standard},
               {"5s", standard},    {" 5", standard},     {"99999999999", standard}};
  for (const auto& c : cases) EXPECT_EQ(Server::loginGraceFrom(c.text), c.ms) << (c.text ? c.text : "(none)");
}

}  // namespace
}  // namespace nsftp::test
