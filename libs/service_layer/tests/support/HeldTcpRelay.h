#pragma once
// A TCP relay on 127.0.0.1 between one client and a listener, which a test
// can hold: while held it reads nothing from either side, so that what one
// side writes waits in the sockets and in the writer's own records (a
// binary channel's receiver then acknowledges nothing); released, it passes
// on what waited and goes on. Its port is chosen at run time; it accepts one
// connection and ends with the object, closing both sockets.
//
// Threads: hold() and release() from any thread; the relay runs on a
// thread of its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <thread>

namespace service::testing {

class HeldTcpRelay {
public:
  // Listens at once; connects to `targetPort` when its client comes.
  explicit HeldTcpRelay(unsigned targetPort) : mTargetPort(targetPort)
  {
    mListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    if (mListener < 0 || ::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(mListener, 1) != 0)
      return;
    socklen_t length = sizeof address;
    if (::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    mPort = ntohs(address.sin_port);
    mThread = std::thread([this] { run(); });
  }
  ~HeldTcpRelay()
  {
    mStop = true;
    if (mThread.joinable()) mThread.join();
    for (int fd : {mListener, mClient, mTarget})
      if (fd >= 0) ::close(fd);
  }
  HeldTcpRelay(const HeldTcpRelay&) = delete;
  HeldTcpRelay& operator=(const HeldTcpRelay&) = delete;

  // 0 when the relay could not listen.
  unsigned port() const { return mPort; }
  void hold() { mHeld = true; }
  void release() { mHeld = false; }
  // Bytes passed on so far, in each direction.
  unsigned long long towardsTarget() const { return mTowardsTarget; }
  unsigned long long towardsClient() const { return mTowardsClient; }

private:
  static constexpr int cPollMs = 5;

  static sockaddr_in loopback(unsigned port)
  {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

  void run()
  {
    while (!mStop && mClient < 0) {
      pollfd waiting{mListener, POLLIN, 0};
      if (::poll(&waiting, 1, cPollMs) > 0) mClient = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (mStop) return;
    mTarget = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(mTargetPort);
    if (mTarget < 0 || ::connect(mTarget, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    // A side that stops reading for good cannot keep the relay from ending.
    const timeval limit{5, 0};
    for (int fd : {mClient, mTarget}) ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    while (!mStop) {
      if (mHeld) {
        ::poll(nullptr, 0, cPollMs);
        continue;
      }
      pollfd ends[2] = {{mClient, POLLIN, 0}, {mTarget, POLLIN, 0}};
      if (::poll(ends, 2, cPollMs) <= 0) continue;
      if ((ends[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !pass(mClient, mTarget, mTowardsTarget)) return;
      if ((ends[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !pass(mTarget, mClient, mTowardsClient)) return;
    }
  }

  // One read from `from`, written whole to `to`; false once either ends.
  static bool pass(int from, int to, std::atomic<unsigned long long>& count)
  {
    char buffer[16384];
    const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
    if (got <= 0) return got < 0 && (errno == EINTR || errno == EAGAIN);
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::send(to, buffer + done, static_cast<std::size_t>(got - done), MSG_NOSIGNAL);
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += put;
    }
    count += static_cast<unsigned long long>(got);
    return true;
  }

  unsigned mTargetPort;
  unsigned mPort = 0;
  int mListener = -1;
  int mClient = -1;
  int mTarget = -1;
  std::atomic<bool> mStop{false};
  std::atomic<bool> mHeld{false};
  std::atomic<unsigned long long> mTowardsTarget{0};
  std::atomic<unsigned long long> mTowardsClient{0};
  std::thread mThread;
};

}  // namespace service::testing
