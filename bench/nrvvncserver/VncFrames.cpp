// Frames per second and bytes per frame of a 1920x1080 screen that changes
// fully every frame, served to a plain libvncclient viewer under raw, ZRLE
// and Tight:
//   - by the helper from an Xvfb of the benchmark's own (frames put with
//     XShmPutImage, the helper capturing with XShm and XDamage), and
//   - by a plain libvncserver server in this process fed the same frames by
//     memcpy (no X at all), the reference;
// and the capture alone (XShmGetImage of the screen) against a memcpy of
// its 8,294,400 bytes.
#include "NoisyFrames.h"
#include "support/VncTesting.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <netinet/in.h>
#include <rfb/rfb.h>
#include <rfb/rfbclient.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 4;
constexpr const char* kPassword = "bench-pw";
const char* const kEncodings[] = {"raw", "zrle", "tight"};

// A frame that has not arrived by then will not.
constexpr auto kFrameLimit = std::chrono::seconds(10);

void quiet(const char*, ...) {}

// Frames as 0x00RRGGBB (see NoisyFrames.h).
const std::vector<std::vector<std::uint32_t>>& frames()
{
  static const auto all = [] {
    std::vector<std::vector<std::uint32_t>> out(kFrames, std::vector<std::uint32_t>(std::size_t(kWidth) * kHeight));
    std::uint32_t seed = 12345;
    for (int f = 0; f < kFrames; ++f) {
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          out[f][std::size_t(y) * kWidth + x] = nvnc::bench::noisyPixel(f, x, y, kWidth, kHeight, seed);
        }
      }
    }
    return out;
  }();
  return all;
}

