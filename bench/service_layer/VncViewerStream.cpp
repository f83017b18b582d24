// A 1920×1080 full-screen update stream from a libvncserver server on
// loopback under raw, ZRLE and Tight: the VNC viewer endpoint (decode, red
// and blue swap, paint into its image, surface signal) against libvncclient
// alone decoding into its framebuffer, in the same run (frames/s and MB/s of
// pixels shown). Also the latency from the server's update to the endpoint's
// surface signal, and the CPU the endpoint's message loop takes while the
// server is idle.
#include "CooperativeSleep.h"
#include "private/TiremCoreApplication.h"
#include "remoteAccess/support/ForwardingNetwork.h"
#include "remoteAccess/support/TestRfbServer.h"
#include "remoteAccess/vnc/VncRemoteAccessEndpoint.h"
#include "service/ServiceRepository.h"

#include <benchmark/benchmark.h>

#include <rfb/rfbclient.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using service::testing::ForwardingNetwork;
using service::testing::TestRfbServer;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kFrameBytes = double(kWidth) * kHeight * 4;

// A frame that differs from the last everywhere, with areas of flat colour
// and gradients as a desktop has.
std::function<std::uint32_t(int, int)> frame(int n)
{
  return [n](int x, int y) -> std::uint32_t {
    if ((x / 64 + y / 64 + n) % 3 == 0) return 0x204080u + static_cast<std::uint32_t>(n % 50);
    return static_cast<std::uint32_t>(((x + n) & 0xFF) << 16 | ((y + n) & 0xFF) << 8 | ((x ^ y ^ n) & 0xFF));
  };
}

std::atomic<long long> gPainted{0};
std::atomic<long long> gFirstSignalNs{0};

long long nowNs()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Counts the area the endpoint reported, on the message thread itself.
class AreaCounter : public hx::delegate::CallBack {
public:
  ~AreaCounter() override { disconnect_all(); }
  void onSurface(const QRect& r)
  {
    long long expected = 0;
    gFirstSignalNs.compare_exchange_strong(expected, nowNs());
    gPainted += static_cast<long long>(r.width()) * r.height();
  }
};

bool waitPainted(long long target)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (gPainted.load() < target) {
    if (std::chrono::steady_clock::now() > end) return false;
    performSleepEx(0);
  }
  return true;
}

struct EndpointRun {
  explicit EndpointRun(int encoding) : server(kWidth, kHeight, "bench-pw")
  {
    server.forceEncoding(encoding);
    repository.registerType<ForwardingNetwork>();
    endpoint = std::make_unique<service::VncRemoteAccessEndpoint>(repository);
    endpoint->surfaceChangedSignal.connect(&counter, &AreaCounter::onSurface);
    gPainted = 0;
    endpoint->connect(sl::Url("vnc://127.0.0.1:" + std::to_string(server.port()), "", "bench-pw", ""));
    server.paint(frame(0));
    ok = waitPainted(static_cast<long long>(kWidth) * kHeight);
  }
  ~EndpointRun() { endpoint.reset(); }
  hx::TiremCoreApplication app{"bench_VncViewerStream"};
  TestRfbServer server;
  service::ServiceRepository repository;
  AreaCounter counter;
  std::unique_ptr<service::VncRemoteAccessEndpoint> endpoint;
  bool ok = false;
};

void EndpointStream(benchmark::State& state)
{
  EndpointRun run(static_cast<int>(state.range(0)));
  if (!run.ok) {
    state.SkipWithError("no first frame");
    return;
  }
  int n = 1;
  for (auto _ : state) {
    const long long target = gPainted.load() + static_cast<long long>(kWidth) * kHeight;
    run.server.paint(frame(n++));
    if (!waitPainted(target)) {
      state.SkipWithError("frame lost");
      return;
    }
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["MB/s"] =
      benchmark::Counter(double(state.iterations()) * kFrameBytes / 1e6, benchmark::Counter::kIsRate);
}

// libvncclient alone: its own loop and framebuffer, nothing drawn.
std::atomic<long long> gLibraryArea{0};
void countLibraryArea(rfbClient*, int, int, int w, int h) { gLibraryArea += static_cast<long long>(w) * h; }

void LibraryStream(benchmark::State& state)
{
  TestRfbServer server(kWidth, kHeight, "bench-pw");
  server.forceEncoding(static_cast<int>(state.range(0)));
  rfbClient* client = rfbGetClient(8, 3, 4);
  client->GotFrameBufferUpdate = countLibraryArea;
  client->GetPassword = [](rfbClient*) { return strdup("bench-pw"); };
  client->canHandleNewFBSize = TRUE;
  std::string address = "127.0.0.1:" + std::to_string(server.port());
  char program[] = "bench";
  char* argv[] = {program, address.data(), nullptr};
  int argc = 2;
  if (!rfbInitClient(client, &argc, argv)) {
    state.SkipWithError("no connection");
    return;
  }
  gLibraryArea = 0;
  auto pumpUntil = [&](long long target) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (gLibraryArea.load() < target && std::chrono::steady_clock::now() < end) {
      if (WaitForMessage(client, 500) > 0 && !HandleRFBServerMessage(client)) return false;
    }
    return gLibraryArea.load() >= target;
  };
  server.paint(frame(0));
  bool ok = pumpUntil(static_cast<long long>(kWidth) * kHeight);
  int n = 1;
  for (auto _ : state) {
    if (!ok) break;
    const long long target = gLibraryArea.load() + static_cast<long long>(kWidth) * kHeight;
    server.paint(frame(n++));
    ok = pumpUntil(target);
  }
  if (!ok) state.SkipWithError("frame lost");
  std::free(client->frameBuffer);
  client->frameBuffer = nullptr;
  rfbClientCleanup(client);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["MB/s"] =
      benchmark::Counter(double(state.iterations()) * kFrameBytes / 1e6, benchmark::Counter::kIsRate);
}

// From the server's paint of a small change to the first surface signal.
void UpdateLatency(benchmark::State& state)
{
  EndpointRun run(rfbEncodingRaw);
  if (!run.ok) {
    state.SkipWithError("no first frame");
    return;
  }
  double totalUs = 0;
  int n = 1;
  for (auto _ : state) {
    gFirstSignalNs = 0;
    const long long start = nowNs();
    run.server.markChanged((n * 16) % 1800, 100, 16, 16);
    ++n;
    while (gFirstSignalNs.load() == 0) performSleepEx(0);
    totalUs += double(gFirstSignalNs.load() - start) / 1000.0;
  }
  state.counters["latency_us"] = totalUs / double(state.iterations());
}

// Process CPU time per second of wall time while connected and idle.
void IdleLoopCpu(benchmark::State& state)
{
  EndpointRun run(rfbEncodingRaw);
  if (!run.ok) {
    state.SkipWithError("no first frame");
    return;
  }
  auto cpuSeconds = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    const double c0 = cpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    cpu += cpuSeconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  }
  // Includes the test server's own 1 ms event loop.
  state.counters["cpu_share_%"] = 100.0 * cpu / wall;
}

}  // namespace

BENCHMARK(EndpointStream)->Arg(rfbEncodingRaw)->Arg(rfbEncodingZRLE)->Arg(rfbEncodingTight)->UseRealTime()->MinTime(2.0);
BENCHMARK(LibraryStream)->Arg(rfbEncodingRaw)->Arg(rfbEncodingZRLE)->Arg(rfbEncodingTight)->UseRealTime()->MinTime(2.0);
BENCHMARK(UpdateLatency)->UseRealTime()->Iterations(200);
BENCHMARK(IdleLoopCpu)->UseRealTime()->Iterations(4);
