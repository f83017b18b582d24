// A 64 MiB file read through the file stream across a link of 30 ms round
// trip and 100 Mbit/s: two network namespaces of the run's own joined by
// vde2's switches and wirefilter (15 ms and 12.5 MB/s each way). The stream
// server lives in a child process on the serving side, forked before any
// thread starts; the reading RPC server is this process on the other side,
// over the binary channel across the link. Two ways of reading: the whole
// file in one read, and the clipboard copy job's way of two reads of
// 128 KiB in flight at a time. Against, in the same run: Debian's sftp
// getting the same file from Debian's sshd on the serving side (a whole
// sftp run per iteration: connection, log-in, transfer), a raw TCP copy of
// as many bytes over the same link, and the two-read way over raw TCP (two
// requests of 128 KiB in flight, no protocol). Random bytes and text.
//
// Counters: rtt_ms, the link's round trip measured as the time of a TCP
// connect; x_sftp, the rate as a share of sftp's on the same bytes (when
// sftp ran before in the run); for the two-read way ceiling_MBps, the bytes
// in flight over the measured round trip, bound_MBps, the same with one
// read's time on the wire at the raw copy's rate added to the round trip,
// and x_raw_pattern, the rate as a share of the pattern over raw TCP;
// open_ms, the subscription and open of a round (part of its time, as
// sftp's log-in is of its).
#include "../serialization/ChannelBetween.h"
#include "MemoryBlockDevice.h"
#include "StreamReading.h"
#include "SshdFixture.h"
#include "VirtualLink.h"
#include "block_device/BlockDeviceStreamClient.h"
#include "block_device/BlockDeviceStreamServer.h"
#include "presentation/RPC_Server.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::anchorOf;
using bench::waitFor;
using namespace service::block_device;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kFileBytes = 64u << 20;
constexpr unsigned kDelayMsEachWay = 15;
constexpr unsigned kBytesPerSecond = 12'500'000;  // 100 Mbit/s
constexpr int kChannelPort = 7101;
constexpr int kRawPort = 7102;
// The clipboard copy job's read-ahead: two requests of two blocks each.
constexpr std::uint32_t kReadBytes = 2 * BlockDeviceStreamRMI::cChunkSize;
constexpr std::size_t kReadsInFlight = 2;
const char* const kNames[] = {"text", "random"};

std::string makeData(int kind)
{
  std::string s(kFileBytes, '\0');
  std::mt19937_64 rng(11);
  if (kind == 0) {
    static const char* words[] = {"the ", "stream ", "block ", "reads ", "clipboard ", "of ", "a ", "text\n"};
    std::size_t at = 0;
    while (at < s.size()) {
      const char* w = words[rng() % 8];
      for (; *w != '\0' && at < s.size(); ++w) s[at++] = *w;
    }
  } else {
    for (std::size_t at = 0; at + 8 <= s.size(); at += 8) {
      const std::uint64_t v = rng();
      std::memcpy(s.data() + at, &v, 8);
    }
  }
  return s;
}

sockaddr_in servingAddress(int port)
{
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, bench::VirtualLink::cServingAddress, &a.sin_addr);
  return a;
}

