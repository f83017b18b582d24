// Bytes per second through the tunnel client (local server, forwarder and
// backend on one event loop), with the direct TCP backend and with the POST
// tunnel through the local service's gateway (norvale-service, started as a
// child process), once straight and once through Debian's tinyproxy, against
// a direct TCP connection to the same echo server, all on 127.0.0.1 in the
// same run. Each iteration sends one chunk and reads
// its echo back.
#include "AsioTcpSocketWrapper.h"
#include "ConnectionForwarder.h"
#include "Context.h"
#include "HttpContext.h"
#include "Log.h"
#include "LoopbackSockets.h"
#include "NrvTunnelPostBackend.h"
#include "TcpBackend.h"
#include "TcpServer.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t cChunk = 64 * 1024;

using benchloop::loopback;

// Both ends of the benchmark send without Nagle's delay, as interactive
// peers (ssh) do.
void noDelay(int fd)
{
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int connectTo(int port)
{
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  noDelay(fd);
  sockaddr_in addr = loopback(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("connect failed");
  return fd;
}

void sendAll(int fd, const char* data, std::size_t n)
{
  if (!benchloop::sendAll(fd, data, n))
    throw std::runtime_error("send failed");
}

void recvAll(int fd, char* data, std::size_t n)
{
  while (n > 0) {
    const ssize_t got = ::recv(fd, data, n, 0);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      throw std::runtime_error("recv failed");
    data += got;
    n -= static_cast<std::size_t>(got);
  }
}

// Echoes every connection in a thread of its own until the peer ends.
class EchoServer {
public:
  EchoServer()
  {
    listen_ = benchloop::listenLoopback(&port_, 8);
    acceptor_ = std::thread([this]() {
      for (;;) {
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
          return;
        noDelay(fd);
        sessions_.emplace_back([fd]() {
          std::vector<char> buf(cChunk);
          for (;;) {
            const ssize_t got = ::recv(fd, buf.data(), buf.size(), 0);
            if (got <= 0)
              break;
            try {
              sendAll(fd, buf.data(), static_cast<std::size_t>(got));
            } catch (const std::exception&) {
              break;
            }
          }
          ::close(fd);
        });
      }
    });
  }
  ~EchoServer()
  {
    ::shutdown(listen_, SHUT_RDWR);
    acceptor_.join();
    ::close(listen_);
    for (std::thread& t : sessions_)
      t.join();
  }
  int port() const { return port_; }

private:
  int listen_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> sessions_;
};

// The local server, forwarder and a backend on a loop of their own.
class Tunnel {
public:
  using MakeBackend = std::function<std::unique_ptr<tx::ConnectionBackend>(tx::Context&, tx::HttpContext&)>;

  explicit Tunnel(const MakeBackend& makeBackend)
      : http_(context_), backend_(makeBackend(context_, http_)), forwarder_(context_), server_(context_)
  {
    forwarder_.setBackend(backend_.get());
    server_.listen("127.0.0.1", 0, [this](const tx::ErrorMessage& e) {
      if (e.error == tx::error::NoError)
        forwarder_.add(boost::make_shared<tx::AsioTcpSocketWrapper>(server_.nextPendingConnection()));
    });
    port_ = server_.port();
    keepAlive_ = context_.postTimed([]() {}, 3600 * 1000);
    thread_ = std::thread([this]() { context_.run(); });
  }
  ~Tunnel()
  {
    tx::Context* context = &context_;
    context_.post([context]() { context->stop(); });
    thread_.join();
    keepAlive_->cancel();
  }
  int port() const { return port_; }

private:
  tx::Context context_;
  tx::HttpContext http_;
  std::unique_ptr<tx::ConnectionBackend> backend_;
  tx::ConnectionForwarder forwarder_;
  tx::TcpServer server_;
  tx::TimerPtr keepAlive_;
  std::thread thread_;
  int port_ = 0;
};

// A child process of the benchmark: forked by start, which runs `child` in
// it (that never returns); ended with SIGTERM and reaped by stop, at the
// latest when destroyed.
class ChildProcess {
public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { stop(); }
  void stop()
  {
    if (pid_ <= 0)
      return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  template <class Child>
  void start(const Child& child)
  {
    pid_ = ::fork();
    if (pid_ < 0)
      throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      child();
      ::_exit(127);
    }
  }

private:
  pid_t pid_ = -1;
};

// norvale-service serving plain HTTP on a free port, until destroyed.
class LocalGateway {
public:
  LocalGateway()
  {
    int out[2];
    if (::pipe(out) != 0)
      throw std::runtime_error("pipe failed");
    child_.start([&out]() {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execl(NORVALE_SERVICE_EXE, NORVALE_SERVICE_EXE, "--http-port", "0", static_cast<char*>(nullptr));
    });
    ::close(out[1]);
    // "http 127.0.0.1:<port>"
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
      line += c;
    ::close(out[0]);
    const auto colon = line.rfind(':');
    if (line.rfind("http 127.0.0.1:", 0) != 0 || colon == std::string::npos)
      throw std::runtime_error("norvale-service did not start");
    url_ = "http://127.0.0.1:" + line.substr(colon + 1);
  }
  const std::string& url() const { return url_; }

private:
  ChildProcess child_;
  std::string url_;
};

// Debian's tinyproxy on a free port of 127.0.0.1, without a login, until
// destroyed; its configuration and log live in a folder of its own.
class LocalProxy {
public:
  static constexpr const char* cProgram = "/usr/bin/tinyproxy";
  static bool available() { return ::access(cProgram, X_OK) == 0; }

  LocalProxy()
  {
    char folder[] = "/tmp/bench-tinyproxy-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    folder_ = folder;
    // A port the system has just handed out and taken back.
    const int probe = benchloop::listenLoopback(&port_, 1);
    ::close(probe);
    {
      std::ofstream config(folder_ + "/tinyproxy.conf");
      config << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
             << "LogFile \"" << folder_ << "/tinyproxy.log\"\nLogLevel Warning\n";
    }
    const std::string config = folder_ + "/tinyproxy.conf";
    child_.start([&config]() { ::execl(cProgram, cProgram, "-d", "-c", config.c_str(), static_cast<char*>(nullptr)); });
    for (int i = 0; i < 250; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr = loopback(port_);
      const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(fd);
      if (up)
        return;
      ::usleep(20000);
    }
    throw std::runtime_error("tinyproxy did not come up");
  }
  ~LocalProxy()
  {
    child_.stop();
    std::filesystem::remove_all(folder_);
  }
  int port() const { return port_; }

private:
  std::string folder_;
  int port_ = 0;
  ChildProcess child_;
};

void echoLoop(benchmark::State& state, int port)
{
  const int fd = connectTo(port);
  std::vector<char> out(cChunk), in(cChunk);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char>(i * 7);
  for (auto _ : state) {
    sendAll(fd, out.data(), out.size());
    recvAll(fd, in.data(), in.size());
    benchmark::DoNotOptimize(in.data());
  }
  ::close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(cChunk));
}

void BM_DirectTcpEcho(benchmark::State& state)
{
  EchoServer echo;
  echoLoop(state, echo.port());
}
BENCHMARK(BM_DirectTcpEcho)->UseRealTime();

void BM_ForwardedEcho(benchmark::State& state)
{
  // The log level the tunnel runs with by default: debug lines are built but
  // filtered.
  tx::setMinLogLevel(tx::Notice);
  EchoServer echo;
  const int destPort = echo.port();
  Tunnel tunnel([destPort](tx::Context& context, tx::HttpContext&) {
    return std::make_unique<tx::TcpBackend>(
        context, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"),
                                                static_cast<unsigned short>(destPort)));
  });
  echoLoop(state, tunnel.port());
}
BENCHMARK(BM_ForwardedEcho)->UseRealTime();

