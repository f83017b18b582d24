// The URP connection: the time from `connect` to the channel id on each
// route, straight to a local peer and through Debian's microsocks with the
// session token, against a plain TCP connect with one token line to the same
// peer and against a microsocks CONNECT alone, in the same run. Medians of
// three runs: a SYN that a busy machine drops costs a whole second.
#include "remoteAccess/urp/private/UrpConnection.h"

#include "remoteAccess/support/UrpTestPeer.h"
#include "support/FakeNetwork.h"
#include "support/MicroSocks.h"

#include "time/LayerTimer.h"
#include "service/ServiceRepository.h"
#include "transport/UrpHub.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kToken = "bench-token-0815";
constexpr const char* kUser = "bench";
constexpr const char* kPassword = "bench-pw";

// One viewer and one peer for the whole run.
struct Run {
  Run()
  {
    hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
    peer = std::make_unique<service::testing::UrpTestPeer>(kToken);
    socks = std::make_unique<sl::testing::MicroSocks>(kUser, kPassword);
    viewer = std::make_unique<sl::testing::ServerOnThread>("viewer");
    thread = std::make_unique<sl::testing::QueueThread>("viewer thread");
    thread->run([&] {
      services = std::make_unique<service::ServiceRepository>();
      network = new service::testing::FakeNetwork;
      sl::Url proxy(std::string("127.0.0.1"), static_cast<unsigned>(socks->port()));
      proxy.setLogin(kUser);
      proxy.setPassphrase(kPassword);
      network->setSocks5(proxy);
      network->setConnected(true);
      services->registerType(service::NetworkConnectionService::cServiceName, SmartPtr<service::Service>(network.get()));
      hub = std::make_unique<sl::UrpHub>(*viewer->get());
    });
    viewerConnections = viewer->get()->getNumberConnections();
  }
  bool ready() const { return peer->ready() && socks->ready(); }

  std::unique_ptr<service::testing::UrpTestPeer> peer;
  std::unique_ptr<sl::testing::MicroSocks> socks;
  std::unique_ptr<sl::testing::ServerOnThread> viewer;
  std::unique_ptr<sl::testing::QueueThread> thread;
  std::unique_ptr<service::ServiceRepository> services;
  SmartPtr<service::testing::FakeNetwork> network;
  std::unique_ptr<sl::UrpHub> hub;
  long viewerConnections = 0;
};

Run& run()
{
  static Run* instance = new Run;
  return *instance;
}

// One connection from `connect` to the channel id: 1, the failure's error
// negated, or 0 when nothing came in time.
int connectOnce(const sl::Url& url, double& seconds)
{
  // The first answer counts; the close reason that follows the id arrives
  // after this call has returned, so the answer outlives it.
  struct Answer {
    std::mutex lock;
    std::condition_variable told;
    int result = 0;
    Clock::time_point end;
    void give(int value)
    {
      std::lock_guard<std::mutex> hold(lock);
      if (result != 0) return;
      end = Clock::now();
      result = value;
      told.notify_all();
    }
  };
  Run& r = run();
  const auto answer = std::make_shared<Answer>();
  SmartPtr<service::UrpConnection> connection;
  const Clock::time_point start = Clock::now();
  r.thread->run([&] {
    connection = new service::UrpConnection(*r.services, *r.viewer->get(), *r.hub);
    connection->connect(url, [answer](int) { answer->give(1); },
                        [answer](hx::ErrorID error) { answer->give(-static_cast<int>(error)); });
  });
  int result = 0;
  {
    std::unique_lock<std::mutex> hold(answer->lock);
    answer->told.wait_for(hold, std::chrono::seconds(20), [&] { return answer->result != 0; });
    result = answer->result;
    seconds = std::chrono::duration<double>(answer->end - start).count();
  }
  r.thread->run([&] { connection->close(); });
  // The next channel is made only once both servers dropped this one (a
  // server refuses a second registration of a peer's name while the first
  // still stands), and the connection goes only then: its channel factory
  // takes the channel's network thread with it.
  sl::testing::eventually([&] {
    return r.viewer->get()->getNumberConnections() == r.viewerConnections &&
           r.peer->server->getNumberConnections() == 0;
  });
  r.thread->run([&] { connection.reset(); });
  return result;
}