int connectTo(int port)
{
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = servingAddress(port);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// ---- the serving side (a child process) -------------------------------------------

bool readFull(int fd, void* into, std::size_t n)
{
  auto* at = static_cast<char*>(into);
  while (n > 0) {
    const ssize_t got = ::read(fd, at, n);
    if (got <= 0) return false;
    at += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool writeFull(int fd, const char* from, std::size_t n)
{
  while (n > 0) {
    const ssize_t put = ::write(fd, from, n);
    if (put <= 0) return false;
    from += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

void noDelay(int fd)
{
  const int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

// The random bytes over plain TCP, one connection at a time: asked with
// "c", sent whole; asked with "p", served in requests of a 4-byte offset
// each, answered with the 128 KiB from there (the read-ahead's pattern
// without any protocol). Other connections (the round-trip probes) are
// just closed.
void serveRawCopies(const std::string& data)
{
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  const sockaddr_in a = servingAddress(kRawPort);
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 8) != 0) ::_exit(3);
  for (;;) {
    const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) continue;
    noDelay(peer);
    char request = 0;
    if (::read(peer, &request, 1) == 1 && request == 'c') {
      for (std::size_t at = 0; at < data.size();) {
        const std::size_t n = std::min<std::size_t>(64 * 1024, data.size() - at);
        if (!writeFull(peer, data.data() + at, n)) break;
        at += n;
      }
    } else if (request == 'p') {
      std::uint32_t offset = 0;
      while (readFull(peer, &offset, sizeof offset) && offset < data.size())
        if (!writeFull(peer, data.data() + offset, std::min<std::size_t>(kReadBytes, data.size() - offset))) break;
    }
    ::close(peer);
  }
}

// The "home" server with "home/text" and "home/random", each over its
// bytes with no block cache, listening for reading servers on the serving
// address. Never returns; ends by signal.
[[noreturn]] void serve(const std::string (&data)[2])
{
  hx::threading::ThreadObj homeThread("home", false, true);
  hx::threading::ThreadObj owner("channel owner", false, true);
  homeThread.Start();
  owner.Start();
  sl::RPC_Server* home = sl::RPC_Server::Create(
      "home", true, false, false, {}, sl::ChannelAttributes{sl::CB_RPC_SERVER, sl::RPC_Server::cChannelName, homeThread.getHandle()});
  SmartPtr<sl::IExternizable> homeParent = anchorOf(sl::IS_SERVER);
  std::vector<SmartPtr<BlockDeviceStreamServer>> servers;
  for (int kind = 0; kind < 2; ++kind) {
    SmartPtr<bench::MemoryBlockDevice> device(new bench::MemoryBlockDevice(data[kind]));
    SmartPtr<BlockDeviceStreamServer> server(
        new BlockDeviceStreamServer(*homeParent, "", device, SHARE_PROPERTIES(1), false, kNames[kind], false));
    server->setWorkBehaviour(sl::IS_SERVER);
    home->assignObject(server.get());
    servers.push_back(server);
  }
  SmartPtr<sl::SourceSinkChannelFactory> listening;
  std::unique_ptr<sl::UrpHub> hub;
  std::vector<bench::ChannelBetween::Channel> ends;
  bench::runOn(owner, [&] {
    listening = new sl::SourceSinkChannelFactory;
    hub = std::make_unique<sl::UrpHub>(*home);
    listening->listen(
        sl::Url(std::string(bench::VirtualLink::cServingAddress), static_cast<unsigned>(kChannelPort)),
        &sl::SourceSinkChannelFactory::createTcpIpStack,
        [&](const bench::ChannelBetween::Channel& c) {
          auto add = [&, c] {
            ends.push_back(c);
            hub->add(SmartPtr<sl::SourceSinkConnector>(c.get()));
          };
          owner.post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctorBox<decltype(add)>(std::move(add))));
        },
        [](const sl::Url&) {}, [](hx::ErrorID) { ::_exit(4); });
  });
  serveRawCopies(data[1]);
  ::_exit(0);
}

// ---- the run's world ----------------------------------------------------------------

// The sshd listener of the run. The serving child is told when this process
// ends (killed, without its destructor) and takes sshd with it, which would
// otherwise stay behind.
pid_t gSshdListener = -1;

void endWithParent(int)
{
  if (gSshdListener > 0) ::kill(gSshdListener, SIGTERM);
  ::_exit(0);
}

struct World {
  std::unique_ptr<bench::VirtualLink> link;
  std::string folder;
  std::string data[2];
  std::string files[2];
  pid_t server = -1;
  std::unique_ptr<norvale::testing::Sshd> sshd;
  double rttMs = 0;
  double sftpRate[2] = {0, 0};
  // The plain TCP copy's rate and that of the read-ahead's pattern over
  // plain TCP, once measured.
  double rawRate = 0;
  double rawPatternRate = 0;
  std::string error;

  World()
  {
    link = std::make_unique<bench::VirtualLink>(kDelayMsEachWay, kBytesPerSecond);
    if (!link->up()) {
      error = link->error();
      return;
    }
    char pattern[] = "/tmp/norvale-bench-files-XXXXXX";
    if (!::mkdtemp(pattern)) {
      error = "cannot make a folder";
      return;
    }
    folder = pattern;
    for (int kind = 0; kind < 2; ++kind) {
      data[kind] = makeData(kind);
      files[kind] = folder + "/" + kNames[kind] + ".bin";
      std::ofstream(files[kind], std::ios::binary) << data[kind];
    }
    std::thread([this] {
      if (!link->enter(bench::VirtualLink::Side::Serving)) {
        error = "cannot enter the serving namespace";
        return;
      }
      norvale::testing::Sshd::Options options;
      options.sftpSubsystem = true;
      options.anyAddress = true;
      sshd = std::make_unique<norvale::testing::Sshd>(folder + "/sshd", options);
      if (!sshd->start()) error = "sshd: " + sshd->error();
    }).join();
    if (!error.empty()) return;
    // Forked while this process has one thread again.
    gSshdListener = sshd->pid();
    const pid_t parent = ::getpid();
    server = ::fork();
    if (server == 0) {
      ::signal(SIGTERM, endWithParent);
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) endWithParent(0);
      if (!link->enter(bench::VirtualLink::Side::Serving)) ::_exit(2);
      serve(data);
    }
    if (!error.empty()) return;
    // This thread reads, and what it starts from now on is on the reading side.
    if (!link->enter(bench::VirtualLink::Side::Reading)) {
      error = "cannot enter the reading namespace";
      return;
    }
    int probe = -1;
    if (!waitFor([&] { return (probe = connectTo(kRawPort)) >= 0; }, std::chrono::seconds(10))) {
      error = "the serving side does not answer across the link";
      return;
    }
    ::close(probe);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
      const auto start = Clock::now();
      const int fd = connectTo(kRawPort);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (fd >= 0) ::close(fd);
      best = std::min(best, ms);
    }
    rttMs = best;
  }

  ~World()
  {
    if (sshd) sshd->stop();
    sshd.reset();
    // Killed outright: its ending of sshd is for a run that ends without
    // this destructor.
    if (server > 0) {
      ::kill(server, SIGKILL);
      ::waitpid(server, nullptr, 0);
    }
    link.reset();
    if (!folder.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    }
  }
};

