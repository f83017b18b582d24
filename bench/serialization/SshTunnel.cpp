// The SSH tunnel against the same ssh command lines run by hand, in the same
// run, both towards Debian's sshd on loopback (the tests' fixture):
//  - the tunnel's connect until CONNECTED plus one local forwarding ready,
//    against spawning the master's argument list directly (no watchrun),
//    waiting for its control socket in a blocking loop, then spawning the
//    forwarding's argument list and blocking in waitpid until it has set the
//    forwarding up. Both argument lists come from SSHProcess itself, filled
//    as the tunnel fills them;
//  - bytes per second through the tunnel's local forwarding against direct
//    loopback TCP to the same echo server, with the same client loop.
#include "SshBenchSupport.h"

#include "time/LayerTimer.h"
#include "transport/ProxyProperty.h"
#include "transport/Url.h"
#include "transport/Url_w_SSH_Auth.h"
#include "transport/private/unix/SSH_Tunnel.h"
#include "unix/SSHProcess.h"

#include "delegate/FunctorBox.h"
#include "threading/CommandLineConstructor.h"
#include "threading/ManagedProcessBase.h"
#include "threading/ThreadObj.h"
#include "threading/ThreadPool.h"
#include "threading/UnixTools.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sshbench;

// The bytes echoed per iteration of the throughput benchmarks.
constexpr size_t cBurstBytes = 1 << 20;

