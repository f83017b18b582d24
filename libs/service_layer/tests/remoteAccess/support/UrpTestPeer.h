#pragma once
// The peer of the URP connection tests: an RPC server on a work thread of its
// own that serves every accepted binary channel through its URP hub. It
// listens on 127.0.0.1 with the plain stack (the local route) and on
// 127.0.0.2 with the compressed stack behind an accepting session-token
// check (the route through the SOCKS5 port). With `join` false it accepts
// channels but never joins them, so their route is never granted.
// Also raw silent listeners on any loopback address, which accept and never
// answer, recording the bytes they get. Everything ends with the object.
#include "support/RpcServerTesting.h"
#include "support/TransportTesting.h"

#include "delegate/FunctorBox.h"
#include "threading/Post.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"
#include "transport/SourceSinkChannelFactory.h"
#include "transport/UrpHub.h"
#include "transport/Url.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace service::testing {

class UrpTestPeer {
public:
  using Channel = SmartPtr<sl::SourceSink2TransportLayerAdapter>;

  explicit UrpTestPeer(const std::string& token, bool join = true) : mToken(token), mJoin(join)
  {
    owner.run([&] {
      hub = std::make_unique<sl::UrpHub>(*server.get());
      // One factory per listening port: a factory keeps one listener.
      plain = new sl::SourceSinkChannelFactory;
      checking = new sl::SourceSinkChannelFactory;
      listen(*plain, "127.0.0.1", &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression, localPort);
      const std::string accepted = mToken;
      listen(
          *checking, "127.0.0.2",
          [accepted](Channel* adapter, sl::TcpSocket* socket) {
            sl::SourceSinkChannelFactory::createTcpIpStackWithSessionToken(adapter, socket, accepted);
          },
          tokenPort);
    });
    sl::testing::eventually([&] { return localPort.load() != 0 && tokenPort.load() != 0; });
  }
  ~UrpTestPeer()
  {
    // Closing channels may wait for their queues longer than one run of the
    // owner thread is waited for; the end is awaited on its own.
    std::atomic<bool> closed{false};
    owner.run([&] {
      if (hub) hub->exit();
      hub.reset();
      {
        std::lock_guard<std::mutex> hold(mLock);
        for (const Channel& c : mAccepted) c->close(hx::sl_DisconnectByUser);
        mAccepted.clear();
      }
      closed = true;
    });
    sl::testing::eventually([&] { return closed.load(); }, 60000);
    // The server's channel commands still queued hold their stacks; those
    // sockets must go before the factories' network contexts do.
    server.destroy();
    std::atomic<bool> ended{false};
    owner.run([&] {
      plain.reset();
      checking.reset();
      ended = true;
    });
    sl::testing::eventually([&] { return ended.load(); }, 60000);
  }
  UrpTestPeer(const UrpTestPeer&) = delete;
  UrpTestPeer& operator=(const UrpTestPeer&) = delete;

  bool ready() const { return localPort.load() != 0 && tokenPort.load() != 0; }
  std::size_t accepted() const
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mAccepted.size();
  }

  sl::testing::ServerOnThread server{"peer", true};
  sl::testing::QueueThread owner{"peer owner"};
  std::atomic<int> localPort{0};
  std::atomic<int> tokenPort{0};

private:
  void listen(sl::SourceSinkChannelFactory& factory, const std::string& address,
              const sl::SourceSinkChannelFactory::StackBuilder& builder, std::atomic<int>& port)
  {
    const SmartPtr<hx::threading::ThreadInfo> home = owner.thread().getHandle();
    factory.listen(
        sl::Url(address, 0u), builder,
        [this, home](const Channel& channel) {
          hx::threading::post2thread(home, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap([this, channel] {
                                       std::lock_guard<std::mutex> hold(mLock);
                                       mAccepted.push_back(channel);
                                       if (mJoin && hub) hub->add(SmartPtr<sl::SourceSinkConnector>(channel.get()));
                                     })));
        },
        [&port](const sl::Url& bound) { port = bound.getPortAsInt(); }, [](hx::ErrorID) {});
  }

  const std::string mToken;
  const bool mJoin;
  std::unique_ptr<sl::UrpHub> hub;
  SmartPtr<sl::SourceSinkChannelFactory> plain;
  SmartPtr<sl::SourceSinkChannelFactory> checking;
  mutable std::mutex mLock;
  std::vector<Channel> mAccepted;
};

// Listens on `address`, accepts one connection after another and never
// answers; keeps what each sent and whether it was closed by the other side.
class SilentListener {
public:
  explicit SilentListener(const std::string& address)
  {
    mFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
    socklen_t length = sizeof where;
    if (::bind(mFd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(mFd, 8) != 0 ||
        ::getsockname(mFd, reinterpret_cast<sockaddr*>(&where), &length) != 0)
      return;
    mPort = ntohs(where.sin_port);
    mThread = std::thread([this] { serve(); });
  }
  ~SilentListener()
  {
    mStop = true;
    if (mThread.joinable()) mThread.join();
    if (mFd >= 0) ::close(mFd);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  int port() const { return mPort; }
  std::string received() const
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mReceived;
  }
  bool closedByPeer() const { return mClosedByPeer.load(); }

private:
  void serve()
  {
    std::vector<int> clients;
    while (!mStop) {
      std::vector<pollfd> watched{{mFd, POLLIN, 0}};
      for (int c : clients) watched.push_back({c, POLLIN, 0});
      if (::poll(watched.data(), watched.size(), 10) <= 0) continue;
      if ((watched[0].revents & POLLIN) != 0) clients.push_back(::accept(mFd, nullptr, nullptr));
      for (std::size_t i = 1; i < watched.size(); ++i) {
        if ((watched[i].revents & (POLLIN | POLLHUP)) == 0) continue;
        char bytes[512];
        const ssize_t n = ::read(watched[i].fd, bytes, sizeof bytes);
        if (n > 0) {
          std::lock_guard<std::mutex> hold(mLock);
          mReceived.append(bytes, static_cast<std::size_t>(n));
        } else {
          mClosedByPeer = true;
          ::close(watched[i].fd);
          clients.erase(std::find(clients.begin(), clients.end(), watched[i].fd));
        }
      }
    }
    for (int c : clients) ::close(c);
  }

  int mFd = -1;
  int mPort = 0;
  std::atomic<bool> mStop{false};
  std::atomic<bool> mClosedByPeer{false};
  mutable std::mutex mLock;
  std::string mReceived;
  std::thread mThread;
};

}  // namespace service::testing
