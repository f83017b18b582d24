// The tunnel program against a hostile gateway of the test's own: it answers
// every transfer poll of a flooding tunnel with 16 MiB, and the local
// clients of those tunnels never read. Beside them one honest tunnel moves a
// long stream both ways. What the program holds must stay bounded however
// many tunnels flood, and every honest byte must arrive, in order.
#include "HelperProcesses.h"
#include "TestFolders.h"
#include "TunnelTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace tunneltest;

constexpr std::size_t cFloodAnswer = 16 * 1024 * 1024;
// Two whole flood-sized answers down, and a stream up.
constexpr std::size_t cHonestDown = 2 * cFloodAnswer;
constexpr std::size_t cHonestUp = 2 * 1024 * 1024;
// ThreadSanitizer's shadow memory grows with every byte the program touches:
// there the bound is three times as high (1, 20 and 200 flooding tunnels:
// about 47, 120 and 179 MB seen, against 41, 57 and 78 MB under
// AddressSanitizer); a program that held a whole answer per tunnel would pass
// neither with 20 nor with 200 of them.
#if defined(__SANITIZE_THREAD__)
constexpr long cPeakBoundKb = 3 * 100 * 1024;
#else
constexpr long cPeakBoundKb = 100 * 1024;
#endif
// More than the program may hold for one tunnel: its buffer (1 MiB) and
// what its reader took last (as much again).
constexpr std::size_t cFloodFilled = 2 * 1024 * 1024 + 1;

// A byte that depends on its place in the stream: a byte lost, doubled or
// moved shows.
char streamByte(std::uint64_t at, std::uint64_t seed)
{
  std::uint64_t x = (at + seed) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 29;
  return static_cast<char>(x >> 56);
}

std::string streamBytes(std::uint64_t from, std::size_t n, std::uint64_t seed)
{
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    out[i] = streamByte(from + i, seed);
  return out;
}

// The peak resident memory of a process (VmHWM), in kB; -1 when unknown.
long peakResidentKb(pid_t pid)
{
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmHWM:", 0) == 0)
      return std::atol(line.c_str() + 6);
  }
  return -1;
}

// The gateway: HTTP/1.1 with keep-alive on 127.0.0.1, one thread polling
// every connection. The first tunnel opened is the honest one: its polls
// carry the stream up, and once every flooding tunnel is open its answers
// carry the stream down in flood-sized pieces. Every other tunnel gets
// cFloodAnswer bytes to every poll.
class FloodGateway {
public:
  explicit FloodGateway(int floodTunnels)
      : floodTunnels_(floodTunnels), flood_(cFloodAnswer, 'F'), listen_(listenLoopback(&port_, SOMAXCONN))
  {
    ::fcntl(listen_.get(), F_SETFL, ::fcntl(listen_.get(), F_GETFL) | O_NONBLOCK);
    thread_ = std::thread([this]() { serve(); });
  }
  ~FloodGateway()
  {
    stop_ = true;
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int tunnels() const { return tunnels_; }
  // Flooding tunnels that have been sent at least `bytes` of answers.
  int floodedAtLeast(std::size_t bytes) const
  {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& entry : floodSent_)
      n += entry.second >= bytes;
    return n;
  }
  std::size_t honestUpReceived() const { return honestUpReceived_; }
  bool honestUpInOrder() const { return honestUpInOrder_; }

private:
  struct Connection {
    Fd fd;
    std::string in;
    std::string head;        // the answer's status line and headers
    const char* body = nullptr;
    std::size_t bodySize = 0;
    std::string ownBody;     // when the body is not the shared flood
    std::size_t sent = 0;    // of head and body together
    std::uint32_t floodHandle = 0;
    bool closeAfter = false;
  };

