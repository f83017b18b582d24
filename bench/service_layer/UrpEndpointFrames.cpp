// The URP endpoint's frames: a 1920 × 1080 desktop whose bitmap content
// changes a tenth per frame (a 480 × 432 area of photo-like pixels that
// moves over eight places), each frame handed over once the last one was
// shown. Measured per frame from the change at the source to the first
// surface signal over the changed area and to the signal that completes it;
// frames per second are frames over the summed times to completion.
// - URP: the real endpoint ("UrpClientService") over the local route
//   (127.0.0.1) to the URP test peer, whose feeder window manager of the
//   relay store holds a window with a bitmap content; the change is the
//   encoded delta fed to that content (encoding is the sharing peer's work
//   and stays outside the time).
// - One process: the same deltas fed to a bitmap content of the viewer's
//   store in a window manager on this thread, no channel; the signal is the
//   manager's invalid-region event that the endpoint turns into its
//   surface signals.
// - VNC: the VNC endpoint on the same picture from the libvncserver test
//   server through its loopback forwarder (the viewer's encoding choice);
//   the change is the server's framebuffer write, the server encodes after
//   it (inside the time).
// All three run in the same process and the same run, on the program's
// application object and the real layer timer (the relay's and the
// painting flush's periods count, as they do for the user).
// The content before Qt: Qt's keyword macros would rewrite its signals.
#include "applicationsharing/BmpContentTesting.h"
#include "ScreenFrames.h"

#include "applicationsharing/PaintTreeTesting.h"
#include "remoteAccess/support/ForwardingNetwork.h"
#include "remoteAccess/support/TestRfbServer.h"
#include "remoteAccess/support/UrpEndpointFixture.h"

#include "CooperativeSleep.h"
#include "private/TiremCoreApplication.h"
#include "remoteAccess/urp/UrpClientServiceImpl.h"
#include "remoteAccess/urp/UrpRemoteAccessEndpoint.h"
#include "remoteAccess/vnc/VncRemoteAccessEndpoint.h"
#include "service/ServiceRepository.h"
#include "time/LayerTimer.h"

#include <QRect>
#include <QRegion>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using service::testing::TileSender;

constexpr int kW = benchframes::kWidth, kH = benchframes::kHeight;
// A tenth of the desktop in whole 16 × 16 tiles.
constexpr int kAreaW = 480, kAreaH = 432;
constexpr int kFrames = 60;
constexpr int kLimitMs = 20000;
constexpr const char* kToken = "bench-token-4471";
constexpr const char* kVncPassword = "bench-pw";

// The program's application object and the process's layer timer, made
// once and kept to the process's end (the endpoints post to its thread).
void ensureApplication()
{
  static hx::TiremCoreApplication* const app = [] {
    hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
    return new hx::TiremCoreApplication("bench_UrpEndpointFrames");
  }();
  (void)app;
}

// The changed area of frame n (n ≥ 1).
hx::Rect areaOf(int n)
{
  const int x = (n % 4) * kAreaW, y = 96 + ((n / 4) % 2) * kAreaH;
  return hx::Rect(x, y, x + kAreaW, y + kAreaH);
}

// The desktop of frame 0: a gradient with flat windows.
std::uint32_t basePixel(int x, int y)
{
  for (int w = 0; w < 3; ++w) {
    const int left = 80 + 500 * w, top = 60 + 220 * w;
    if (x >= left && x < left + 900 && y >= top && y < top + 600)
      return y < top + 28 ? 0xD8DCE2u : 0xECECECu - static_cast<std::uint32_t>(0x101010 * w);
  }
  return static_cast<std::uint32_t>(0x22 + y * 0x40 / kH) << 16 | static_cast<std::uint32_t>(0x46 + y * 0x40 / kH) << 8 |
         static_cast<std::uint32_t>(0x78 + y * 0x40 / kH);
}

