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
#include "SshdFixture.h"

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

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned cConnectLimitMs = 8000;
constexpr auto cWaitLimit = std::chrono::seconds(15);
// The bytes echoed per iteration of the throughput benchmarks.
constexpr size_t cBurstBytes = 1 << 20;

// The server and the folders of the whole run: the server's under
// <root>/sshd, ssh's key, known-hosts and socket files under <root>/tmp
// ($TMPDIR), so that every ssh and watchrun of this run names <root>/tmp.
class Environment {
public:
  static Environment& get()
  {
    static Environment environment;
    return environment;
  }
  norvale::testing::Sshd* server() { return mServer && mServer->running() ? mServer.get() : nullptr; }
  const std::string& error() const { return mError; }
  const std::string& tmp() const { return mTmp; }

  // True once no ssh or watchrun of the run remains and the server serves no
  // connection any more (bounded wait).
  bool noneLeft()
  {
    const auto end = Clock::now() + cWaitLimit;
    while (Clock::now() < end) {
      if (norvale::testing::processesMentioning(mTmp).empty() &&
          (!server() || norvale::testing::descendantsOf(mServer->pid()).empty()))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  ~Environment()
  {
    if (mServer) mServer->stop();
    mServer.reset();
    if (!mRoot.empty()) std::filesystem::remove_all(mRoot);
  }

private:
  Environment()
  {
    char pattern[] = "/tmp/norvale-bench-ssh-XXXXXX";
    if (!mkdtemp(pattern)) {
      mError = "cannot make a folder";
      return;
    }
    mRoot = pattern;
    mTmp = mRoot + "/tmp";
    std::filesystem::create_directories(mTmp);
    std::filesystem::create_directories(mRoot + "/sshd");
    setenv("TMPDIR", mTmp.c_str(), 1);
    const std::string watchrun = NORVALE_WATCHRUN_PATH;
    hx::threading::ManagedProcessBase::setWatchrunFolder(watchrun.substr(0, watchrun.rfind('/') + 1));
    // Ends a helper that ignores SIGTERM without waiting seconds.
    hx::threading::ManagedProcessBase::setKillGracePeriod(200);
    mServer = std::make_unique<norvale::testing::Sshd>(mRoot + "/sshd");
    if (!mServer->start()) mError = mServer->error();
  }

  std::string mRoot;
  std::string mTmp;
  std::string mError;
  std::unique_ptr<norvale::testing::Sshd> mServer;
};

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
  TunnelOnThread() : mOwner("bench tunnel owner", false, true)
  {
    mOwner.Start();
    run([this] { mTunnel = std::make_unique<sl::SSH_Tunnel>(); });
  }
  ~TunnelOnThread()
  {
    run([this] { mTunnel.reset(); });
    mOwner.FinishThread();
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
  void post(const std::function<void()>& fn)
  {
    mOwner.post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap(fn)));
  }
  void run(const std::function<void()>& fn)
  {
    std::promise<void> done;
    post([&] {
      fn();
      done.set_value();
    });
    done.get_future().wait();
  }

  hx::time::LayerTimer mTimer{16};
  hx::threading::ThreadObj mOwner;
  std::unique_ptr<sl::SSH_Tunnel> mTunnel;
  std::atomic<int> mEnds{0};
};

// Starts the argument list of `process` (as SSHProcess builds it) directly;
// the child's id, or -1.
pid_t spawnSsh(sl::SSHProcess& process)
{
  hx::threading::CommandLineConstructor line(process.executablePath());
  if (process.constructCall(&line) != hx::NoError) return -1;
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char** argv = line.commandLine();
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

bool isSocket(const std::string& path)
{
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The reference: the master's and the forwarding's command lines, each
// waited for by blocking. Its port, or 0 with the reason in `why`.
struct DirectSsh {
  std::unique_ptr<sl::SSHProcess> master;
  pid_t masterPid = -1;

  int connectAndForward(const norvale::testing::Sshd& server, const sl::Url& target, std::string* why)
  {
    // The fields the tunnel's connect sets.
    master = std::make_unique<sl::SSHProcess>();
    master->mClientPrivateKey = server.clientPrivateKey();
    master->mServerPublicKey = server.knownHosts();
    master->mNoHostIpCheck = true;
    master->mControlMaster = true;
    master->mHost = "127.0.0.1";
    master->mPort = server.port();
    master->mUser = server.user();
    masterPid = spawnSsh(*master);
    if (masterPid < 0) {
      *why = "master did not start";
      return 0;
    }
    const auto end = Clock::now() + std::chrono::milliseconds(cConnectLimitMs);
    while (!isSocket(master->mControlSocketPath)) {
      if (Clock::now() > end || waitpid(masterPid, nullptr, WNOHANG) == masterPid) {
        *why = "no control socket";
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The fields the tunnel's forwarding sets.
    sl::SSHProcess slave;
    slave.mControlSocketPath = master->mControlSocketPath;
    slave.mHost = master->mHost;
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

  void end()
  {
    if (masterPid > 0) {
      kill(masterPid, SIGTERM);
      waitpid(masterPid, nullptr, 0);
      masterPid = -1;
    }
    master.reset();
  }
};

norvale::testing::Sshd* serverOrSkip(benchmark::State& state)
{
  norvale::testing::Sshd* server = Environment::get().server();
  if (!server) state.SkipWithError(("sshd did not start: " + Environment::get().error()).c_str());
  return server;
}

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
