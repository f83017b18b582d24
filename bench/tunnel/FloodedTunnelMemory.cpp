// Peak resident memory of the tunnel client with 20 POST tunnels whose
// gateway floods every poll with a full answer, once while the local
// clients do not read and once while they read everything, in the same
// run. The tunnel client runs in a forked child (its peak is its own
// VmHWM); the scripted gateway and the local clients run in this process,
// all on 127.0.0.1. The counter "ratio" is the paused peak over the reading
// one: with bounded receive buffers it stays small, without them the paused
// run grows for as long as it lasts.
#include "LoopbackSockets.h"
#include "TunnelClientApp.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int cTunnels = 20;
constexpr std::size_t cAnswerBytes = 1024 * 1024;
constexpr auto cRunTime = std::chrono::seconds(3);

using benchloop::listenLoopback;
using benchloop::loopback;
using benchloop::sendAll;

// A gateway that opens every tunnel and answers every transfer with a full
// answer; a thread per HTTP connection, as libcurl keeps them open.
class FloodingGateway {
public:
  FloodingGateway() : listen_(listenLoopback(&port_)), flood_(cAnswerBytes, 'f') {}
  // Separate from the constructor, so that the tunnel child is forked
  // before this process has threads.
  void start()
  {
    acceptor_ = std::thread([this]() { acceptLoop(); });
  }
  ~FloodingGateway()
  {
    stop_ = true;
    if (acceptor_.joinable())
      acceptor_.join();
    for (std::thread& t : sessions_)
      t.join();
    ::close(listen_);
  }
  int port() const { return port_; }

private:
  void acceptLoop()
  {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 50) != 1)
        continue;
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0)
        sessions_.emplace_back([this, fd]() { session(fd); });
    }
  }

  void session(int fd)
  {
    std::string in;
    char buf[65536];
    while (!stop_) {
      const std::size_t head = in.find("\r\n\r\n");
      if (head != std::string::npos) {
        std::size_t length = 0;
        const std::size_t at = in.find("Content-Length: ");
        if (at != std::string::npos && at < head)
          length = std::strtoul(in.c_str() + at + 16, nullptr, 10);
        if (in.size() >= head + 4 + length) {
          const bool connect = in.compare(0, 18, "POST /connect.cgi ") == 0;
          in.erase(0, head + 4 + length);
          const std::string body = connect ? "OK " + std::to_string(++handles_) : std::string();
          const std::size_t size = connect ? body.size() : flood_.size();
          const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                     std::to_string(size) + "\r\n\r\n";
          if (!sendAll(fd, header.data(), header.size()) ||
              !sendAll(fd, connect ? body.data() : flood_.data(), size))
            break;
          continue;
        }
      }
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) != 1)
        continue;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0)
        break;
      in.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
  }

  int port_ = 0;
  int listen_;
  const std::string flood_;
  std::atomic<bool> stop_{false};
  std::atomic<unsigned> handles_{0};
  std::thread acceptor_;
  std::vector<std::thread> sessions_;
};

// A port of 127.0.0.1 that was free a moment ago.
int freePort()
{
  int port = 0;
  ::close(listenLoopback(&port));
  return port;
}

// The tunnel client in a child process; the pipe tells when it listens.
struct TunnelChild {
  explicit TunnelChild(int gatewayPort) : port(freePort())
  {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
      throw std::runtime_error("pipe");
    pid = ::fork();
    if (pid == 0) {
      ::close(pipeFds[0]);
      tx::TunnelClientApp app;
      app.initConfiguration(std::vector<std::string>{
          "--listen", "127.0.0.1:" + std::to_string(port), "--dest", "127.0.0.1:9", "--backend", "NrvPost", "--gateway",
          "http://127.0.0.1:" + std::to_string(gatewayPort), "--logLevel", "5"});
      app.run([fd = pipeFds[1]]() {
        const char ready = 1;
        (void)::write(fd, &ready, 1);
        ::close(fd);
      });
      ::_exit(0);
    }
    ::close(pipeFds[1]);
    char ready = 0;
    if (::read(pipeFds[0], &ready, 1) != 1)
      port = 0;
    ::close(pipeFds[0]);
  }
  ~TunnelChild()
  {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  // VmHWM in KiB.
  long peakKiB() const
  {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmHWM:", 0) == 0)
        return std::stol(line.substr(6));
    }
    return 0;
  }

  pid_t pid = -1;
  int port = 0;
};

// Runs 20 local clients through a fresh tunnel child for cRunTime; the
// clients read what comes or leave it unread. The child's peak in MiB.
double peakMiB(bool clientsRead)
{
  FloodingGateway gateway;
  TunnelChild tunnel(gateway.port());
  gateway.start();
  if (tunnel.port == 0)
    throw std::runtime_error("the tunnel client did not listen");
  std::vector<int> clients;
  for (int i = 0; i < cTunnels; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback(tunnel.port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("cannot reach the tunnel client");
    clients.push_back(fd);
  }
  const auto end = std::chrono::steady_clock::now() + cRunTime;
  std::vector<char> sink(1 << 20);
  while (std::chrono::steady_clock::now() < end) {
    if (!clientsRead) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    std::vector<pollfd> fds;
    for (int fd : clients)
      fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 50) <= 0)
      continue;
    for (const pollfd& p : fds) {
      if (p.revents & POLLIN)
        (void)::recv(p.fd, sink.data(), sink.size(), MSG_DONTWAIT);
    }
  }
  const long peak = tunnel.peakKiB();
  for (int fd : clients)
    ::close(fd);
  return static_cast<double>(peak) / 1024.0;
}

void BM_FloodedTunnelsPeakMemory(benchmark::State& state)
{
  double paused = 0;
  double reading = 0;
  for (auto _ : state) {
    paused = peakMiB(false);
    reading = peakMiB(true);
  }
  state.counters["peak_paused_MiB"] = paused;
  state.counters["peak_reading_MiB"] = reading;
  state.counters["ratio"] = reading > 0 ? paused / reading : 0;
}
BENCHMARK(BM_FloodedTunnelsPeakMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