// The picture every source shows: the base desktop, then each frame's area
// painted anew.
struct Picture {
  Picture() : bitmap(new hx::Bitmap(kW, kH, false, false))
  {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) bitmap->row(y)[x] = basePixel(x, y);
  }
  void paint(int n)
  {
    std::mt19937 rng(static_cast<unsigned>(300 + n));
    const hx::Rect area = areaOf(n);
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        bitmap->row(y)[x] = benchframes::detail::photoPixel(x + 6 * n, y + 2 * n, rng, n);
  }
  std::uint32_t pixel(int x, int y) const { return bitmap->row(y)[x] & 0x00FFFFFFu; }

  hx::BitmapPtr bitmap;
};

// What the viewer announced of the awaited area, on the main thread: when
// the first announcement over it came and when the last piece of it did.
class Announced : public hx::delegate::CallBack {
public:
  ~Announced() override { disconnect_all(); }
  void expect(const hx::Rect& area)
  {
    mArea = QRect(area.left, area.top, area.width(), area.height());
    mSeen = QRegion();
    first = done = Clock::time_point();
  }
  void onSurface(const QRect& r)
  {
    if (!r.intersects(mArea)) return;
    const Clock::time_point now = Clock::now();
    if (first == Clock::time_point()) first = now;
    mSeen += r.intersected(mArea);
    if (done == Clock::time_point() && mSeen == QRegion(mArea)) done = now;
  }
  void onRegion(const SmartPtr<hx::Region>& region)
  {
    if (!region) return;
    hx::Rectlist rects;
    region->GetRegionData(rects, true, true, 0);
    for (const hx::Rect& r : rects) onSurface(QRect(r.left, r.top, r.width(), r.height()));
  }
  bool shown() const { return done != Clock::time_point(); }

  Clock::time_point first, done;

private:
  QRect mArea;
  QRegion mSeen;
};