World& world()
{
  static World w;
  return w;
}

World* worldOrSkip(benchmark::State& state)
{
  World& w = world();
  if (!w.error.empty()) {
    state.SkipWithError(w.error.c_str());
    return nullptr;
  }
  return &w;
}

void reportLink(benchmark::State& state, const World& w, int kind, double seconds)
{
  state.counters["rtt_ms"] = w.rttMs;
  const double rate = seconds > 0 ? static_cast<double>(state.iterations()) * kFileBytes / seconds : 0;
  if (w.sftpRate[kind] > 0) state.counters["x_sftp"] = rate / w.sftpRate[kind];
}

// ---- the reading side -----------------------------------------------------------------

// The reading RPC server "client" with a channel across the link to the
// serving side's "home"; torn down as the loopback channel of the copy
// benchmark is.
class LinkReader {
public:
  LinkReader() : mClientThread("client", false, true), mOwner("channel owner", false, true)
  {
    mClientThread.Start();
    mOwner.Start();
    mClient = sl::RPC_Server::Create("client", false, false, false, {},
                                     sl::ChannelAttributes{sl::CB_RPC_SERVER, sl::RPC_Server::cChannelName,
                                                           mClientThread.getHandle()});
    std::promise<bool> connected;
    bench::runOn(mOwner, [&] {
      mConnecting = new sl::SourceSinkChannelFactory;
      mHub = std::make_unique<sl::UrpHub>(*mClient);
    });
    mConnecting->connect(
        sl::Url(std::string(bench::VirtualLink::cServingAddress), static_cast<unsigned>(kChannelPort)),
        &sl::SourceSinkChannelFactory::createTcpIpStack,
        [&](const bench::ChannelBetween::Channel& c) {
          mEnd = c;
          connected.set_value(true);
        },
        [&](hx::ErrorID) { connected.set_value(false); });
    auto done = connected.get_future();
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready || !done.get()) return;
    bench::runOn(mOwner, [this] { mHub->add(SmartPtr<sl::SourceSinkConnector>(mEnd.get())); });
    mUp = waitFor([this] { return mClient->channelState(mEnd->getId()) == sl::CONNECTOR_GRANTED; },
                  std::chrono::seconds(10));
  }
  ~LinkReader()
  {
    bench::runOn(mOwner, [this] {
      mHub->exit();
      mHub.reset();
      mEnd.reset();
    });
    bench::runOn(mOwner, [this] { mConnecting.reset(); });
    mOwner.FinishThread();
    sl::RPC_Server::Destroy(mClient);
    mClientThread.FinishThread();
  }
  LinkReader(const LinkReader&) = delete;
  LinkReader& operator=(const LinkReader&) = delete;

  bool up() const { return mUp; }
  sl::RPC_Server& client() { return *mClient; }

