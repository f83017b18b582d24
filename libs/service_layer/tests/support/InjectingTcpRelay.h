#pragma once
// A TCP relay on 127.0.0.1 in front of a listener that turns it into a
// hostile server: it passes bytes both ways between its client and a
// connection of its own to the listener, and on the test's word writes
// bytes of its own to the client, between two reads from the listener, so
// that what the listener sends afterwards reaches the client behind them.
// It serves one client at a time: a client that comes while another is
// served replaces it. Its port is chosen at run time; both sockets of a
// client close when either side ends or the object goes.
//
// Threads: inject and connections from any thread; the relay runs on a
// thread of its own, which also writes what is injected.
#include "support/LoopbackRelaySockets.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace service::testing {

class InjectingTcpRelay {
public:
  // Listens at once; connects to `targetPort` for every client.
  explicit InjectingTcpRelay(unsigned targetPort) : mTargetPort(targetPort)
  {
    mListener = relay::listenOnLoopback(8, mPort);
    if (mListener >= 0) mThread = std::thread([this] { run(); });
  }
  ~InjectingTcpRelay()
  {
    mStop = true;
    if (mThread.joinable()) mThread.join();
    endClient();
    if (mListener >= 0) ::close(mListener);
  }
  InjectingTcpRelay(const InjectingTcpRelay&) = delete;
  InjectingTcpRelay& operator=(const InjectingTcpRelay&) = delete;

  // 0 when the relay could not listen.
  unsigned port() const { return mPort; }
  // Clients accepted so far.
  unsigned connections() const { return mConnections; }
  // Writes `bytes` `times` over to the present client and returns once
  // they are written (true) or the client has gone or none is served
  // (false).
  bool inject(const std::string& bytes, std::size_t times = 1)
  {
    std::unique_lock<std::mutex> hold(mLock);
    mRequest = Request{bytes, times};
    mDone.reset();
    mChanged.wait(hold, [this] { return mDone.has_value() || mStop; });
    return mDone.value_or(false);
  }

private:
  static constexpr int cPollMs = 5;
  struct Request {
    std::string bytes;
    std::size_t times;
  };

  void run()
  {
    while (!mStop) {
      serveRequest();
      pollfd ends[3] = {{mListener, POLLIN, 0}, {mClient, POLLIN, 0}, {mTarget, POLLIN, 0}};
      if (::poll(ends, mClient >= 0 ? 3 : 1, cPollMs) <= 0) continue;
      constexpr short cReadable = POLLIN | POLLHUP | POLLERR;
      if ((ends[0].revents & POLLIN) != 0) acceptClient();
      else if ((ends[1].revents & cReadable) != 0 && !relay::passOnce(mClient, mTarget)) endClient();
      else if ((ends[2].revents & cReadable) != 0 && !relay::passOnce(mTarget, mClient)) endClient();
    }
    std::lock_guard<std::mutex> hold(mLock);
    mChanged.notify_all();
  }

  void acceptClient()
  {
    const int client = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    endClient();
    mClient = client;
    ++mConnections;
    mTarget = relay::connectToLoopback(mTargetPort);
    if (mTarget < 0) return endClient();
    for (int fd : {mClient, mTarget}) relay::limitSendTime(fd);
  }

  void endClient()
  {
    for (int* fd : {&mClient, &mTarget}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

  void serveRequest()
  {
    std::optional<Request> request;
    {
      std::lock_guard<std::mutex> hold(mLock);
      request.swap(mRequest);
    }
    if (!request) return;
    bool written = mClient >= 0;
    for (std::size_t i = 0; written && i < request->times; ++i)
      written = relay::sendAll(mClient, request->bytes.data(), request->bytes.size());
    if (!written) endClient();
    std::lock_guard<std::mutex> hold(mLock);
    mDone = written;
    mChanged.notify_all();
  }

  unsigned mTargetPort;
  unsigned mPort = 0;
  int mListener = -1;
  int mClient = -1;
  int mTarget = -1;
  std::atomic<bool> mStop{false};
  std::atomic<unsigned> mConnections{0};
  std::mutex mLock;
  std::condition_variable mChanged;
  std::optional<Request> mRequest;
  std::optional<bool> mDone;
  std::thread mThread;
};

}  // namespace service::testing
