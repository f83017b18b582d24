// Bytes per second through the direct forwarder (local server, forwarder and
// direct TCP backend on one event loop) against a direct TCP connection to the
// same echo server, both on 127.0.0.1 in the same run. Each iteration sends
// one chunk and reads its echo back.
#include "AsioTcpSocketWrapper.h"
#include "ConnectionForwarder.h"
#include "Context.h"
#include "Log.h"
#include "TcpBackend.h"
#include "TcpServer.h"

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t cChunk = 64 * 1024;

sockaddr_in loopback(int port)
{
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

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
  while (n > 0) {
    const ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR)
      continue;
    if (sent <= 0)
      throw std::runtime_error("send failed");
    data += sent;
    n -= static_cast<std::size_t>(sent);
  }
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
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback(0);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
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

// The local server, forwarder and direct backend on a loop of their own.
class DirectTunnel {
public:
  explicit DirectTunnel(int destPort)
      : server_(context_),
        forwarder_(context_),
        backend_(context_, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address_v4("127.0.0.1"),
                                                          static_cast<unsigned short>(destPort)))
  {
    forwarder_.setBackend(&backend_);
    server_.listen("127.0.0.1", 0, [this](const tx::ErrorMessage& e) {
      if (e.error == tx::error::NoError)
        forwarder_.add(boost::make_shared<tx::AsioTcpSocketWrapper>(server_.nextPendingConnection()));
    });
    port_ = server_.port();
    keepAlive_ = context_.postTimed([]() {}, 3600 * 1000);
    thread_ = std::thread([this]() { context_.run(); });
  }
  ~DirectTunnel()
  {
    tx::Context* context = &context_;
    context_.post([context]() { context->stop(); });
    thread_.join();
    keepAlive_->cancel();
  }
  int port() const { return port_; }

private:
  tx::Context context_;
  tx::TcpServer server_;
  tx::ConnectionForwarder forwarder_;
  tx::TcpBackend backend_;
  tx::TimerPtr keepAlive_;
  std::thread thread_;
  int port_ = 0;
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
  DirectTunnel tunnel(echo.port());
  echoLoop(state, tunnel.port());
}
BENCHMARK(BM_ForwardedEcho)->UseRealTime();

}  // namespace
