// The tunnel program (app/main.cpp) as a child process: its options, its
// listening line and its exit codes.
#include "HelperProcesses.h"
#include "TestFolders.h"
#include "TunnelTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <map>
#include <thread>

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

// An echo destination for many connections at once: one thread polls the
// listening socket and every accepted connection.
class PollingEcho {
public:
  PollingEcho() : listen_(listenLoopback(&port_, SOMAXCONN))
  {
    // Accepts until none is waiting, without blocking.
    ::fcntl(listen_.get(), F_SETFL, ::fcntl(listen_.get(), F_GETFL) | O_NONBLOCK);
    thread_ = std::thread([this]() { serve(); });
  }
  ~PollingEcho()
  {
    stop_ = true;
    thread_.join();
  }
  int port() const { return port_; }

private:
  void serve()
  {
    std::map<int, Fd> connections;
    while (!stop_) {
      std::vector<pollfd> fds{{listen_.get(), POLLIN, 0}};
      for (const auto& entry : connections)
        fds.push_back({entry.first, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 50) <= 0)
        continue;
      if (fds[0].revents & POLLIN) {
        for (int fd; (fd = ::accept4(listen_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
          connections.emplace(fd, Fd(fd));
      }
      char buf[4096];
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents)
          continue;
        const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
        if (n > 0)
          sendAll(fds[i].fd, std::string(buf, static_cast<std::size_t>(n)));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
          connections.erase(fds[i].fd);
      }
    }
  }

  int port_ = 0;
  Fd listen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(TunnelClientProgram, ABurstOfAThousandConnectionsIsAcceptedAndEchoed)
{
  // All connects go out before the program has accepted any: the listen
  // queue must hold the burst, and the program must take it quickly.
  constexpr int cConnections = 1000;
  PollingEcho echo;
  const std::string logFile = norvale::testing::testFolder() + "/tunnel.log";
  ChildProcess tunnel(tunnelClientCommand({"--listen", "127.0.0.1:0", "--dest",
                                           "127.0.0.1:" + std::to_string(echo.port()), "--backend", "Tcp",
                                           "--logLevel", "2", "--logFile", logFile}));
  const int port = waitForListeningInLog(logFile);
  ASSERT_GT(port, 0);

  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<Fd> clients;
  for (int i = 0; i < cConnections; ++i) {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int r = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ASSERT_TRUE(r == 0 || errno == EINPROGRESS) << i << ": " << std::strerror(errno);
    clients.push_back(std::move(fd));
  }
  // Each sends its own line once connected and waits for it to come back.
  std::vector<std::string> expected, got(cConnections);
  for (int i = 0; i < cConnections; ++i)
    expected.push_back("connection " + std::to_string(i) + "\n");
  std::vector<char> sent(cConnections, 0), done(cConnections, 0);
  int echoed = 0;
  // A safety net only: a sanitized program on a loaded machine echoes a
  // thousand lines in well over 10 s.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (echoed < cConnections && std::chrono::steady_clock::now() < deadline) {
    std::vector<pollfd> fds;
    std::vector<int> index;
    for (int i = 0; i < cConnections; ++i) {
      if (done[i])
        continue;
      fds.push_back({clients[i].get(), static_cast<short>(sent[i] ? POLLIN : POLLOUT), 0});
      index.push_back(i);
    }
    if (::poll(fds.data(), fds.size(), 100) <= 0)
      continue;
    for (std::size_t k = 0; k < fds.size(); ++k) {
      const int i = index[k];
      if (fds[k].revents & (POLLERR | POLLHUP)) {
        done[i] = 1;
        continue;
      }
      if (!sent[i] && (fds[k].revents & POLLOUT)) {
        sent[i] = sendAll(fds[k].fd, expected[i]);
      } else if (fds[k].revents & POLLIN) {
        char buf[64];
        const ssize_t n = ::recv(fds[k].fd, buf, sizeof buf, 0);
        if (n > 0)
          got[i].append(buf, static_cast<std::size_t>(n));
        if (n == 0 || got[i].size() >= expected[i].size()) {
          done[i] = 1;
          echoed += got[i] == expected[i];
        }
      }
    }
  }
  const auto count = [](const std::vector<char>& flags) { return std::count(flags.begin(), flags.end(), 1); };
  EXPECT_EQ(echoed, cConnections) << count(sent) << " sent, " << count(done) - echoed << " ended without echo";
  tunnel.signal(SIGTERM);
  EXPECT_EQ(ChildProcess::exitCode(tunnel.wait()), 16);
}

}  // namespace