// A client pixel (red in the lowest byte) of frame f at index i.
std::uint32_t clientPixel(int f, std::size_t i)
{
  const std::uint32_t p = frames()[f][i];
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

// A plain viewer that reads updates until its framebuffer shows a frame.
class PlainViewer {
public:
  bool connect(int port, const char* encodings)
  {
    mClient = nvnc::test::newClient(port, encodings);
    mClient->GetPassword = [](rfbClient*) { return strdup(kPassword); };
    if (!rfbInitClient(mClient, nullptr, nullptr)) {
      mClient = nullptr;
      return false;
    }
    return true;
  }
  ~PlainViewer() { nvnc::test::releaseClient(mClient); }
  // Reads server messages until the framebuffer shows frame f (sampled
  // along the diagonal and the corners). False when the connection broke.
  bool waitFor(int f)
  {
    const auto end = std::chrono::steady_clock::now() + kFrameLimit;
    for (;;) {
      if (shows(f)) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      const int ready = WaitForMessage(mClient, 100000);
      if (ready < 0) return false;
      if (ready > 0 && !HandleRFBServerMessage(mClient)) return false;
    }
  }
  std::uint64_t bytesReceived() const { return nvnc::test::bytesReceived(mClient); }

private:
  bool shows(int f) const
  {
    if (mClient->frameBuffer == nullptr || mClient->width != kWidth || mClient->height != kHeight) return false;
    const auto* fb = reinterpret_cast<const std::uint32_t*>(mClient->frameBuffer);
    for (int k = 0; k < 64; ++k) {
      const std::size_t i = std::size_t(k * kHeight / 64) * kWidth + std::size_t(k * kWidth / 64);
      if ((fb[i] & 0xFFFFFF) != clientPixel(f, i)) return false;
    }
    // The fourth byte is padding; ZRLE's three-byte pixels leave it open.
    const std::size_t last = std::size_t(kWidth) * kHeight - 1;
    return (fb[0] & 0xFFFFFF) == clientPixel(f, 0) && (fb[last] & 0xFFFFFF) == clientPixel(f, last);
  }
  rfbClient* mClient = nullptr;
};

// The benchmark's X screen with a window over all of it that frames are
// put into through XShm.
class XScreen {
public:
  static XScreen& get()
  {
    static XScreen screen;
    return screen;
  }
  bool ready() const { return mReady; }
  void put(int f)
  {
    std::memcpy(mImage->data, frames()[f].data(), std::size_t(kWidth) * kHeight * 4);
    XShmPutImage(mDisplay, mWindow, mGc, mImage, 0, 0, 0, 0, kWidth, kHeight, False);
    XSync(mDisplay, False);
  }
  Display* display() const { return mDisplay; }

private:
  XScreen()
  {
    if (!nvnc::test::Xvfb::get().ready()) return;
    mDisplay = XOpenDisplay(nullptr);
    if (mDisplay == nullptr) return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    mWindow = XCreateWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, kWidth, kHeight, 0, CopyFromParent,
                            InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(mDisplay, mWindow);
    mGc = XCreateGC(mDisplay, mWindow, 0, nullptr);
    mImage = XShmCreateImage(mDisplay, DefaultVisual(mDisplay, 0), 24, ZPixmap, nullptr, &mShm, kWidth, kHeight);
    mShm.shmid = shmget(IPC_PRIVATE, std::size_t(mImage->bytes_per_line) * kHeight, IPC_CREAT | 0600);
    mShm.shmaddr = mImage->data = static_cast<char*>(shmat(mShm.shmid, nullptr, 0));
    mShm.readOnly = False;
    XShmAttach(mDisplay, &mShm);
    XSync(mDisplay, False);
    shmctl(mShm.shmid, IPC_RMID, nullptr);
    mReady = true;
  }
  Display* mDisplay = nullptr;
  Window mWindow = 0;
  GC mGc = nullptr;
  XImage* mImage = nullptr;
  XShmSegmentInfo mShm{};
  bool mReady = false;
};

void report(benchmark::State& state, std::uint64_t bytes)
{
  state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes_per_frame"] = double(bytes) / double(std::max<std::int64_t>(1, state.iterations()));
}

void HelperFromX(benchmark::State& state)
{
  XScreen& screen = XScreen::get();
  if (!screen.ready()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  nvnc::test::HelperProcess helper;
  if (!helper.startListening({}, kPassword)) {
    state.SkipWithError("the helper did not start");
    return;
  }
  PlainViewer viewer;
  if (!viewer.connect(helper.port(), kEncodings[state.range(0)])) {
    state.SkipWithError("no connection");
    return;
  }
  int f = 0;
  screen.put(f);
  viewer.waitFor(f);
  const std::uint64_t start = viewer.bytesReceived();
  for (auto _ : state) {
    f = (f + 1) % kFrames;
    screen.put(f);
    if (!viewer.waitFor(f)) {
      state.SkipWithError("connection lost");
      return;
    }
  }
  report(state, viewer.bytesReceived() - start);
  helper.write("stop\n");
  helper.wait();
}

// The reference: libvncserver alone, its framebuffer filled by memcpy.
void PlainServerFromMemory(benchmark::State& state)
{
  rfbLog = rfbErr = quiet;
  std::vector<std::uint32_t> frame(std::size_t(kWidth) * kHeight);
  char name[] = "reference";
  char* argv[] = {name, nullptr};
  int argc = 1;
  rfbScreenInfoPtr server = rfbGetScreen(&argc, argv, kWidth, kHeight, 8, 3, 4);
  // The same layout as the X screen's: blue in the lowest byte.
  server->serverFormat.redShift = 16;
  server->serverFormat.greenShift = 8;
  server->serverFormat.blueShift = 0;
  server->frameBuffer = reinterpret_cast<char*>(frame.data());
  const int port = nvnc::test::freePort();
  server->port = port;
  server->ipv6port = 0;
  server->listenInterface = htonl(INADDR_LOOPBACK);
  server->deferUpdateTime = 0;
  server->cursor = nullptr;
  static char password[] = "bench-pw";
  static char* passwords[] = {password, nullptr};
  server->authPasswdData = passwords;
  server->passwordCheck = rfbCheckPasswordByList;
  rfbInitServer(server);
  std::atomic<bool> stop{false};
  std::atomic<int> wanted{-1};
  // The server's thread copies each wanted frame in, as a capture would.
  std::thread loop([&] {
    int shown = -1;
    while (!stop) {
      const int f = wanted.load();
      if (f != shown && f >= 0) {
        std::memcpy(frame.data(), frames()[f].data(), frame.size() * 4);
        rfbMarkRectAsModified(server, 0, 0, kWidth, kHeight);
        shown = f;
      }
      rfbProcessEvents(server, f != shown ? 0 : 1000);
    }
  });
  {
    PlainViewer viewer;
    if (!viewer.connect(port, kEncodings[state.range(0)])) {
      state.SkipWithError("no connection");
    } else {
      int f = 0;
      wanted = f;
      viewer.waitFor(f);
      const std::uint64_t start = viewer.bytesReceived();
      for (auto _ : state) {
        f = (f + 1) % kFrames;
        wanted = f;
        if (!viewer.waitFor(f)) {
          state.SkipWithError("connection lost");
          break;
        }
      }
      report(state, viewer.bytesReceived() - start);
    }
    stop = true;
    loop.join();
  }
  rfbShutdownServer(server, TRUE);
  rfbScreenCleanup(server);
}

void CaptureXShm(benchmark::State& state)
{
  XScreen& screen = XScreen::get();
  if (!screen.ready()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  Display* display = screen.display();
  XShmSegmentInfo shm{};
  XImage* image = XShmCreateImage(display, DefaultVisual(display, 0), 24, ZPixmap, nullptr, &shm, kWidth, kHeight);
  shm.shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * kHeight, IPC_CREAT | 0600);
  shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
  XShmAttach(display, &shm);
  XSync(display, False);
  shmctl(shm.shmid, IPC_RMID, nullptr);
  for (auto _ : state) {
    XShmGetImage(display, DefaultRootWindow(display), image, 0, 0, AllPlanes);
    benchmark::DoNotOptimize(image->data[0]);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kWidth) * kHeight * 4);
  XShmDetach(display, &shm);
  shmdt(shm.shmaddr);
  image->data = nullptr;
  XDestroyImage(image);
}

void MemcpyScreen(benchmark::State& state)
{
  std::vector<std::uint8_t> from(std::size_t(kWidth) * kHeight * 4, 1), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(from.size()));
}

}  // namespace

// Arguments: 0 raw, 1 ZRLE, 2 Tight.
BENCHMARK(HelperFromX)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(PlainServerFromMemory)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// The X server does the capture's copying: real time, not this process's.
BENCHMARK(CaptureXShm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MemcpyScreen)->Unit(benchmark::kMillisecond)->UseRealTime();
