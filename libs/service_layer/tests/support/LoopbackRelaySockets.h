#pragma once
// The socket steps the tests' TCP relays share: a listener on 127.0.0.1 at a
// port chosen at run time, a connection to a loopback port, and the passing
// on of what one side sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace service::testing::relay {

inline sockaddr_in loopback(unsigned port)
{
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A listening socket on 127.0.0.1 with its port in `port`; -1 (and port 0)
// when it cannot listen.
inline int listenOnLoopback(int backlog, unsigned& port)
{
  port = 0;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, backlog) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener >= 0) ::close(listener);
    return -1;
  }
  port = ntohs(address.sin_port);
  return listener;
}

// A connection to 127.0.0.1:`port`, -1 when refused.
inline int connectToLoopback(unsigned port)
{
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(port);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// A side that stops reading for good cannot keep a relay from going on:
// its writes give up after five seconds.
inline void limitSendTime(int fd)
{
  const timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Writes all `size` bytes; false once `to` ends.
inline bool sendAll(int to, const char* bytes, std::size_t size)
{
  for (std::size_t done = 0; done < size;) {
    const ssize_t put = ::send(to, bytes + done, size - done, MSG_NOSIGNAL);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// One read from `from`, written whole to `to` (and added to `count` when
// given); false once either side ends.
inline bool passOnce(int from, int to, std::atomic<unsigned long long>* count = nullptr)
{
  char buffer[16384];
  const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
  if (got <= 0) return got < 0 && (errno == EINTR || errno == EAGAIN);
  if (!sendAll(to, buffer, static_cast<std::size_t>(got))) return false;
  if (count) *count += static_cast<unsigned long long>(got);
  return true;
}

}  // namespace service::testing::relay
