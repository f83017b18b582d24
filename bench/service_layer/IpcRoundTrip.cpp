// The IPC between two processes of the program on loopback: one-shot calls
// answered one after the other by the test program's IPC server (calls per
// second), and connects with their session-token check (connects per
// second), against a raw TCP line echo and a plain TCP connect (with one
// greeting byte, so the accept is known to have happened) to a forked
// server process, in the same run.
#include "delegate/FunctorBox.h"
#include "manager/Manager.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "middleware/ipc/IPC_ClientFactory.h"
#include "middleware/ipc/IpcNames.h"
#include "middleware/ipc/LocalConnectionService.h"
#include "threading/ThreadObj.h"
#include "transport/Channels/JSON2TransportLayerAdapter.h"
// Qt last: its keyword macros would rename the signals' emit.
#include "io/SettingsPersister.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <regex>
#include <string>

extern char** environ;

namespace {

using Endpoint = service::middleware::RpcEndpointOverTransportLayer;
using service::middleware::Addr;

const std::string kParams = R"(["ping",12345])";
const std::string kLine = R"({"id":["local_client_4711",7],"method":"Peer::echo","params":["ping",12345]})"
                          "\n";

// The test program's IPC server for the whole run, publishing into settings
// of a folder of its own.
class PeerRun {
public:
  PeerRun()
  {
    char folder[] = "/tmp/ipc-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return;
    mFolder = folder;
    ::setenv("XDG_CONFIG_HOME", folder, 1);
    QCoreApplication::setOrganizationName("norvale ipc test");
    QCoreApplication::setApplicationName("norvale client");
    hx::InitializeManager();
    int out[2];
    int in[2];
    if (::pipe(out) != 0 || ::pipe(in) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    char exe[] = IPC_PEER_EXE;
    char mode[] = "server";
    char* argv[] = {exe, mode, nullptr};
    if (posix_spawn(&mPid, exe, &actions, nullptr, argv, environ) != 0) mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    mInput = in[1];
    mOutput = ::fdopen(out[0], "r");
    char line[256];
    const std::regex listening("^listening (\\S+)\\s*$");
    std::cmatch match;
    while (mOutput && std::fgets(line, sizeof line, mOutput)) {
      if (!std::regex_match(line, match, listening)) continue;
      mUrl = match[1];
      break;
    }
    const std::string key = service::endpointNameFrom(norvale::STARTED_BY_USER_AS_INTERACTIVE);
    for (int i = 0; i < 5000 && mToken.empty(); ++i) {
      const auto store = SettingsPersister::readUserSettingsInRegistry();
      if (store->valueAsString(key, "") == mUrl) mToken = store->valueAsString(service::tokenKeyOf(key), "");
      if (mToken.empty()) ::usleep(1000);
    }
  }
  ~PeerRun()
  {
    if (mInput >= 0) (void)!::write(mInput, "quit\n", 5);
    if (mPid > 0) {
      int status = 0;
      ::waitpid(mPid, &status, 0);
    }
    if (mOutput) std::fclose(mOutput);
    if (mInput >= 0) ::close(mInput);
    if (!mFolder.empty()) std::filesystem::remove_all(mFolder);
  }
  const std::string& url() const { return mUrl; }
  const std::string& token() const { return mToken; }
  bool ready() const { return !mUrl.empty() && !mToken.empty(); }

private:
  pid_t mPid = -1;
  int mInput = -1;
  FILE* mOutput = nullptr;
  std::string mFolder;
  std::string mUrl;
  std::string mToken;
};

PeerRun& peer()
{
  static PeerRun run;
  return run;
}

// A thread with a queue on which the endpoint or factory lives.
class Owner {
public:
  Owner() : mThread("bench ipc", false, true) { mThread.Start(); }
  ~Owner() { mThread.FinishThread(); }
  void run(const std::function<void()>& fn)
  {
    std::promise<void> done;
    mThread.post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap([&] {
      fn();
      done.set_value();
    })));
    done.get_future().wait();
  }

private:
  hx::threading::ThreadObj mThread;
};

void BM_IpcCallRoundTrip(benchmark::State& state)
{
  if (!peer().ready()) return state.SkipWithError("the IPC server did not start");
  Owner owner;
  SmartPtr<Endpoint> endpoint;
  owner.run([&] {
    boost::scoped_ptr<service::middleware::JSON_ChannelFactory> factory(
        new service::IPC_ClientFactory(sl::Url(peer().url()), peer().token()));
    endpoint = new Endpoint(SmartPtr<service::NetworkConnectionService>(new service::LocalConnectionService), factory,
                            15000);
    endpoint->onCreationDone();
  });
  bool up = false;
  for (int i = 0; i < 5000 && !up; ++i) {
    owner.run([&] { up = endpoint->isConnected(); });
    if (!up) ::usleep(1000);
  }
  if (!up) {
    owner.run([&] { endpoint.reset(); });
    return state.SkipWithError("no IPC connection");
  }
  for (auto _ : state) {
    std::promise<void> answered;
    owner.run([&] {
      endpoint->rpc(Addr("Peer::echo"), kParams, [&](const std::string&) { answered.set_value(); },
                    [&](hx::ErrorID) { answered.set_value(); });
    });
    answered.get_future().wait();
  }
  state.SetItemsProcessed(state.iterations());
  owner.run([&] { endpoint.reset(); });
}

