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
#include "support/LoopbackRelaySockets.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace service::testing {

class HeldTcpRelay {
public:
  // Listens at once; connects to `targetPort` when its client comes.
  explicit HeldTcpRelay(unsigned targetPort) : mTargetPort(targetPort)
  {
    mListener = relay::listenOnLoopback(1, mPort);
    if (mListener >= 0) mThread = std::thread([this] { run(); });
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

  void run()
  {
    while (!mStop && mClient < 0) {
      pollfd waiting{mListener, POLLIN, 0};
      if (::poll(&waiting, 1, cPollMs) > 0) mClient = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (mStop) return;
    mTarget = relay::connectToLoopback(mTargetPort);
    if (mTarget < 0) return;
    for (int fd : {mClient, mTarget}) relay::limitSendTime(fd);
    while (!mStop) {
      if (mHeld) {
        ::poll(nullptr, 0, cPollMs);
        continue;
      }
      pollfd ends[2] = {{mClient, POLLIN, 0}, {mTarget, POLLIN, 0}};
      if (::poll(ends, 2, cPollMs) <= 0) continue;
      constexpr short cReadable = POLLIN | POLLHUP | POLLERR;
      if ((ends[0].revents & cReadable) != 0 && !relay::passOnce(mClient, mTarget, &mTowardsTarget)) return;
      if ((ends[1].revents & cReadable) != 0 && !relay::passOnce(mTarget, mClient, &mTowardsClient)) return;
    }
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
