#pragma once
// A local port forwarder of the tests, as the server connection's is: each
// forwarding listens on 127.0.0.1 at the first free port from 15000 (or on
// another loopback address at a port the system picks) and relays every
// accepted connection to its target, both ways, until either side closes;
// a target forwarded before keeps its port. Through a SOCKS5 proxy on
// 127.0.0.1 (no login), every accepted connection asks the proxy for the
// target instead of connecting to it. Everything ends with the object.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace service::testing {

class LoopbackForwarder {
public:
  static constexpr int cFirstPort = 15000;

  LoopbackForwarder() = default;
  // Listening on `address` (an IPv4 loopback address) at system-picked ports.
  explicit LoopbackForwarder(const std::string& address) : mAddress(address), mFirstPort(0) {}
  ~LoopbackForwarder();
  LoopbackForwarder(const LoopbackForwarder&) = delete;
  LoopbackForwarder& operator=(const LoopbackForwarder&) = delete;

  // The connections accepted from now on go through the SOCKS5 proxy at
  // 127.0.0.1:`proxyPort`.
  void viaSocks5(int proxyPort) { mSocks5Port = proxyPort; }
  // The local port forwarded to host:port, or 0 when no port is free.
  int forward(const std::string& host, int port);
  // The relayed connections that neither side has closed yet.
  int openRelays() const { return mOpenRelays; }
  // Closes every listening port and relayed connection.
  void closeAll();
  // Ends every relayed connection; the ports go on listening.
  void cutConnections();
  // Everything the connecting sides have sent so far.
  std::string clientBytes() const;

private:
  struct Forwarding {
    int listenFd = -1;
    std::string host;
    int port = 0;
    int localPort = 0;
    std::thread acceptor;
  };
  void acceptLoop(Forwarding* forwarding);
  void relay(int a, int b);
  int connectToTarget(const std::string& host, int port) const;

  std::string mAddress = "127.0.0.1";
  int mFirstPort = cFirstPort;
  std::atomic<int> mSocks5Port{0};
  std::atomic<int> mOpenRelays{0};
  std::atomic<bool> mStopping{false};
  mutable std::mutex mLock;
  std::string mClientBytes;
  std::vector<std::unique_ptr<Forwarding>> mForwardings;
  std::vector<std::thread> mRelays;
  std::vector<int> mRelayFds;
};

}  // namespace service::testing