int connectTo(const char* address, int port)
{
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, address, &where.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool readExactly(int fd, std::size_t n, std::string& into)
{
  // Acknowledged at once, so a peer that answers in two writes is not held
  // up by a delayed acknowledgement.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
  into.clear();
  char bytes[256];
  while (into.size() < n) {
    const ssize_t got = ::read(fd, bytes, std::min(sizeof bytes, n - into.size()));
    if (got <= 0) return false;
    into.append(bytes, static_cast<std::size_t>(got));
  }
  return true;
}

bool writeAll(int fd, const std::string& bytes) { return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()); }

void BM_UrpConnectLocal(benchmark::State& state)
{
  if (!run().ready()) return state.SkipWithError("peer or microsocks not ready");
  const sl::Url url(std::string("127.0.0.1"), static_cast<unsigned>(run().peer->localPort.load()));
  for (auto _ : state) {
    double seconds = 0;
    const int result = connectOnce(url, seconds);
    if (result != 1) return state.SkipWithError(("connect failed: " + std::to_string(-result)).c_str());
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_UrpConnectLocal)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(60)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_UrpConnectOverSocks5(benchmark::State& state)
{
  if (!run().ready()) return state.SkipWithError("peer or microsocks not ready");
  sl::Url url("urp://127.0.0.2:" + std::to_string(run().peer->tokenPort.load()));
  url.setPassphrase(kToken);
  for (auto _ : state) {
    double seconds = 0;
    const int result = connectOnce(url, seconds);
    if (result != 1) return state.SkipWithError(("connect failed: " + std::to_string(-result)).c_str());
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_UrpConnectOverSocks5)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(60)->Repetitions(3)->ReportAggregatesOnly(true);

// The reference of the local route: TCP to the peer's token port, one token
// line, its answer.
void BM_TcpConnectAndTokenLine(benchmark::State& state)
{
  if (!run().ready()) return state.SkipWithError("peer or microsocks not ready");
  const int port = run().peer->tokenPort.load();
  std::string answer;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const int fd = connectTo("127.0.0.2", port);
    const bool ok = fd >= 0 && writeAll(fd, std::string("STOKEN ") + kToken + "\n") && readExactly(fd, 9, answer) &&
                    answer == "CHECK OK\n";
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (fd >= 0) ::close(fd);
    if (!ok) return state.SkipWithError("token line refused");
  }
}
BENCHMARK(BM_TcpConnectAndTokenLine)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300)->Repetitions(3)->ReportAggregatesOnly(true);

// The reference of the SOCKS5 route: greeting, login and CONNECT through
// microsocks to a listener on 127.0.0.2 that only accepts, until the reply.
void BM_MicrosocksConnectAlone(benchmark::State& state)
{
  if (!run().ready()) return state.SkipWithError("peer or microsocks not ready");
  const service::testing::SilentListener target("127.0.0.2");
  const int port = target.port();
  std::string login{'\x01', static_cast<char>(std::string(kUser).size())};
  login += kUser;
  login += static_cast<char>(std::string(kPassword).size());
  login += kPassword;
  std::string request{'\x05', '\x01', '\x00', '\x01', 127, 0, 0, 2};
  request += static_cast<char>((port >> 8) & 0xFF);
  request += static_cast<char>(port & 0xFF);
  std::string answer;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const int fd = connectTo("127.0.0.1", run().socks->port());
    const bool ok = fd >= 0 && writeAll(fd, std::string{'\x05', '\x01', '\x02'}) && readExactly(fd, 2, answer) &&
                    answer[1] == '\x02' && writeAll(fd, login) && readExactly(fd, 2, answer) && answer[1] == 0 &&
                    writeAll(fd, request) && readExactly(fd, 10, answer) && answer[1] == 0;
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (fd >= 0) ::close(fd);
    if (!ok) return state.SkipWithError("microsocks refused");
  }
}
BENCHMARK(BM_MicrosocksConnectAlone)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
