#include "remoteAccess/support/LoopbackForwarder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace service::testing {
namespace {

int connectTo(const std::string& host, int port)
{
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool sendAll(int fd, const unsigned char* bytes, std::size_t size)
{
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool readAll(int fd, unsigned char* bytes, std::size_t size)
{
  while (size > 0) {
    const ssize_t n = ::read(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A SOCKS5 CONNECT (no login) to an IPv4 host:port over `fd`: true once the
// proxy answered success.
bool socks5Connect(int fd, const std::string& host, int port)
{
  const unsigned char greeting[] = {0x05, 0x01, 0x00};
  unsigned char chosen[2];
  if (!sendAll(fd, greeting, sizeof greeting) || !readAll(fd, chosen, sizeof chosen) || chosen[1] != 0x00)
    return false;
  unsigned char request[10] = {0x05, 0x01, 0x00, 0x01};
  if (::inet_pton(AF_INET, host.c_str(), request + 4) != 1) return false;
  request[8] = static_cast<unsigned char>(port >> 8);
  request[9] = static_cast<unsigned char>(port & 0xFF);
  unsigned char reply[10];
  return sendAll(fd, request, sizeof request) && readAll(fd, reply, sizeof reply) && reply[1] == 0x00;
}

}  // namespace

int LoopbackForwarder::connectToTarget(const std::string& host, int port) const
{
  const int proxy = mSocks5Port;
  if (proxy == 0) return connectTo(host, port);
  const int fd = connectTo("127.0.0.1", proxy);
  if (fd < 0 || socks5Connect(fd, host, port)) return fd;
  ::close(fd);
  return -1;
}

LoopbackForwarder::~LoopbackForwarder() { closeAll(); }

int LoopbackForwarder::forward(const std::string& host, int port)
{
  {
    std::lock_guard<std::mutex> lock(mLock);
    for (const auto& f : mForwardings)
      if (f->host == host && f->port == port) return f->localPort;
  }
  const int last = mFirstPort == 0 ? 0 : mFirstPort + 1999;
  for (int local = mFirstPort; local <= last; ++local) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(local));
    ::inet_pton(AF_INET, mAddress.c_str(), &addr.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
      ::close(fd);
      continue;
    }
    socklen_t length = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    local = ntohs(addr.sin_port);
    auto forwarding = std::make_unique<Forwarding>();
    forwarding->listenFd = fd;
    forwarding->host = host;
    forwarding->port = port;
    forwarding->localPort = local;
    Forwarding* raw = forwarding.get();
    std::lock_guard<std::mutex> lock(mLock);
    mForwardings.push_back(std::move(forwarding));
    raw->acceptor = std::thread([this, raw] { acceptLoop(raw); });
    return local;
  }
  return 0;
}

void LoopbackForwarder::acceptLoop(Forwarding* forwarding)
{
  while (!mStopping) {
    pollfd p{forwarding->listenFd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const int in = ::accept4(forwarding->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (in < 0) continue;
    const int out = connectToTarget(forwarding->host, forwarding->port);
    if (out < 0) {
      ::close(in);
      continue;
    }
    std::lock_guard<std::mutex> lock(mLock);
    mRelayFds.push_back(in);
    mRelayFds.push_back(out);
    ++mOpenRelays;
    mRelays.emplace_back([this, in, out] { relay(in, out); });
  }
}

void LoopbackForwarder::relay(int a, int b)
{
  char buffer[65536];
  pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  while (!mStopping) {
    if (::poll(p, 2, 20) <= 0) continue;
    bool closed = false;
    for (int i = 0; i < 2 && !closed; ++i) {
      if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        closed = true;
        break;
      }
      if (i == 0) {
        std::lock_guard<std::mutex> lock(mLock);
        mClientBytes.append(buffer, static_cast<std::size_t>(n));
      }
      ssize_t done = 0;
      while (done < n) {
        const ssize_t w = ::write(p[1 - i].fd, buffer + done, static_cast<std::size_t>(n - done));
        if (w <= 0) {
          closed = true;
          break;
        }
        done += w;
      }
    }
    if (closed) break;
  }
  // Both sides learn of the end; the descriptors close with the forwarder.
  ::shutdown(a, SHUT_RDWR);
  ::shutdown(b, SHUT_RDWR);
  --mOpenRelays;
}

void LoopbackForwarder::cutConnections()
{
  std::lock_guard<std::mutex> lock(mLock);
  for (int fd : mRelayFds) ::shutdown(fd, SHUT_RDWR);
}

std::string LoopbackForwarder::clientBytes() const
{
  std::lock_guard<std::mutex> lock(mLock);
  return mClientBytes;
}

void LoopbackForwarder::closeAll()
{
  mStopping = true;
  std::vector<std::unique_ptr<Forwarding>> forwardings;
  std::vector<std::thread> relays;
  std::vector<int> fds;
  {
    std::lock_guard<std::mutex> lock(mLock);
    forwardings.swap(mForwardings);
  }
  for (auto& f : forwardings) f->acceptor.join();
  {
    std::lock_guard<std::mutex> lock(mLock);
    relays.swap(mRelays);
    fds.swap(mRelayFds);
  }
  for (auto& t : relays) t.join();
  for (auto& f : forwardings) ::close(f->listenFd);
  for (int fd : fds) ::close(fd);
  mStopping = false;
}

}  // namespace service::testing
