// Calls through the JSON-RPC endpoint to the local service program on
// loopback, against a raw TCP line echo in the same run: one-shot calls
// answered one after the other (calls per second), and an "echoMultiple"
// stream of results to one subscription (results per second) against a raw
// server that writes as many lines for one request.
#include "delegate/FunctorBox.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "support/FakeNetwork.h"
#include "threading/ThreadObj.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

extern char** environ;

namespace {

using Endpoint = service::middleware::RpcEndpointOverTransportLayer;
using service::middleware::Addr;

const std::string kRequest =
    R"({"method":"server/loopback::echo","params":["ping",12345],"id":["local_client_priv_u_session_1_app_client",7]})"
    "\n";

// The service program with its rpc port, for the whole run.
class ServiceRun {
public:
  ServiceRun()
  {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char exe[] = NORVALE_SERVICE_EXE;
    char* argv[] = {exe, nullptr};
    if (posix_spawn(&mPid, exe, &actions, nullptr, argv, environ) != 0) mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    char line[256];
    const std::regex listener("^([a-z0-9]+) 127\\.0\\.0\\.1:([0-9]+)\\s*$");
    std::cmatch match;
    while (lines && std::fgets(line, sizeof line, lines)) {
      if (!std::regex_match(line, match, listener)) continue;
      if (match[1] == "rpc") mRpcPort = static_cast<unsigned short>(std::stoi(match[2]));
      if (match[1] == "control") break;
    }
    mOutput = lines;
  }
  ~ServiceRun()
  {
    if (mPid > 0) {
      ::kill(mPid, SIGTERM);
      int status = 0;
      ::waitpid(mPid, &status, 0);
    }
    if (mOutput) std::fclose(mOutput);
  }
  unsigned short rpcPort() const { return mRpcPort; }

private:
  pid_t mPid = -1;
  unsigned short mRpcPort = 0;
  FILE* mOutput = nullptr;
};

// An endpoint connected to the service, on a thread with a queue.
class Client {
public:
  explicit Client(unsigned short port) : mThread("bench endpoint", false, true)
  {
    mThread.Start();
    run([&] {
      mNetwork = new service::testing::FakeNetwork;
      boost::scoped_ptr<service::middleware::JSON_ChannelFactory> factory(
          new service::middleware::LocalConnectionFactory(sl::Url("127.0.0.1", port), mNetwork));
      mEndpoint = new Endpoint(mNetwork, factory, 15000);
      mNetwork->setConnected(true);
    });
    for (int i = 0; i < 5000 && !run([&] { mConnected = mEndpoint->isConnected(); }, true); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Client()
  {
    run([&] {
      mEndpoint.reset();
      mNetwork.reset();
    });
    mThread.FinishThread();
  }
  bool connected() const { return mConnected; }

  // Runs fn on the endpoint's thread; with `check`, returns mConnected.
  bool run(const std::function<void()>& fn, bool check = false)
  {
    std::promise<void> done;
    SmartPtr<hx::delegate::Foo_w_ArgsBase> call(hx::delegate::wrap([&] {
      fn();
      done.set_value();
    }));
    mThread.post(call);
    done.get_future().wait();
    return check && mConnected;
  }

  // Sends a call and waits until `until` results or an error came.
  void callAndWait(bool subscription, const std::string& method, const std::string& params, std::uint64_t results)
  {
    std::unique_lock<std::mutex> hold(mLock);
    mResults = 0;
    mEnded = false;
    hold.unlock();
    run([&] {
      const auto onResult = [this](const std::string&) {
        std::lock_guard<std::mutex> guard(mLock);
        ++mResults;
        mChanged.notify_one();
      };
      const auto onError = [this](hx::ErrorID) {
        std::lock_guard<std::mutex> guard(mLock);
        mEnded = true;
        mChanged.notify_one();
      };
      if (subscription)
        mEndpoint->res(Addr(method), params, onResult, onError);
      else
        mEndpoint->rpc(Addr(method), params, onResult, onError);
    });
    hold.lock();
    mChanged.wait(hold, [&] { return mEnded || mResults >= results; });
  }

private:
  hx::threading::ThreadObj mThread;
  SmartPtr<service::testing::FakeNetwork> mNetwork;
  SmartPtr<Endpoint> mEndpoint;
  bool mConnected = false;
  std::mutex mLock;
  std::condition_variable mChanged;
  std::uint64_t mResults = 0;
  bool mEnded = false;
};

ServiceRun& service()
{
  static ServiceRun run;
  return run;
}

// A raw TCP line server on loopback: every line read is answered with
// `copies` copies of it (and, for more than one, an end line).
class RawLineServer {
public:
  explicit RawLineServer(int copies) : mCopies(copies)
  {
    mListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
    ::listen(mListen, 1);
    mThread = std::thread([this] { serve(); });
  }
  ~RawLineServer()
  {
    ::shutdown(mListen, SHUT_RDWR);
    ::close(mListen);
    mThread.join();
  }
  unsigned short port() const { return mPort; }

private:
  void serve()
  {
    const int peer = ::accept(mListen, nullptr, nullptr);
    if (peer < 0) return;
    std::string buffer;
    char chunk[65536];
    for (;;) {
      const ssize_t got = ::read(peer, chunk, sizeof chunk);
      if (got <= 0) break;
      buffer.append(chunk, static_cast<std::size_t>(got));
      std::size_t end;
      while ((end = buffer.find('\n')) != std::string::npos) {
        const std::string line = buffer.substr(0, end + 1);
        buffer.erase(0, end + 1);
        std::string answer;
        for (int i = 0; i < mCopies; ++i) answer += line;
        if (mCopies > 1) answer += "end\n";
        for (std::size_t sent = 0; sent < answer.size();) {
          const ssize_t put = ::write(peer, answer.data() + sent, answer.size() - sent);
          if (put <= 0) break;
          sent += static_cast<std::size_t>(put);
        }
      }
    }
    ::close(peer);
  }

  int mCopies;
  int mListen = -1;
  unsigned short mPort = 0;
  std::thread mThread;
};

// A blocking client of the raw server.
class RawClient {
public:
  explicit RawClient(unsigned short port)
  {
    mFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  ~RawClient() { ::close(mFd); }
  void send(const std::string& text) { (void)!::write(mFd, text.data(), text.size()); }
  // Reads until `lines` line ends have come.
  void readLines(std::uint64_t lines)
  {
    char chunk[65536];
    while (lines > 0) {
      const ssize_t got = ::read(mFd, chunk, sizeof chunk);
      if (got <= 0) return;
      for (ssize_t i = 0; i < got; ++i)
        if (chunk[i] == '\n') --lines;
    }
  }

private:
  int mFd = -1;
};

void BM_OneShotCalls(benchmark::State& state)
{
  Client client(service().rpcPort());
  if (!client.connected()) {
    state.SkipWithError("the local service cannot be reached");
    return;
  }
  for (auto _ : state) client.callAndWait(false, "server/loopback::echo", R"(["ping",12345])", 1);
  state.SetItemsProcessed(state.iterations());
}

void BM_OneShotCalls_RawTcpEcho(benchmark::State& state)
{
  RawLineServer server(1);
  RawClient client(server.port());
  for (auto _ : state) {
    client.send(kRequest);
    client.readLines(1);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_EchoMultiple(benchmark::State& state)
{
  const auto count = static_cast<std::uint64_t>(state.range(0));
  Client client(service().rpcPort());
  if (!client.connected()) {
    state.SkipWithError("the local service cannot be reached");
    return;
  }
  for (auto _ : state)
    client.callAndWait(true, "server/loopback::echoMultiple", "[\"ping\"," + std::to_string(count) + "]",
                       count + 1);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

void BM_EchoMultiple_RawTcp(benchmark::State& state)
{
  const auto count = static_cast<int>(state.range(0));
  RawLineServer server(count);
  RawClient client(server.port());
  for (auto _ : state) {
    client.send(kRequest);
    client.readLines(static_cast<std::uint64_t>(count) + 1);
  }
  state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_OneShotCalls)->UseRealTime();
BENCHMARK(BM_OneShotCalls_RawTcpEcho)->UseRealTime();
BENCHMARK(BM_EchoMultiple)->Arg(1000)->UseRealTime();
BENCHMARK(BM_EchoMultiple_RawTcp)->Arg(1000)->UseRealTime();

}  // namespace