private:
  hx::threading::ThreadObj mClientThread;
  hx::threading::ThreadObj mOwner;
  sl::RPC_Server* mClient = nullptr;
  SmartPtr<sl::SourceSinkChannelFactory> mConnecting;
  std::unique_ptr<sl::UrpHub> mHub;
  bench::ChannelBetween::Channel mEnd;
  bool mUp = false;
};

// Reads "home/<kind>" whole through a master and a slave of a hash of their
// own per round (so no block comes from a cache), either in one read or
// with two reads of 128 KiB in flight; every byte is compared.
void readOverLink(benchmark::State& state, bool readAhead)
{
  World* w = worldOrSkip(state);
  if (!w) return;
  const int kind = static_cast<int>(state.range(0));
  const std::string& expected = w->data[kind];
  double seconds = 0;
  double openMs = 0;
  {
    LinkReader reader;
    if (!reader.up()) {
      state.SkipWithError("the channel across the link did not come up");
      return;
    }
    SmartPtr<sl::IExternizable> clientParent = anchorOf(sl::IS_CLIENT);
    int round = 0;
    for (auto _ : state) {
      const auto start = Clock::now();
      const std::string hash = std::string("link-") + kNames[kind] + "-" + std::to_string(round++);
      bench::StreamForReading stream =
          bench::openForReading(*clientParent, reader.client(), hash, std::string("home/") + kNames[kind]);
      if (stream.error) {
        state.SkipWithError(stream.error);
        break;
      }
      SmartPtr<BlockDeviceStreamClient>& slave = stream.slave;
      openMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      std::deque<std::uint32_t> inFlight;
      std::uint32_t next = 0;
      std::uint32_t got = 0;
      bool whole = true;
      const std::uint32_t each = readAhead ? kReadBytes : kFileBytes;
      auto issue = [&] {
        while (inFlight.size() < (readAhead ? kReadsInFlight : 1) && next < kFileBytes) {
          const std::uint32_t n = std::min(each, kFileBytes - next);
          inFlight.push_back(slave->read(next, n));
          next += n;
        }
      };
      issue();
      while (!inFlight.empty() && whole) {
        const int id = static_cast<int>(inFlight.front());
        std::pair<const hx::mem::MemoryAtomList*, hx::ErrorID> finished{nullptr, hx::NoError};
        whole = waitFor([&] {
          finished = slave->getFinishedReadRequest(id);
          return finished.first != nullptr;
        });
        if (!whole || finished.second != hx::NoError) {
          whole = false;
          break;
        }
        std::string bytes;
        finished.first->peek(bytes);
        whole = bytes.size() == std::min(each, kFileBytes - got) && expected.compare(got, bytes.size(), bytes) == 0;
        got += static_cast<std::uint32_t>(bytes.size());
        slave->removeFinishedReadRequest(id);
        inFlight.pop_front();
        issue();
      }
      seconds += std::chrono::duration<double>(Clock::now() - start).count();
      if (!whole || got != kFileBytes) {
        state.SkipWithError("the file did not arrive whole and unchanged");
        break;
      }
      slave->close();
      slave = nullptr;
      stream.master = nullptr;
    }
  }
  reportLink(state, *w, kind, seconds);
  state.counters["open_ms"] = state.iterations() ? openMs / static_cast<double>(state.iterations()) : 0;
  if (readAhead) {
    const double rate = seconds > 0 ? static_cast<double>(state.iterations()) * kFileBytes / seconds : 0;
    state.counters["ceiling_MBps"] = kReadsInFlight * kReadBytes / (w->rttMs / 1000.0) / 1e6;
    // A read's successor is asked only once all of it arrived: two reads
    // per round trip plus one read's time on the wire at the link's rate.
    if (w->rawRate > 0)
      state.counters["bound_MBps"] =
          kReadsInFlight * kReadBytes / (w->rttMs / 1000.0 + kReadBytes / w->rawRate) / 1e6;
    if (kind == 1 && w->rawPatternRate > 0) state.counters["x_raw_pattern"] = rate / w->rawPatternRate;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileBytes);
}

void BM_StreamReadOverLink(benchmark::State& state) { readOverLink(state, false); }
void BM_StreamReadAheadOverLink(benchmark::State& state) { readOverLink(state, true); }