// The POST tunnel with the tunnel's defaults: polls between 10 and 500 ms,
// fast send 50 ms; through tinyproxy when `proxyPort` is not 0.
void postTunnelEcho(benchmark::State& state, int proxyPort)
{
  tx::setMinLogLevel(tx::Notice);
  EchoServer echo;
  LocalGateway gateway;
  const int destPort = echo.port();
  const std::string url = gateway.url();
  Tunnel tunnel([destPort, url, proxyPort](tx::Context& context, tx::HttpContext& http) {
    if (proxyPort != 0) {
      http.proxySettings.server = "127.0.0.1";
      http.proxySettings.port = proxyPort;
    }
    auto backend = std::make_unique<tx::NrvTunnelPostBackend>(context, http);
    backend->setDestination("127.0.0.1", destPort);
    backend->setTunnelServer(url);
    return backend;
  });
  echoLoop(state, tunnel.port());
}

void BM_PostTunnelEcho(benchmark::State& state)
{
  postTunnelEcho(state, 0);
}
BENCHMARK(BM_PostTunnelEcho)->UseRealTime()->MinTime(2.0);

void BM_PostTunnelEchoThroughTinyproxy(benchmark::State& state)
{
  if (!LocalProxy::available()) {
    state.SkipWithError("tinyproxy is not installed");
    return;
  }
  LocalProxy proxy;
  postTunnelEcho(state, proxy.port());
}
BENCHMARK(BM_PostTunnelEchoThroughTinyproxy)->UseRealTime()->MinTime(2.0);

}  // namespace