bool pumpUntilShown(const Announced& announced)
{
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kLimitMs);
  while (!announced.shown()) {
    if (Clock::now() > end) return false;
    performSleepEx(0);
  }
  return true;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values)
{
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One frame after another: `change(n, area)` hands frame n over and returns
// the moment it did; the announcement is awaited on this thread.
template <class Prepare, class Change>
void frames(benchmark::State& state, Announced& announced, Prepare&& prepare, Change&& change)
{
  std::vector<double> toSignal, toShown;
  double total = 0;
  int n = 1;
  for (auto _ : state) {
    prepare(n);
    announced.expect(areaOf(n));
    const Clock::time_point start = change(n);
    if (!pumpUntilShown(announced)) return state.SkipWithError(("frame " + std::to_string(n) + " not shown").c_str());
    toSignal.push_back(ms(announced.first - start));
    toShown.push_back(ms(announced.done - start));
    total += toShown.back();
    state.SetIterationTime(toShown.back() / 1000.0);
    ++n;
  }
  state.counters["signal_ms"] = median(toSignal);
  state.counters["shown_ms"] = median(toShown);
  state.counters["fps"] = total > 0 ? 1000.0 * double(toShown.size()) / total : 0;
}

// Frames whose change is the encoded delta of the run's picture, handed to
// `feed`, which returns the moment it did; encoding stays outside the time.
template <class Run, class Feed>
void deltaFrames(benchmark::State& state, Run& run, Feed&& feed)
{
  service::testing::RegionMessage delta;
  frames(
      state, run.announced,
      [&](int n) {
        run.picture.paint(n);
        delta = run.sender.encode(*run.picture.bitmap, areaOf(n));
      },
      [&](int) { return feed(delta); });
}

// ---- URP ----

// The feeder's desktop "bench" of the whole size with one window whose
// bitmap content the frames reach, selected in place of the feeder's small
// desktop.
struct UrpRun {
  UrpRun()
  {
    ensureApplication();
    peer = std::make_unique<service::testing::UrpTestPeer>(kToken);
    if (!peer->ready()) return;
    feeder = std::make_unique<service::testing::UrpFeeder>(*peer);
    onPeer([&] {
      root = service::testing::relayNode(10, hx::Region(hx::Rect(0, 0, kW, kH)), service::SHOW_SHAPE, 0);
      window = service::testing::relayNode(11, hx::Region(hx::Rect(0, 0, kW, kH)), service::SHOW_CONTENT, 0);
      content = SmartPtr<service::testing::RelayBmpContent>(new service::testing::RelayBmpContent());
      SmartPtr<service::WindowContentRMI> held(content.get());
      window->OnSetContentEvent(held);
      root->OnAddChildEvent(window);
      service::testing::feed(*content, sender.encode(*picture.bitmap, hx::Rect(0, 0, kW, kH)));
      feeder->manager->OnAddDesktopEvent("bench", root, false, 0);
      feeder->manager->OnSelectDesktopEvent("bench");
    });
    repository = std::make_unique<service::ServiceRepository>();
    network = SmartPtr<service::testing::FakeNetwork>(new service::testing::FakeNetwork);
    network->setConnected(true);
    repository->registerType(service::NetworkConnectionService::cServiceName,
                             SmartPtr<service::Service>(network.get()));
    repository->registerType<service::UrpClientServiceImpl>();
    holder = repository->instance<service::UrpClientService>()->createRemoteAccessEndpoint();
    holder->surfaceChangedSignal.connect(&announced, &Announced::onSurface, hx::threading::currentThreadInfo());
    const std::string base = "urp://127.0.0.1:" + std::to_string(peer->localPort.load()) + "/peer/";
    sl::Url screen(base + "urpWndMngr");
    screen.setPassphrase(kToken);
    announced.expect(hx::Rect(0, 0, kW, kH));
    holder->connectAppsharing(screen, sl::Url(base + "urpInputControl"));
    ok = pumpUntilShown(announced);
  }
  ~UrpRun()
  {
    announced.disconnect_all();
    holder.reset();
    if (feeder)
      onPeer([&] {
        content.reset();
        window.reset();
        root.reset();
      });
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(20);
    while (Clock::now() < end) performSleepEx(0);
    feeder.reset();
    peer.reset();
    repository.reset();
    network.reset();
  }

  // Runs `fn` on the peer's thread and waits here until it ran: the
  // feeder's own wait may end early on this thread when calls posted to it
  // arrive meanwhile.
  void onPeer(const std::function<void()>& fn)
  {
    std::atomic<bool> ran{false};
    feeder->onPeer([&] {
      fn();
      ran = true;
    });
    while (!ran.load()) performSleepEx(0);
  }

  Picture picture;
  TileSender sender;
  std::unique_ptr<service::testing::UrpTestPeer> peer;
  std::unique_ptr<service::testing::UrpFeeder> feeder;
  SmartPtr<service::testing::RelayNode> root, window;
  SmartPtr<service::testing::RelayBmpContent> content;
  std::unique_ptr<service::ServiceRepository> repository;
  SmartPtr<service::testing::FakeNetwork> network;
  boost::shared_ptr<service::IRemoteAccessEndpoint> holder;
  Announced announced;
  bool ok = false;
};

void BM_UrpEndpointLocalRoute(benchmark::State& state)
{
  UrpRun run;
  if (!run.ok) return state.SkipWithError("the feeder's first picture was not shown");
  deltaFrames(state, run, [&](const service::testing::RegionMessage& delta) {
    Clock::time_point start;
    run.onPeer([&] {
      start = Clock::now();
      service::testing::feed(*run.content, delta);
    });
    return start;
  });
}

// ---- one process ----

using ViewerStore = service::testing::PaintStore;
using ViewerContent = ViewerStore::WindowBmpContentType;

struct InProcessRun {
  InProcessRun()
  {
    ensureApplication();
    manager = SmartPtr<service::testing::PaintManager>(new service::testing::PaintManager(std::string("urpWndMngr")));
    manager->GetInvalidRegionEvent().connect(&announced, &Announced::onRegion, hx::threading::currentThreadInfo());
    SmartPtr<service::testing::PaintNode> root = service::testing::paintNode(1, hx::Rect(0, 0, kW, kH), 0);
    SmartPtr<service::testing::PaintNode> window =
        service::testing::paintNode(2, hx::Rect(0, 0, kW, kH), 0, service::SHOW_CONTENT, 0);
    content = SmartPtr<ViewerContent>(new ViewerContent());
    SmartPtr<service::WindowContentRMI> held(content.get());
    window->OnSetContentEvent(held);
    root->OnAddChildEvent(window);
    service::testing::feed(*content, sender.encode(*picture.bitmap, hx::Rect(0, 0, kW, kH)));
    announced.expect(hx::Rect(0, 0, kW, kH));
    manager->OnAddDesktopEvent("bench", root, false, 0);
    manager->OnSelectDesktopEvent("bench");
    ok = pumpUntilShown(announced);
  }
  ~InProcessRun()
  {
    announced.disconnect_all();
    manager = nullptr;
    content = nullptr;
  }

  Picture picture;
  TileSender sender;
  SmartPtr<service::testing::PaintManager> manager;
  SmartPtr<ViewerContent> content;
  Announced announced;
  bool ok = false;
};

void BM_SameDeltasInOneProcess(benchmark::State& state)
{
  InProcessRun run;
  if (!run.ok) return state.SkipWithError("the first picture was not shown");
  deltaFrames(state, run, [&](const service::testing::RegionMessage& delta) {
    const Clock::time_point start = Clock::now();
    service::testing::feed(*run.content, delta);
    return start;
  });
}

// ---- VNC ----

struct VncRun {
  VncRun() : server(kW, kH, kVncPassword)
  {
    ensureApplication();
    repository.registerType<service::testing::ForwardingNetwork>();
    endpoint = std::make_unique<service::VncRemoteAccessEndpoint>(repository);
    endpoint->surfaceChangedSignal.connect(&announced, &Announced::onSurface, hx::threading::currentThreadInfo());
    announced.expect(hx::Rect(0, 0, kW, kH));
    endpoint->connect(sl::Url("vnc://127.0.0.1:" + std::to_string(server.port()), "", kVncPassword, ""));
    const hx::BitmapPtr first = picture.bitmap;
    server.paint([first](int x, int y) { return first->row(y)[x] & 0x00FFFFFFu; });
    ok = pumpUntilShown(announced);
  }
  ~VncRun()
  {
    announced.disconnect_all();
    endpoint.reset();
  }

  Picture picture;
  service::testing::TestRfbServer server;
  service::ServiceRepository repository;
  std::unique_ptr<service::VncRemoteAccessEndpoint> endpoint;
  Announced announced;
  bool ok = false;
};

void BM_VncEndpointSamePicture(benchmark::State& state)
{
  VncRun run;
  if (!run.ok) return state.SkipWithError("the server's first picture was not shown");
  frames(
      state, run.announced, [&](int n) { run.picture.paint(n); },
      [&](int n) {
        // The server reads the area from its own copy.
        const hx::Rect area = areaOf(n);
        auto pixels = std::make_shared<std::vector<std::uint32_t>>();
        pixels->reserve(static_cast<std::size_t>(kAreaW) * kAreaH);
        for (int y = area.top; y < area.bottom; ++y)
          for (int x = area.left; x < area.right; ++x) pixels->push_back(run.picture.pixel(x, y));
        const Clock::time_point start = Clock::now();
        run.server.paintRect(area.left, area.top, kAreaW, kAreaH, [pixels, area](int x, int y) {
          return (*pixels)[static_cast<std::size_t>(y - area.top) * kAreaW + static_cast<std::size_t>(x - area.left)];
        });
        return start;
      });
}

}  // namespace

BENCHMARK(BM_UrpEndpointLocalRoute)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kFrames)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_SameDeltasInOneProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kFrames)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_VncEndpointSamePicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kFrames)->Repetitions(3)->ReportAggregatesOnly(true);