// Debian's sftp getting the same file from the serving side's sshd: one
// whole run per iteration, key log-in, the copy compared.
void BM_SftpGetOverLink(benchmark::State& state)
{
  World* w = worldOrSkip(state);
  if (!w) return;
  const int kind = static_cast<int>(state.range(0));
  const std::string local = w->folder + "/got.bin";
  const std::string batch = w->folder + "/batch.txt";
  std::ofstream(batch) << "get " << w->files[kind] << " " << local << "\n";
  const std::vector<std::string> argv{"/usr/bin/sftp", "-F", "/dev/null", "-o", "BatchMode=yes",
                                      "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                                      "-o", "LogLevel=ERROR", "-o", "PasswordAuthentication=no",
                                      "-o", "IdentitiesOnly=yes", "-i", w->sshd->folder() + "/client_key",
                                      "-P", std::to_string(w->sshd->port()), "-b", batch,
                                      w->sshd->user() + "@" + bench::VirtualLink::cServingAddress};
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const int status = norvale::testing::runProgram(argv, w->folder + "/sftp.log");
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    state.PauseTiming();
    std::string copy;
    {
      std::ifstream in(local, std::ios::binary);
      copy.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::remove(local);
    state.ResumeTiming();
    if (status != 0 || copy != w->data[kind]) {
      state.SkipWithError("sftp failed or the copy differs (see sftp.log)");
      return;
    }
  }
  if (seconds > 0) w->sftpRate[kind] = static_cast<double>(state.iterations()) * kFileBytes / seconds;
  state.counters["rtt_ms"] = w->rttMs;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileBytes);
}

// The link's own rate: the random bytes through one plain TCP connection.
void BM_RawTcpOverLink(benchmark::State& state)
{
  World* w = worldOrSkip(state);
  if (!w) return;
  std::vector<char> buffer(1 << 20);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const int fd = connectTo(kRawPort);
    std::size_t got = 0;
    if (fd >= 0) noDelay(fd);
    if (fd >= 0 && ::write(fd, "c", 1) == 1) {
      for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
    }
    if (fd >= 0) ::close(fd);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    if (got != kFileBytes) {
      state.SkipWithError("the raw copy did not arrive whole");
      return;
    }
  }
  reportLink(state, *w, 1, seconds);
  if (seconds > 0) w->rawRate = static_cast<double>(state.iterations()) * kFileBytes / seconds;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileBytes);
}

// The read-ahead's pattern over plain TCP: two requests of 128 KiB in
// flight, the next asked once the front one arrived whole; every byte
// compared. What that pattern reaches on this link with no protocol work.
void BM_RawReadAheadOverLink(benchmark::State& state)
{
  World* w = worldOrSkip(state);
  if (!w) return;
  const std::string& expected = w->data[1];
  std::vector<char> buffer(kReadBytes);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const int fd = connectTo(kRawPort);
    bool whole = fd >= 0;
    if (whole) noDelay(fd);
    whole = whole && ::write(fd, "p", 1) == 1;
    std::deque<std::uint32_t> inFlight;
    std::uint32_t next = 0;
    std::uint32_t got = 0;
    auto issue = [&] {
      while (whole && inFlight.size() < kReadsInFlight && next < kFileBytes) {
        whole = writeFull(fd, reinterpret_cast<const char*>(&next), sizeof next);
        inFlight.push_back(next);
        next += std::min(kReadBytes, kFileBytes - next);
      }
    };
    issue();
    while (whole && !inFlight.empty()) {
      const std::uint32_t n = std::min(kReadBytes, kFileBytes - inFlight.front());
      whole = readFull(fd, buffer.data(), n) && expected.compare(inFlight.front(), n, buffer.data(), n) == 0;
      got += n;
      inFlight.pop_front();
      issue();
    }
    if (fd >= 0) ::close(fd);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    if (!whole || got != kFileBytes) {
      state.SkipWithError("the pattern's copy did not arrive whole and unchanged");
      return;
    }
  }
  reportLink(state, *w, 1, seconds);
  if (seconds > 0) w->rawPatternRate = static_cast<double>(state.iterations()) * kFileBytes / seconds;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileBytes);
}

// sftp first, so that the others can give their share of its rate.
BENCHMARK(BM_SftpGetOverLink)->Arg(1)->Arg(0)->ArgNames({"text0_random1"})->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawTcpOverLink)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadAheadOverLink)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamReadOverLink)->Arg(1)->Arg(0)->ArgNames({"text0_random1"})->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamReadAheadOverLink)->Arg(1)->Arg(0)->ArgNames({"text0_random1"})->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