  void serve()
  {
    std::map<int, std::unique_ptr<Connection>> connections;
    while (!stop_) {
      std::vector<pollfd> fds{{listen_.get(), POLLIN, 0}};
      for (const auto& entry : connections) {
        const bool answering = entry.second->body || !entry.second->head.empty();
        fds.push_back({entry.first, static_cast<short>(answering ? POLLOUT : POLLIN), 0});
      }
      if (::poll(fds.data(), fds.size(), 20) <= 0)
        continue;
      if (fds[0].revents & POLLIN) {
        for (int fd; (fd = ::accept4(listen_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
          auto c = std::make_unique<Connection>();
          c->fd = Fd(fd);
          connections.emplace(fd, std::move(c));
        }
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents)
          continue;
        Connection& c = *connections.at(fds[i].fd);
        const bool keep = (fds[i].events & POLLOUT) ? sendSome(c) : receiveSome(c);
        if (!keep)
          connections.erase(fds[i].fd);
      }
    }
  }

  bool receiveSome(Connection& c)
  {
    char buf[64 * 1024];
    const ssize_t n = ::recv(c.fd.get(), buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
      return false;
    if (n > 0)
      c.in.append(buf, static_cast<std::size_t>(n));
    const std::size_t headEnd = c.in.find("\r\n\r\n");
    if (headEnd == std::string::npos)
      return true;
    const std::string head = c.in.substr(0, headEnd);
    std::size_t length = 0;
    const std::size_t field = head.find("Content-Length:");
    if (field != std::string::npos)
      length = std::strtoul(head.c_str() + field + 15, nullptr, 10);
    if (c.in.size() < headEnd + 4 + length)
      return true;
    const std::string body = c.in.substr(headEnd + 4, length);
    c.in.erase(0, headEnd + 4 + length);
    answer(c, head, body);
    return sendSome(c);
  }

  void answer(Connection& c, const std::string& head, const std::string& body)
  {
    // The tunnel sends its headers without a blank after the colon.
    c.closeAfter = head.find("Connection:Close") != std::string::npos;
    c.floodHandle = 0;
    c.ownBody.clear();
    c.body = nullptr;
    c.bodySize = 0;
    std::uint32_t handle = 0;
    if (body.size() >= 6) {
      for (int b = 0; b < 4; ++b)
        handle |= static_cast<std::uint32_t>(static_cast<unsigned char>(body[1 + b])) << (8 * b);
    }
    if (head.rfind("POST /connect.cgi", 0) == 0) {
      c.ownBody = "OK " + std::to_string(++tunnels_);
    } else if (head.rfind("POST /transfer.cgi", 0) == 0 && handle == 1) {
      const std::string up = body.substr(6);
      if (up != streamBytes(honestUpReceived_, up.size(), 7))
        honestUpInOrder_ = false;
      honestUpReceived_ += up.size();
      if (tunnels_ == 1 + floodTunnels_ && honestDownSent_ < cHonestDown) {
        const std::size_t n = std::min(cFloodAnswer, cHonestDown - honestDownSent_);
        c.ownBody = streamBytes(honestDownSent_, n, 1);
        honestDownSent_ += n;
      }
    } else if (head.rfind("POST /transfer.cgi", 0) == 0) {
      c.floodHandle = handle;
      c.body = flood_.data();
      c.bodySize = flood_.size();
    }
    if (!c.body) {
      c.body = c.ownBody.data();
      c.bodySize = c.ownBody.size();
    }
    c.head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
             std::to_string(c.bodySize) + "\r\n\r\n";
    c.sent = 0;
  }

  bool sendSome(Connection& c)
  {
    while (c.sent < c.head.size() + c.bodySize) {
      const char* from = c.sent < c.head.size() ? c.head.data() + c.sent : c.body + (c.sent - c.head.size());
      const std::size_t left =
          c.sent < c.head.size() ? c.head.size() - c.sent : c.bodySize - (c.sent - c.head.size());
      const ssize_t n = ::send(c.fd.get(), from, left, MSG_NOSIGNAL);
      if (n < 0)
        return errno == EAGAIN || errno == EINTR;
      c.sent += static_cast<std::size_t>(n);
      if (c.floodHandle != 0 && c.sent > c.head.size()) {
        std::lock_guard<std::mutex> lock(mutex_);
        floodSent_[c.floodHandle] += std::min(static_cast<std::size_t>(n), c.sent - c.head.size());
      }
    }
    c.head.clear();
    c.body = nullptr;
    c.bodySize = 0;
    return !c.closeAfter;
  }

  const int floodTunnels_;
  const std::string flood_;
  int port_ = 0;
  Fd listen_;
  std::atomic<int> tunnels_{0};
  std::size_t honestDownSent_ = 0;
  std::atomic<std::size_t> honestUpReceived_{0};
  std::atomic<bool> honestUpInOrder_{true};
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::size_t> floodSent_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class PostTunnelFlood : public testing::TestWithParam<int> {};

TEST_P(PostTunnelFlood, MemoryStaysBoundedAndTheHonestStreamArrivesWhole)
{
  const int floodTunnels = GetParam();
  FloodGateway gateway(floodTunnels);
  const std::string logFile = norvale::testing::testFolder() + "/tunnel.log";
  // The sanitizer keeps freed memory back from reuse (256 MB by default);
  // that is its own, not the program's.
  const char* inherited = std::getenv("ASAN_OPTIONS");
  const std::string asan =
      std::string("ASAN_OPTIONS=") + (inherited ? std::string(inherited) + ":" : "") + "quarantine_size_mb=0";
  std::vector<std::string> command{"/usr/bin/env", asan};
  for (const std::string& word :
       tunnelClientCommand({"--listen", "127.0.0.1:0", "--dest", "127.0.0.1:9", "--backend", "NrvPost", "--gateway",
                            gateway.url(), "--logLevel", "2", "--logFile", logFile}))
    command.push_back(word);
  ChildProcess tunnel(command);
  const int port = waitForListeningInLog(logFile);
  ASSERT_GT(port, 0);

  // Each step waits a little for what it needs; a program past the bound
  // ends the wait at once (it would only grow further).
  const auto pause = []() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
  const auto waitFor = [&](const std::function<bool()>& done, const std::function<void()>& step) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline || peakResidentKb(tunnel.pid()) > cPeakBoundKb)
        return false;
      step();
    }
    return true;
  };

