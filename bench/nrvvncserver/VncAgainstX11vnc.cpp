// The helper against Debian's x11vnc (both on libvncserver), each serving
// the benchmark's own 1920x1080x24 Xvfb while the same driver repaints a
// 960x540 area of it 60 times a second, each read by one libvncclient viewer
// that asks for incremental updates in a loop, under Tight, ZRLE and raw.
// Per case:
//   frames_per_s      framebuffer updates received per second
//   bytes_per_frame   bytes the viewer received per update
//   pixels_per_frame  pixels the updates carried, per update (x11vnc's
//                     updates may carry part of a repaint only)
//   cpu_ms_per_frame  the server's CPU time (user + system, /proc) per update
//   latency_p50_ms,
//   latency_p95_ms    from the painting of a marker of a new colour to the
//                     viewer's framebuffer showing it, over 50 markers
// Each x11vnc case also carries the helper's figures of the same encoding
// over x11vnc's (ratio_*): the helper's case runs just before it.
#include "NoisyFrames.h"
#include "support/VncTesting.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <rfb/rfbclient.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAreaWidth = 960;
constexpr int kAreaHeight = 540;
constexpr int kAnimationFrames = 8;
constexpr auto kPaintPeriod = std::chrono::microseconds(16667);
// The marker lies outside the changing area, so that only its own paint
// shows it.
constexpr int kMarkerX = 1600;
constexpr int kMarkerY = 900;
constexpr int kMarkerSide = 32;
constexpr int kMarkers = 50;
// Between one marker's arrival and the next marker.
constexpr auto kMarkerGap = std::chrono::milliseconds(30);
// Updates flow this long before the measurement starts.
constexpr auto kWarmUp = std::chrono::milliseconds(500);
// A marker or a first frame that has not arrived by then will not.
constexpr auto kArrivalLimit = std::chrono::seconds(10);
constexpr const char* kPassword = "bench-pw";

enum class Server { Ours, X11vnc };

// Marker k's colour as 0xRRGGBB: green alone tells the 50 apart, and none
// is the window's black.
std::uint32_t markerColour(int k) { return (std::uint32_t((k * 37) & 0xFF) << 16) | (std::uint32_t(255 - k) << 8) | 0x5A; }

// The same colour as the viewer keeps it (red in the lowest byte).
std::uint32_t markerInViewer(int k)
{
  const std::uint32_t c = markerColour(k);
  return ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
}