void BM_IpcConnectWithToken(benchmark::State& state)
{
  if (!peer().ready()) return state.SkipWithError("the IPC server did not start");
  Owner owner;
  std::unique_ptr<service::IPC_ClientFactory> factory;
  owner.run([&] { factory = std::make_unique<service::IPC_ClientFactory>(sl::Url(peer().url()), peer().token()); });
  for (auto _ : state) {
    std::promise<bool> outcome;
    owner.run([&] {
      (*factory)(
          [&](const SmartPtr<sl::JSON2TransportLayerAdapter>& channel) {
            channel->close(hx::sl_DisconnectByUser);
            outcome.set_value(true);
          },
          [&](hx::ErrorID) { outcome.set_value(false); });
    });
    if (!outcome.get_future().get()) {
      state.SkipWithError("a connect failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  owner.run([&] { factory.reset(); });
}

// A TCP socket bound to a port of the system's choosing on 127.0.0.1.
int boundLoopbackSocket(unsigned short* port)
{
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

// What a pass of the IPC client service costs while the published peer is
// gone: a new endpoint with its factory and network thread, a refused
// connect, and the endpoint's teardown.
void BM_IpcFailingPass(benchmark::State& state)
{
  // A port that refuses: bound, never listening.
  unsigned short port = 0;
  const int closed = boundLoopbackSocket(&port);
  const sl::Url target("127.0.0.1", port);
  Owner owner;
  for (auto _ : state) {
    SmartPtr<Endpoint> endpoint;
    owner.run([&] {
      boost::scoped_ptr<service::middleware::JSON_ChannelFactory> factory(
          new service::IPC_ClientFactory(target, "token"));
      endpoint = new Endpoint(SmartPtr<service::NetworkConnectionService>(new service::LocalConnectionService),
                              factory, 15000);
      endpoint->onCreationDone();
    });
    bool failed = false;
    while (!failed) owner.run([&] { failed = endpoint->connectAttempt() > 0 && !endpoint->isConnecting(); });
    owner.run([&] {
      endpoint->onShutdownBegin();
      endpoint.reset();
    });
  }
  state.SetItemsProcessed(state.iterations());
  ::close(closed);
}

// A forked server process on loopback: with `echo`, answers every line of
// its one client with the same line; otherwise accepts connections one
// after the other, greets each with one byte and closes it.
class ForkedServer {
public:
  explicit ForkedServer(bool echo)
  {
    const int listening = boundLoopbackSocket(&mPort);
    ::listen(listening, 64);
    mPid = ::fork();
    if (mPid == 0) {
      // Only system calls from here on: the parent has threads.
      if (echo) serveLines(listening);
      for (;;) {
        const int peer = ::accept(listening, nullptr, nullptr);
        if (peer < 0) ::_exit(0);
        (void)!::write(peer, "+", 1);
        ::close(peer);
      }
    }
    ::close(listening);
  }
  ~ForkedServer()
  {
    if (mPid > 0) {
      ::kill(mPid, SIGKILL);
      int status = 0;
      ::waitpid(mPid, &status, 0);
    }
  }
  unsigned short port() const { return mPort; }

  static int connectTo(unsigned short port)
  {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
  }

private:
  [[noreturn]] static void serveLines(int listening)
  {
    const int peer = ::accept(listening, nullptr, nullptr);
    char chunk[65536];
    for (;;) {
      const ssize_t got = peer < 0 ? -1 : ::read(peer, chunk, sizeof chunk);
      if (got <= 0) ::_exit(0);
      (void)!::write(peer, chunk, static_cast<std::size_t>(got));
    }
  }

  pid_t mPid = -1;
  unsigned short mPort = 0;
};

void BM_RawTcpLineEchoBetweenProcesses(benchmark::State& state)
{
  ForkedServer server(true);
  const int fd = ForkedServer::connectTo(server.port());
  char chunk[4096];
  for (auto _ : state) {
    (void)!::write(fd, kLine.data(), kLine.size());
    std::size_t lines = 0;
    while (lines == 0) {
      const ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got <= 0) break;
      for (ssize_t i = 0; i < got; ++i) lines += chunk[i] == '\n';
    }
  }
  state.SetItemsProcessed(state.iterations());
  ::close(fd);
}

void BM_PlainTcpConnectBetweenProcesses(benchmark::State& state)
{
  ForkedServer server(false);
  for (auto _ : state) {
    const int fd = ForkedServer::connectTo(server.port());
    char greeting = 0;
    (void)!::read(fd, &greeting, 1);
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_IpcCallRoundTrip)->UseRealTime();
BENCHMARK(BM_IpcFailingPass)->UseRealTime();
BENCHMARK(BM_RawTcpLineEchoBetweenProcesses)->UseRealTime();
// Every connect leaves a socket in TIME_WAIT: a fixed count keeps the run
// far from the end of the ephemeral ports.
constexpr int kConnects = 2000;
BENCHMARK(BM_IpcConnectWithToken)->UseRealTime()->Iterations(kConnects);
BENCHMARK(BM_PlainTcpConnectBetweenProcesses)->UseRealTime()->Iterations(kConnects);

}  // namespace
