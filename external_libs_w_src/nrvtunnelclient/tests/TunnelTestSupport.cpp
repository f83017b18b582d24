#include "TunnelTestSupport.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace tunneltest {

namespace {

constexpr int cIoTimeoutSeconds = 5;

void setTimeouts(int fd)
{
  timeval tv{};
  tv.tv_sec = cIoTimeoutSeconds;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

sockaddr_in loopback(int port)
{
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

}  // namespace

LogCapture::LogCapture(int minLevel) : path_(norvale::testing::testFolder() + "/tunnel-test.log")
{
  tx::setMinLogLevel(minLevel);
  EXPECT_TRUE(tx::setLogfile(path_));
}

LogCapture::~LogCapture()
{
  tx::setLogfile("");
  tx::setMinLogLevel(0);
}

std::vector<std::string> LogCapture::lines() const
{
  std::vector<std::string> result;
  std::ifstream in(path_);
  std::string line;
  while (std::getline(in, line))
    result.push_back(line);
  return result;
}

std::vector<std::string> LogCapture::matching(const std::string& part) const
{
  std::vector<std::string> result;
  for (const std::string& line : lines()) {
    if (line.find(part) != std::string::npos)
      result.push_back(line);
  }
  return result;
}

void Fd::reset(int fd)
{
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = fd;
}

Fd listenLoopback(int* port, int backlog)
{
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr = loopback(0);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.get(), backlog) != 0)
    return Fd();
  socklen_t len = sizeof addr;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return fd;
}

Fd connectLoopback(int port)
{
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  setTimeouts(fd.get());
  sockaddr_in addr = loopback(port);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return Fd();
  return fd;
}

Fd acceptWithin(int listenFd, int timeoutMs)
{
  pollfd p{listenFd, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) != 1)
    return Fd();
  Fd fd(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
  if (fd.get() >= 0)
    setTimeouts(fd.get());
  return fd;
}

int closedLoopbackPort()
{
  int port = 0;
  Fd fd = listenLoopback(&port);
  return port;
}

bool sendAll(int fd, const std::string& bytes)
{
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string recvExactly(int fd, std::size_t n)
{
  std::string out;
  char buf[16384];
  while (out.size() < n) {
    const std::size_t want = std::min(sizeof buf, n - out.size());
    const ssize_t got = ::recv(fd, buf, want, 0);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    out.append(buf, static_cast<std::size_t>(got));
  }
  return out;
}

std::string recvUntilEof(int fd)
{
  return recvExactly(fd, std::string::npos);
}

void shutdownWrite(int fd)
{
  ::shutdown(fd, SHUT_WR);
}

ThreadedServer::ThreadedServer(Session session) : session_(std::move(session))
{
  listen_ = listenLoopback(&port_);
  thread_ = std::thread([this]() {
    while (!stop_) {
      Fd client = acceptWithin(listen_.get(), 50);
      if (client.get() >= 0)
        session_(client.get());
    }
  });
}

ThreadedServer::~ThreadedServer()
{
  stop_ = true;
  thread_.join();
}

ThreadedServer::Session echoSession(std::string trailer)
{
  return [trailer](int fd) {
    char buf[16384];
    for (;;) {
      const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        break;
      if (!sendAll(fd, std::string(buf, static_cast<std::size_t>(got))))
        return;
    }
    sendAll(fd, trailer);
  };
}

void LoopThread::start()
{
  // Keeps the loop from running out of work before stop().
  keepAlive_ = context_.postTimed([]() {}, 600000);
  thread_ = std::thread([this]() { context_.run(); });
}

void LoopThread::stop()
{
  if (!thread_.joinable())
    return;
  tx::Context* context = &context_;
  context_.post([context]() { context->stop(); });
  thread_.join();
  keepAlive_->cancel();
}

bool runUntil(tx::Context& context, const std::function<bool()>& done)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    context.run(5);
  }
  return true;
}

}  // namespace tunneltest