// The driver: a window over the whole screen whose top-left 960x540 area it
// repaints 60 times a second from its own thread and X connection, each
// frame a gradient with noise that differs from the last in every pixel
// (NoisyFrames.h);
// and the markers, painted from the caller's thread over a second
// connection.
class Driver {
public:
  bool start()
  {
    if (!nvnc::test::Xvfb::get().ready()) return false;
    mDisplay = XOpenDisplay(nullptr);
    mMarkerDisplay = XOpenDisplay(nullptr);
    if (mDisplay == nullptr || mMarkerDisplay == nullptr) return false;
    const int screen = DefaultScreen(mDisplay);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(mDisplay, screen);
    mWindow = XCreateWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, DisplayWidth(mDisplay, screen),
                            DisplayHeight(mDisplay, screen), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(mDisplay, mWindow);
    mGc = XCreateGC(mDisplay, mWindow, 0, nullptr);
    mImage = XShmCreateImage(mDisplay, DefaultVisual(mDisplay, screen), 24, ZPixmap, nullptr, &mShm, kAreaWidth,
                             kAreaHeight * kAnimationFrames);
    mShm.shmid = shmget(IPC_PRIVATE, std::size_t(mImage->bytes_per_line) * mImage->height, IPC_CREAT | 0600);
    mShm.shmaddr = mImage->data = static_cast<char*>(shmat(mShm.shmid, nullptr, 0));
    mShm.readOnly = False;
    XShmAttach(mDisplay, &mShm);
    XSync(mDisplay, False);
    shmctl(mShm.shmid, IPC_RMID, nullptr);
    fillFrames();
    mMarkerGc = XCreateGC(mMarkerDisplay, mWindow, 0, nullptr);
    mThread = std::thread([this] { paintLoop(); });
    return true;
  }
  ~Driver()
  {
    mStop = true;
    if (mThread.joinable()) mThread.join();
    if (mMarkerDisplay != nullptr) XCloseDisplay(mMarkerDisplay);
    if (mDisplay == nullptr) return;
    if (mImage != nullptr) {
      XShmDetach(mDisplay, &mShm);
      shmdt(mShm.shmaddr);
      mImage->data = nullptr;
      XDestroyImage(mImage);
    }
    XDestroyWindow(mDisplay, mWindow);
    XCloseDisplay(mDisplay);
  }
  // Paints marker k; the moment just before it goes to the X server.
  Clock::time_point paintMarker(int k)
  {
    XSetForeground(mMarkerDisplay, mMarkerGc, markerColour(k));
    const Clock::time_point painted = Clock::now();
    XFillRectangle(mMarkerDisplay, mWindow, mMarkerGc, kMarkerX, kMarkerY, kMarkerSide, kMarkerSide);
    XSync(mMarkerDisplay, False);
    return painted;
  }

private:
  void fillFrames()
  {
    std::uint32_t seed = 12345;
    for (int f = 0; f < kAnimationFrames; ++f) {
      for (int y = 0; y < kAreaHeight; ++y) {
        const std::size_t offset = std::size_t(f * kAreaHeight + y) * mImage->bytes_per_line;
        auto* row = reinterpret_cast<std::uint32_t*>(mImage->data + offset);
        for (int x = 0; x < kAreaWidth; ++x) row[x] = nvnc::bench::noisyPixel(f, x, y, kAreaWidth, kAreaHeight, seed);
      }
    }
  }
  void paintLoop()
  {
    Clock::time_point next = Clock::now();
    for (int f = 0; !mStop; f = (f + 1) % kAnimationFrames) {
      XShmPutImage(mDisplay, mWindow, mGc, mImage, 0, f * kAreaHeight, 0, 0, kAreaWidth, kAreaHeight, False);
      XSync(mDisplay, False);
      next += kPaintPeriod;
      std::this_thread::sleep_until(next);
    }
  }
  Display* mDisplay = nullptr;
  Display* mMarkerDisplay = nullptr;
  Window mWindow = 0;
  GC mGc = nullptr;
  GC mMarkerGc = nullptr;
  XImage* mImage = nullptr;
  XShmSegmentInfo mShm{};
  std::thread mThread;
  std::atomic<bool> mStop{false};
};

// Debian's x11vnc on the benchmark's display, with its defaults but for
// what makes the two servers do the same work: VNC authentication,
// 127.0.0.1 only, shared, no cursor drawn into the pixels.
class X11vncProcess {
public:
  bool start(int port)
  {
    mPort = port;
    const std::string portText = std::to_string(port);
    const std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    mPid = fork();
    if (mPid < 0) return false;
    if (mPid == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execlp("x11vnc", "x11vnc", "-norc", "-display", display.c_str(), "-rfbport", portText.c_str(), "-localhost",
             "-noipv6", "-passwd", kPassword, "-forever", "-shared", "-nocursor", "-quiet", nullptr);
      _exit(127);
    }
    const std::string wanted = "127.0.0.1:" + portText;
    return nvnc::test::eventually(
        [&] {
          const auto sockets = nvnc::test::listeningSockets(false);
          return std::find(sockets.begin(), sockets.end(), wanted) != sockets.end();
        },
        15000);
  }
  ~X11vncProcess()
  {
    if (mPid <= 0) return;
    // x11vnc's SIGTERM handler can deadlock in Xlib; what it holds (shared
    // memory included) is released by the kernel after a SIGKILL as well.
    kill(mPid, SIGTERM);
    int status = 0;
    bool reaped = false;
    nvnc::test::eventually([&] { return reaped = reaped || waitpid(mPid, &status, WNOHANG) == mPid; }, 2000);
    if (!reaped) {
      kill(mPid, SIGKILL);
      waitpid(mPid, &status, 0);
    }
  }
  pid_t pid() const { return mPid; }

private:
  pid_t mPid = -1;
  int mPort = 0;
};