// A blocking echo server on 127.0.0.1: one thread per connection.
class EchoServer {
public:
  EchoServer()
  {
    mListener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (mListener < 0 || bind(mListener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(mListener, 8) != 0 || getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("echo server cannot listen");
    mPort = ntohs(address.sin_port);
    mAcceptor = std::thread([this] { acceptLoop(); });
  }
  ~EchoServer()
  {
    shutdown(mListener, SHUT_RDWR);
    close(mListener);
    mAcceptor.join();
    for (std::thread& t : mSessions) t.join();
  }
  int port() const { return mPort; }

  static sockaddr_in loopback(int port)
  {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

private:
  void acceptLoop()
  {
    for (;;) {
      const int session = accept(mListener, nullptr, nullptr);
      if (session < 0) return;
      mSessions.emplace_back([session] {
        std::vector<char> buffer(64 * 1024);
        for (;;) {
          const ssize_t got = read(session, buffer.data(), buffer.size());
          if (got <= 0) break;
          ssize_t sent = 0;
          while (sent < got) {
            const ssize_t n = write(session, buffer.data() + sent, static_cast<size_t>(got - sent));
            if (n <= 0) break;
            sent += n;
          }
          if (sent < got) break;
        }
        close(session);
      });
    }
  }

  int mListener = -1;
  int mPort = 0;
  std::thread mAcceptor;
  std::vector<std::thread> mSessions;
};

// The client of both throughput benchmarks: writes a burst and reads it back
// on one non-blocking socket, both at once, so that neither side stalls.
class EchoClient {
public:
  explicit EchoClient(int port) : mOut(cBurstBytes), mIn(cBurstBytes)
  {
    for (size_t i = 0; i < mOut.size(); ++i) mOut[i] = static_cast<char>(i * 131 + 7);
    mSocket = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = EchoServer::loopback(port);
    if (mSocket < 0 || connect(mSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot connect to the echo port");
    const int one = 1;
    setsockopt(mSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fcntl(mSocket, F_SETFL, fcntl(mSocket, F_GETFL) | O_NONBLOCK);
  }
  ~EchoClient() { close(mSocket); }

  // False when the connection broke or the bytes came back altered.
  bool burst()
  {
    size_t sent = 0;
    size_t got = 0;
    while (got < mIn.size()) {
      pollfd p{mSocket, static_cast<short>(POLLIN | (sent < mOut.size() ? POLLOUT : 0)), 0};
      if (poll(&p, 1, 10000) <= 0) return false;
      if ((p.revents & POLLOUT) && sent < mOut.size()) {
        const ssize_t n = write(mSocket, mOut.data() + sent, mOut.size() - sent);
        if (n < 0 && errno != EAGAIN) return false;
        if (n > 0) sent += static_cast<size_t>(n);
      }
      if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = read(mSocket, mIn.data() + got, mIn.size() - got);
        if (n == 0 || (n < 0 && errno != EAGAIN)) return false;
        if (n > 0) got += static_cast<size_t>(n);
      }
    }
    return mIn == mOut;
  }

private:
  int mSocket = -1;
  std::vector<char> mOut;
  std::vector<char> mIn;
};

// A tunnel on a thread of its own with the layer timer running.
class TunnelOnThread {
public:
  TunnelOnThread()
  {
    run([this] { mTunnel = std::make_unique<sl::SSH_Tunnel>(); });
  }
  ~TunnelOnThread()
  {
    run([this] { mTunnel.reset(); });
    mOwner.finish();
  }

  // Connects and adds a local forwarding to `target`; the forwarded port, or
  // 0 with the reason in `why`.
  int connectAndForward(const norvale::testing::Sshd& server, const sl::Url& target, std::string* why)
  {
    sl::Url url(std::string("127.0.0.1"), static_cast<unsigned>(server.port()));
    url.setLogin(server.user());
    const sl::Url_w_SSH_Auth auth(url, "", server.knownHosts(), "");
    const std::string key = server.clientPrivateKey();
    using Outcome = std::pair<int, std::string>;
    auto outcome = std::make_shared<std::promise<Outcome>>();
    auto once = std::make_shared<std::once_flag>();
    auto finish = [outcome, once](int port, const std::string& reason) {
      std::call_once(*once, [&] { outcome->set_value({port, reason}); });
    };
    std::future<Outcome> result = outcome->get_future();
    post([this, auth, key, target, finish] {
      mTunnel->setPrivateKey(key);
      mTunnel->connect(
          auth, sl::ProxyProperty(),
          [this, target, finish] {
            mTunnel->addLocalPortForwarding(
                target, [finish](const sl::Url& local) { finish(local.getPortAsInt(), ""); },
                [finish](hx::ErrorID e) { finish(0, "forwarding failed: " + std::to_string(e)); });
          },
          [this, finish](hx::ErrorID e) {
            finish(0, "connection ended: " + std::to_string(e));
            ++mEnds;
          },
          cConnectLimitMs);
    });
    if (result.wait_for(cWaitLimit) != std::future_status::ready) {
      *why = "no outcome in time";
      return 0;
    }
    const Outcome got = result.get();
    *why = got.second;
    return got.first;
  }

  // Ends the connection and waits for its end callback.
  bool disconnect()
  {
    const int before = mEnds;
    run([this] { mTunnel->disconnect(); });
    const auto end = Clock::now() + cWaitLimit;
    while (mEnds == before && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return mEnds > before;
  }

private:
  void post(const std::function<void()>& fn) { mOwner.post(fn); }
  void run(const std::function<void()>& fn) { mOwner.run(fn); }

  OwnerThread mOwner{"bench tunnel owner"};
  std::unique_ptr<sl::SSH_Tunnel> mTunnel;
  std::atomic<int> mEnds{0};
};

// The reference: the master's and the forwarding's command lines, each
// waited for by blocking. Its port, or 0 with the reason in `why`.
struct DirectSsh {
  DirectMaster direct;

  int connectAndForward(const norvale::testing::Sshd& server, const sl::Url& target, std::string* why)
  {
    if (!direct.connect(server, why)) return 0;
    // The fields the tunnel's forwarding sets.
    sl::SSHProcess slave;
    slave.mControlSocketPath = direct.master->mControlSocketPath;
    slave.mHost = direct.master->mHost;
    slave.mBackground = true;
    const int port = hx::threading::unix_tools::findNextIpv4ListeningPort(sl::SSH_Tunnel::cDefaultLocalListenPort, 65535);
    slave.mLocalForwarding = {{sl::SSH_Tunnel::cLoopback, port}, target.getServer(), target.getPortAsInt()};
    const pid_t slavePid = spawnSsh(slave);
    int status = 0;
    if (slavePid < 0 || waitpid(slavePid, &status, 0) != slavePid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      *why = "forwarding failed";
      return 0;
    }
    return port;
  }

  void end() { direct.end(); }
};

void SshTunnelConnectAndForward(benchmark::State& state)
{
  norvale::testing::Sshd* server = serverOrSkip(state);
  if (!server) return;
  EchoServer echo;
  const sl::Url target(std::string("127.0.0.1"), static_cast<unsigned>(echo.port()));
  {
    TunnelOnThread tunnel;
    for (auto _ : state) {
      std::string why;
      const auto start = Clock::now();
      const int port = tunnel.connectAndForward(*server, target, &why);
      state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
      if (port == 0) {
        state.SkipWithError(why.c_str());
        break;
      }
      if (!tunnel.disconnect() || !Environment::get().noneLeft()) {
        state.SkipWithError("the connection did not end");
        break;
      }
    }
  }
  hx::threading::ThreadPool::ReleaseSingleton();
}

void DirectSshConnectAndForward(benchmark::State& state)
{
  norvale::testing::Sshd* server = serverOrSkip(state);
  if (!server) return;
  EchoServer echo;
  const sl::Url target(std::string("127.0.0.1"), static_cast<unsigned>(echo.port()));
  for (auto _ : state) {
    DirectSsh ssh;
    std::string why;
    const auto start = Clock::now();
    const int port = ssh.connectAndForward(*server, target, &why);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    ssh.end();
    if (port == 0) {
      state.SkipWithError(why.c_str());
      break;
    }
    if (!Environment::get().noneLeft()) {
      state.SkipWithError("the connection did not end");
      break;
    }
  }
}

void SshTunnelForwardingThroughput(benchmark::State& state)
{
  norvale::testing::Sshd* server = serverOrSkip(state);
  if (!server) return;
  EchoServer echo;
  const sl::Url target(std::string("127.0.0.1"), static_cast<unsigned>(echo.port()));
  {
    TunnelOnThread tunnel;
    std::string why;
    const int port = tunnel.connectAndForward(*server, target, &why);
    if (port == 0) {
      state.SkipWithError(why.c_str());
    } else {
      EchoClient client(port);
      for (auto _ : state) {
        if (!client.burst()) {
          state.SkipWithError("the echo broke or came back altered");
          break;
        }
      }
      state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cBurstBytes));
    }
    tunnel.disconnect();
  }
  if (!Environment::get().noneLeft()) state.SkipWithError("the connection did not end");
  hx::threading::ThreadPool::ReleaseSingleton();
}

void DirectTcpThroughput(benchmark::State& state)
{
  EchoServer echo;
  EchoClient client(echo.port());
  for (auto _ : state) {
    if (!client.burst()) {
      state.SkipWithError("the echo broke or came back altered");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cBurstBytes));
}

// The work runs in ssh, sshd and the echo's threads: wall-clock time counts.
// Each connect costs a real SSH handshake: a few dozen iterations suffice.
BENCHMARK(SshTunnelConnectAndForward)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(DirectSshConnectAndForward)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(SshTunnelForwardingThroughput)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DirectTcpThroughput)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