  // The honest tunnel first, so that it is the gateway's first.
  Fd honest = connectLoopback(port);
  ASSERT_GE(honest.get(), 0);
  ASSERT_TRUE(waitFor([&]() { return gateway.tunnels() == 1; }, pause));
  ::fcntl(honest.get(), F_SETFL, ::fcntl(honest.get(), F_GETFL) | O_NONBLOCK);
  std::vector<Fd> flooded;
  for (int i = 0; i < floodTunnels; ++i) {
    flooded.push_back(connectLoopback(port));
    ASSERT_GE(flooded.back().get(), 0);
  }
  ASSERT_TRUE(waitFor([&]() { return gateway.tunnels() == 1 + floodTunnels; }, pause))
      << gateway.tunnels() << " tunnels opened";

  // The honest client sends and reads at once while the others hold theirs.
  const std::string up = streamBytes(0, cHonestUp, 7);
  std::size_t upSent = 0, downReceived = 0;
  bool downInOrder = true;
  const auto honestStep = [&]() {
    pollfd p{honest.get(), static_cast<short>(POLLIN | (upSent < up.size() ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, 10) <= 0)
      return;
    if ((p.revents & POLLOUT) && upSent < up.size()) {
      const ssize_t n = ::send(honest.get(), up.data() + upSent, std::min<std::size_t>(up.size() - upSent, 65536),
                               MSG_NOSIGNAL);
      if (n > 0)
        upSent += static_cast<std::size_t>(n);
    }
    static char buf[256 * 1024];
    for (ssize_t n; (n = ::recv(honest.get(), buf, sizeof buf, 0)) > 0;) {
      if (std::string(buf, static_cast<std::size_t>(n)) != streamBytes(downReceived, static_cast<std::size_t>(n), 1))
        downInOrder = false;
      downReceived += static_cast<std::size_t>(n);
    }
  };
  // Done when the honest stream has gone both ways and every flood has been
  // sent more than the program may hold for its tunnel.
  const bool done = waitFor(
      [&]() {
        return downReceived >= cHonestDown && gateway.honestUpReceived() >= cHonestUp &&
               gateway.floodedAtLeast(cFloodFilled) == floodTunnels;
      },
      honestStep);
  const long peakKb = peakResidentKb(tunnel.pid());
  std::cout << floodTunnels << " flooding tunnels: peak resident " << peakKb / 1024 << " MB" << std::endl;
  EXPECT_TRUE(done) << "honest " << downReceived << " down, " << gateway.honestUpReceived() << " up; "
                    << gateway.floodedAtLeast(cFloodFilled) << " of " << floodTunnels << " floods under way";
  EXPECT_GT(peakKb, 0);
  EXPECT_LT(peakKb, cPeakBoundKb);
  EXPECT_EQ(downReceived, cHonestDown);
  EXPECT_TRUE(downInOrder);
  EXPECT_EQ(gateway.honestUpReceived(), cHonestUp);
  EXPECT_TRUE(gateway.honestUpInOrder());
  tunnel.signal(SIGTERM);
  EXPECT_EQ(ChildProcess::exitCode(tunnel.wait()), 16);
}

INSTANTIATE_TEST_SUITE_P(Tunnels, PostTunnelFlood, testing::Values(1, 20, 200),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