// A server's CPU time so far (user + system of all its threads).
double cpuSeconds(pid_t pid)
{
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // After the name: state is field 3; utime and stime are 14 and 15.
  unsigned long long utime = 0, stime = 0;
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) utime = std::stoull(field);
    if (index == 15) stime = std::stoull(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The viewer: counts the updates and notes when the awaited marker shows.
class Viewer {
public:
  ~Viewer() { nvnc::test::releaseClient(mClient); }
  bool connect(int port, const char* encodings)
  {
    mClient = nvnc::test::newClient(port, encodings);
    rfbClientSetClientData(mClient, &kTag, this);
    mClient->GetPassword = [](rfbClient*) { return strdup(kPassword); };
    mClient->GotFrameBufferUpdate = [](rfbClient* client, int, int, int w, int h) {
      static_cast<Viewer*>(rfbClientGetClientData(client, &kTag))->mPixels += std::uint64_t(w) * std::uint64_t(h);
    };
    mClient->FinishedFrameBufferUpdate = [](rfbClient* client) {
      static_cast<Viewer*>(rfbClientGetClientData(client, &kTag))->finished();
    };
    if (!rfbInitClient(mClient, nullptr, nullptr)) {
      mClient = nullptr;
      return false;
    }
    return true;
  }
  // Reads updates until `done` holds or `limit` passes; false when the
  // connection broke or the limit passed first.
  template <typename Done>
  bool readUntil(Done done, Clock::time_point limit)
  {
    while (!done()) {
      if (Clock::now() > limit) return false;
      const int ready = WaitForMessage(mClient, 5000);
      if (ready < 0) return false;
      if (ready > 0 && !HandleRFBServerMessage(mClient)) return false;
    }
    return true;
  }
  void awaitMarker(int k)
  {
    mAwaited = k;
    mArrived = false;
  }
  bool arrived() const { return mArrived; }
  Clock::time_point arrival() const { return mArrival; }
  std::uint64_t frames() const { return mFrames; }
  std::uint64_t pixels() const { return mPixels; }
  std::uint64_t bytesReceived() const { return nvnc::test::bytesReceived(mClient); }

private:
  void finished()
  {
    ++mFrames;
    if (mArrived || mAwaited < 0 || mClient->frameBuffer == nullptr) return;
    const auto* fb = reinterpret_cast<const std::uint32_t*>(mClient->frameBuffer);
    const std::size_t centre = std::size_t(kMarkerY + kMarkerSide / 2) * mClient->width + kMarkerX + kMarkerSide / 2;
    // The fourth byte is padding; ZRLE's three-byte pixels leave it open.
    if ((fb[centre] & 0xFFFFFF) == markerInViewer(mAwaited)) {
      mArrived = true;
      mArrival = Clock::now();
    }
  }
  static inline int kTag = 0;
  rfbClient* mClient = nullptr;
  std::uint64_t mFrames = 0;
  std::uint64_t mPixels = 0;
  int mAwaited = -1;
  bool mArrived = false;
  Clock::time_point mArrival;
};

struct Figures {
  double framesPerSecond = 0;
  double bytesPerFrame = 0;
  double pixelsPerFrame = 0;
  double cpuMsPerFrame = 0;
  double latencyP50Ms = 0;
  double latencyP95Ms = 0;
};

// The helper's figures per encoding, for the x11vnc case after it.
std::map<std::string, Figures>& oursByEncoding()
{
  static std::map<std::string, Figures> figures;
  return figures;
}

double percentile(std::vector<double> values, double p)
{
  std::sort(values.begin(), values.end());
  const std::size_t index = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
  return values[index];
}

// One measurement: updates flow during 50 markers, each awaited, with a
// short pause after each arrival.
bool measure(Driver& driver, Viewer& viewer, pid_t server, Figures& out, std::string& error)
{
  const auto warm = Clock::now() + kWarmUp;
  if (!viewer.readUntil([&] { return viewer.frames() > 0 && Clock::now() >= warm; }, warm + kArrivalLimit)) {
    error = "no first frame";
    return false;
  }
  const std::uint64_t frames0 = viewer.frames();
  const std::uint64_t bytes0 = viewer.bytesReceived();
  const std::uint64_t pixels0 = viewer.pixels();
  const double cpu0 = cpuSeconds(server);
  const auto start = Clock::now();
  std::vector<double> latencies;
  for (int k = 0; k < kMarkers; ++k) {
    viewer.awaitMarker(k);
    const Clock::time_point painted = driver.paintMarker(k);
    if (!viewer.readUntil([&] { return viewer.arrived(); }, painted + kArrivalLimit)) {
      error = "marker " + std::to_string(k) + " did not arrive";
      return false;
    }
    latencies.push_back(std::chrono::duration<double, std::milli>(viewer.arrival() - painted).count());
    const auto pauseEnd = Clock::now() + kMarkerGap;
    if (!viewer.readUntil([&] { return Clock::now() >= pauseEnd; }, pauseEnd + kArrivalLimit)) {
      error = "connection lost";
      return false;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double frames = double(std::max<std::uint64_t>(1, viewer.frames() - frames0));
  out.framesPerSecond = frames / seconds;
  out.bytesPerFrame = double(viewer.bytesReceived() - bytes0) / frames;
  out.pixelsPerFrame = double(viewer.pixels() - pixels0) / frames;
  out.cpuMsPerFrame = (cpuSeconds(server) - cpu0) * 1000.0 / frames;
  out.latencyP50Ms = percentile(latencies, 0.5);
  out.latencyP95Ms = percentile(latencies, 0.95);
  return true;
}

void Serve(benchmark::State& state, Server which, const char* encoding)
{
  Driver driver;
  if (!driver.start()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  nvnc::test::HelperProcess helper;
  X11vncProcess x11vnc;
  int port = 0;
  pid_t pid = -1;
  if (which == Server::Ours) {
    if (!helper.startListening({}, kPassword)) {
      state.SkipWithError("the helper did not start");
      return;
    }
    port = helper.port();
    pid = helper.pid();
  } else {
    port = nvnc::test::freePort();
    if (!x11vnc.start(port)) {
      state.SkipWithError("x11vnc did not start");
      return;
    }
    pid = x11vnc.pid();
  }
  Figures figures;
  for (auto _ : state) {
    Viewer viewer;
    if (!viewer.connect(port, encoding)) {
      state.SkipWithError("no connection");
      return;
    }
    const auto start = Clock::now();
    std::string error;
    if (!measure(driver, viewer, pid, figures, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["frames_per_s"] = figures.framesPerSecond;
  state.counters["bytes_per_frame"] = figures.bytesPerFrame;
  state.counters["pixels_per_frame"] = figures.pixelsPerFrame;
  state.counters["cpu_ms_per_frame"] = figures.cpuMsPerFrame;
  state.counters["latency_p50_ms"] = figures.latencyP50Ms;
  state.counters["latency_p95_ms"] = figures.latencyP95Ms;
  if (which == Server::Ours) {
    oursByEncoding()[encoding] = figures;
  } else if (auto it = oursByEncoding().find(encoding); it != oursByEncoding().end()) {
    const Figures& ours = it->second;
    state.counters["ratio_fps"] = ours.framesPerSecond / figures.framesPerSecond;
    state.counters["ratio_bytes"] = ours.bytesPerFrame / figures.bytesPerFrame;
    state.counters["ratio_cpu"] = ours.cpuMsPerFrame / std::max(1e-9, figures.cpuMsPerFrame);
    state.counters["ratio_p50"] = ours.latencyP50Ms / figures.latencyP50Ms;
    state.counters["ratio_p95"] = ours.latencyP95Ms / figures.latencyP95Ms;
  }
  if (which == Server::Ours) {
    helper.write("stop\n");
    helper.wait();
  }
}

}  // namespace

// The helper's case of an encoding runs just before x11vnc's.
BENCHMARK_CAPTURE(Serve, ours_tight, Server::Ours, "tight")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Serve, x11vnc_tight, Server::X11vnc, "tight")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Serve, ours_zrle, Server::Ours, "zrle")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Serve, x11vnc_zrle, Server::X11vnc, "zrle")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Serve, ours_raw, Server::Ours, "raw")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Serve, x11vnc_raw, Server::X11vnc, "raw")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
