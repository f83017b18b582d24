// What a remote process's output costs on its way to the client end: the
// bytes of `yes | head -c 200000000` read by the process object of the
// stand-in instance, sent over its IPC server and mirrored by PsEndpoint in
// this process (bytes and entries per second, and the client's memory per
// MB received, since its copy is never trimmed), against the same bytes
// from the same command over a plain loopback TCP connection, in one run.
//
// Every wait has a deadline; one that passes fails the benchmark with a
// message instead of hanging the run.
#include "delegate/FunctorBox.h"
#include "manager/Manager.h"
#include "private/TiremApplicationBase.h"
#include "remote_process/PsAccessToken.h"
#include "remote_process/PsEndpoint.h"
#include "threading/ThreadObj.h"
#include "time/LayerTimer.h"
// Qt last: its keyword macros would rename the signals' emit.
#include <QtCore/QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <regex>
#include <string>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr long long kBytes = 200000000;
const std::string kProducer = "yes | head -c " + std::to_string(kBytes);
// Far beyond what a healthy run needs, short enough to end a hung one.
constexpr auto kStartDeadline = std::chrono::seconds(30);
constexpr auto kTransferDeadline = std::chrono::seconds(300);
constexpr auto kEndDeadline = std::chrono::seconds(20);

// The resident size of this process in bytes.
double residentBytes()
{
  std::ifstream statm("/proc/self/statm");
  long long pages = 0;
  long long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// A child started with posix_spawn; killed and reaped at the end when it
// has not ended by then.
class Child {
public:
  // `stdoutFd` becomes the child's standard output.
  Child(const std::vector<std::string>& words, int stdoutFd)
  {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    if (posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child()
  {
    if (!waitUntil(Clock::now() + kEndDeadline) && mPid > 0) {
      ::kill(mPid, SIGKILL);
      int status = 0;
      ::waitpid(mPid, &status, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return mPid > 0; }
  // Whether the child has ended (and was reaped) by `deadline`.
  bool waitUntil(Clock::time_point deadline)
  {
    if (mPid <= 0) return true;
    for (;;) {
      int status = 0;
      const pid_t done = ::waitpid(mPid, &status, WNOHANG);
      if (done == mPid || done < 0) {
        mPid = -1;
        return true;
      }
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

private:
  pid_t mPid = -1;
};

// The next line of `fd` that matches `pattern`, its first group; nothing
// when the deadline passes or the output ends first.
std::optional<std::string> lineMatching(int fd, const std::regex& pattern, Clock::time_point deadline)
{
  std::string line;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(left)) <= 0) continue;
    char c = 0;
    if (::read(fd, &c, 1) != 1) return std::nullopt;
    if (c != '\n') {
      line.push_back(c);
      continue;
    }
    std::smatch match;
    if (std::regex_match(line, match, pattern)) return match[1].str();
    line.clear();
  }
}

// The settings and records of the run in a folder of its own, under the
// names the stand-in instance runs with.
class RunFolder {
public:
  RunFolder()
  {
    char folder[] = "/tmp/ps-output-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return;
    mFolder = folder;
    for (const char* name : {"NORVALE_ROOT", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"})
      ::setenv(name, folder, 1);
    QCoreApplication::setOrganizationName(QString::fromUtf8(hx::cOrganizationName));
    QCoreApplication::setApplicationName("norvale client");
    hx::InitializeManager();
    hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
  }
  ~RunFolder()
  {
    if (!mFolder.empty()) std::filesystem::remove_all(mFolder);
  }
  bool ready() const { return !mFolder.empty(); }

private:
  std::string mFolder;
};

RunFolder& runFolder()
{
  static RunFolder folder;
  return folder;
}

// A thread with a queue on which the client end lives.
class Owner {
public:
  Owner() : mThread("bench ps client", false, true) { mThread.Start(); }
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

// Polls `done` on the owner until it holds or the deadline passes.
bool waitOn(Owner& owner, Clock::time_point deadline, const std::function<bool()>& done)
{
  for (;;) {
    bool now = false;
    owner.run([&] { now = done(); });
    if (now) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void BM_PsEndpointOutput(benchmark::State& state)
{
  if (!runFolder().ready()) return state.SkipWithError("no folder for the run");
  for (auto _ : state) {
    int out[2];
    if (::pipe(out) != 0) return state.SkipWithError("no pipe");
    const std::string uid = "bench-" + std::to_string(state.iterations());
    // The command waits for a line, so that the client end has subscribed
    // before the first byte: the instance keeps only its newest entries.
    std::optional<Child> instance;
    instance.emplace(std::vector<std::string>{PS_TEST_INSTANCE_EXE, "--finish", "ByRequest", "--uid", uid, "/bin/sh",
                                              "-c", "read go && " + kProducer},
                     out[1]);
    ::close(out[1]);
    const std::optional<std::string> url =
        instance->started() ? lineMatching(out[0], std::regex("^listening (.*)$"), Clock::now() + kStartDeadline)
                            : std::nullopt;
    ::close(out[0]);
    if (!url) return state.SkipWithError("the instance did not listen in time");

    Owner owner;
    boost::shared_ptr<service::PsEndpoint> client;
    sl::Url target(*url);
    target.setPassphrase(service::PsAccessToken::read(uid));
    owner.run([&] { client = service::PsEndpoint::createAndConnect(nullptr, uid, target); });
    const auto end = [&] {
      owner.run([&] {
        if (client) client->kill();
      });
      // The kill request must leave before the client end goes.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      owner.run([&] { client.reset(); });
      if (!instance->waitUntil(Clock::now() + kEndDeadline)) instance.reset();
    };
    if (!waitOn(owner, Clock::now() + kStartDeadline,
                [&] { return client->isConnected() && client->state() == QProcess::Running; })) {
      end();
      return state.SkipWithError("the client end did not subscribe in time");
    }

    const double before = residentBytes();
    const Clock::time_point start = Clock::now();
    owner.run([&] { client->writeChannel("go\n"); });
    // The output entries of a read go out before the states of the end.
    const bool finished = waitOn(owner, start + kTransferDeadline,
                                 [&] { return client->state() == QProcess::NotRunning; });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double after = residentBytes();
    if (!finished) {
      end();
      return state.SkipWithError("the output did not arrive within the deadline");
    }
    long long bytes = 0;
    std::size_t entries = 0;
    owner.run([&] {
      const service::Output held = client->get(0, service::Output::cNoId);
      entries = held.number_lines();
      for (const auto& entry : held.mLines) bytes += static_cast<long long>(entry.second.mText.size());
    });
    end();
    if (bytes != kBytes) return state.SkipWithError("the client end holds another number of bytes");
    state.SetIterationTime(seconds);
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(static_cast<std::int64_t>(entries));
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["client_bytes_per_MB"] = (after - before) / (static_cast<double>(bytes) / 1e6);
  }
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

void BM_PlainLoopbackTcp(benchmark::State& state)
{
  for (auto _ : state) {
    unsigned short port = 0;
    const int listening = boundLoopbackSocket(&port);
    ::listen(listening, 1);
    const int sending = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool linked = ::connect(sending, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const int receiving = linked ? ::accept(listening, nullptr, nullptr) : -1;
    ::close(listening);
    if (receiving < 0) {
      ::close(sending);
      return state.SkipWithError("no loopback connection");
    }
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + kTransferDeadline;
    std::optional<Child> producer;
    producer.emplace(std::vector<std::string>{"/bin/sh", "-c", kProducer}, sending);
    ::close(sending);
    std::vector<char> chunk(1 << 16);
    long long bytes = 0;
    long long reads = 0;
    bool late = false;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd readable{receiving, POLLIN, 0};
      if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) <= 0) {
        late = left <= 0;
        if (late) break;
        continue;
      }
      const ssize_t got = ::read(receiving, chunk.data(), chunk.size());
      if (got <= 0) break;
      bytes += got;
      ++reads;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(receiving);
    producer.reset();
    if (late) return state.SkipWithError("the bytes did not arrive within the deadline");
    if (bytes != kBytes) return state.SkipWithError("another number of bytes arrived");
    state.SetIterationTime(seconds);
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(reads);
    state.counters["reads"] = static_cast<double>(reads);
  }
}

BENCHMARK(BM_PsEndpointOutput)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoopbackTcp)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
