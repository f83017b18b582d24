// The VNC viewer endpoint against the test RFB server through a forwarded
// loopback port: the picture under each encoding, the surface and geometry
// heard, the monitor list in all its forms, resizes, authentication,
// failures, time-outs and the connection life cycle.
#include "remoteAccess/support/ImagePatterns.h"
#include "remoteAccess/support/VncFixture.h"
#include "remoteAccess/support/XvncProcess.h"
#include "remoteAccess/vnc/VncKeyExchangeGuard.h"

#include <rfb/rfbproto.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cmath>
#include <random>
#include <sstream>
#include <thread>

namespace {

using service::testing::TestRfbServer;
using service::testing::fewColours;
using service::testing::imageEquals;
using service::testing::mismatchOf;
using service::testing::VncFixture;
using Monitor = TestRfbServer::Monitor;

// Smooth gradients with a little noise, as a photograph has.
std::uint32_t photographic(int x, int y)
{
  const int n = static_cast<int>((static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u) >> 29);
  const int r = std::clamp(x * 4 + n, 0, 255);
  const int g = std::clamp(y * 5 + n, 0, 255);
  const int b = std::clamp(255 - x * 2 - y * 2 + n, 0, 255);
  return static_cast<std::uint32_t>(r << 16 | g << 8 | b);
}

double psnr(const QImage& image, std::uint32_t (*pixel)(int, int))
{
  double sum = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb got = image.pixel(x, y);
      const std::uint32_t want = pixel(x, y);
      const double dr = qRed(got) - int(want >> 16 & 0xFF);
      const double dg = qGreen(got) - int(want >> 8 & 0xFF);
      const double db = qBlue(got) - int(want & 0xFF);
      sum += dr * dr + dg * dg + db * db;
    }
  const double mse = sum / (3.0 * image.width() * image.height());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class VncEndpoint : public VncFixture {};

struct EncodingCase {
  const char* name;
  int encoding;
};

class VncEncodings : public VncFixture, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(VncEncodings, TheImageIsTheServersPatternExactly)
{
  server->forceEncoding(GetParam().encoding);
  server->paint(fewColours);
  ASSERT_TRUE(connectAndWait());
  ASSERT_TRUE(waitUntil([&] { return imageEquals(endpoint->image().get(), 64, 48, fewColours); }))
      << mismatchOf(endpoint->image().get(), 64, 48, fewColours);
  const QImage& image = *endpoint->image();
  EXPECT_EQ(image.format(), QImage::Format_RGB32);
  EXPECT_EQ(image.pixel(3, 3) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(60, 3) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(image.pixel(3, 30) & 0xFFFFFF, 0x0000FFu);
}

INSTANTIATE_TEST_SUITE_P(All, VncEncodings,
                         ::testing::Values(EncodingCase{"raw", rfbEncodingRaw},
                                           EncodingCase{"hextile", rfbEncodingHextile},
                                           EncodingCase{"zlib", rfbEncodingZlib},
                                           EncodingCase{"zrle", rfbEncodingZRLE},
                                           EncodingCase{"tight", rfbEncodingTight}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VncEndpoint, APhotographUnderTightKeepsItsLikeness)
{
  server->forceEncoding(rfbEncodingTight);
  server->paint(photographic);
  ASSERT_TRUE(connectAndWait());
  // The first update may still be on its way; lossy tiles never match.
  double best = 0;
  waitUntil([&] {
    const auto image = endpoint->image();
    if (image && image->width() == 64) best = psnr(*image, photographic);
    return best >= 25.0;
  });
  EXPECT_GE(best, 25.0);
}

TEST_F(VncEndpoint, OneSurfaceSignalPerRectangleAndTwoGeometrySignalsPerHandshake)
{
  server->forceEncoding(rfbEncodingRaw);
  server->paint(fewColours);
  ASSERT_TRUE(connectAndWait());
  ASSERT_TRUE(waitUntil([&] { return imageEquals(endpoint->image().get(), 64, 48, fewColours); }));
  EXPECT_EQ(count("geometry"), 2);
  EXPECT_EQ(endpoint->monitors(), (std::vector<QRect>{QRect(0, 0, 64, 48)}));
  EXPECT_EQ(endpoint->virtualScreen(), QRect(0, 0, 64, 48));
  EXPECT_EQ(endpoint->monitorRgn(), QRegion(0, 0, 64, 48));

  pumpFor(50);
  heard->lines.clear();
  server->markChanged(2, 3, 10, 5);
  server->markChanged(40, 30, 8, 9);
  ASSERT_TRUE(waitUntil([&] { return heard->lines.size() >= 2; }));
  pumpFor(100);
  std::vector<std::string> surfaces = heard->lines;
  std::sort(surfaces.begin(), surfaces.end());
  EXPECT_EQ(surfaces, (std::vector<std::string>{"surface 2,3 10x5", "surface 40,30 8x9"}));
}

TEST_F(VncEndpoint, AWrongOrEmptyPasswordFailsWithoutShowingIt)
{
  for (const std::string password : {"wrong-pw1", ""}) {
    SCOPED_TRACE(password);
    makeEndpoint();
    // Both attempts fail under the same URL: each waits for its own line.
    log.take();
    endpoint->connect(urlOf(password));
    ASSERT_TRUE(waitForLine("Connection to address " + urlText() + " failed due to sl_InvalidServerAddress"));
    EXPECT_FALSE(endpoint->image());
    if (!password.empty()) {
      EXPECT_TRUE(log.linesWith(password).empty());
    }
    EXPECT_TRUE(log.linesWith(cPassword).empty());
  }
}

TEST_F(VncEndpoint, TheRequestGoesOutOnlyWhenAnnouncedAndUnaskedListsAreTaken)
{
  ASSERT_TRUE(connectAndWait());
  server->sendMonitorList({{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}});
  ASSERT_TRUE(waitUntil([&] { return endpoint->monitors().size() == 2; }));
  EXPECT_EQ(endpoint->monitors(), (std::vector<QRect>{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)}));
  EXPECT_EQ(endpoint->virtualScreen(), QRect(0, 0, 3200, 1080));
  EXPECT_EQ(endpoint->monitorRgn(), QRegion(0, 0, 1920, 1080) + QRegion(1920, 0, 1280, 1024));
  pumpFor(100);
  EXPECT_TRUE(server->events().empty());

  server->announceMonitorList();
  ASSERT_TRUE(server->waitForEvents([](const auto& events) { return !events.empty(); }));
  pumpFor(100);
  server->markChanged(0, 0, 4, 4);
  pumpFor(100);
  EXPECT_EQ(server->events(), (std::vector<TestRfbServer::Event>{{TestRfbServer::Event::MonitorRequest}}));
}

struct GeometryCase {
  const char* name;
  std::vector<Monitor> list;
  std::vector<QRect> monitors;
  QRect virtualScreen;
  QRegion region;
};

class VncGeometry : public VncFixture, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(VncGeometry, TheListGivesMonitorsScreenAndRegion)
{
  ASSERT_TRUE(connectAndWait());
  // A first list that differs from every case, so that the change shows.
  server->sendMonitorList({{5, 5, 6, 6}});
  ASSERT_TRUE(waitUntil([&] { return endpoint->monitors() == std::vector<QRect>{QRect(5, 5, 1, 1)}; }));
  heard->lines.clear();
  server->sendMonitorList(GetParam().list);
  ASSERT_TRUE(waitUntil([&] { return count("geometry") == 1; }));
  EXPECT_EQ(endpoint->monitors(), GetParam().monitors);
  EXPECT_EQ(endpoint->virtualScreen(), GetParam().virtualScreen);
  EXPECT_EQ(endpoint->monitorRgn(), GetParam().region);
}

INSTANTIATE_TEST_SUITE_P(
    All, VncGeometry,
    ::testing::Values(
        GeometryCase{"two", {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}},
                     {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)}, QRect(0, 0, 3200, 1080),
                     QRegion(0, 0, 1920, 1080) + QRegion(1920, 0, 1280, 1024)},
        GeometryCase{"none", {}, {QRect(0, 0, 64, 48)}, QRect(0, 0, 64, 48), QRegion(0, 0, 64, 48)},
        GeometryCase{"inverted", {{100, 50, 90, 80}, {0, 0, 32, 24}},
                     {QRect(100, 50, 0, 0), QRect(0, 0, 32, 24)}, QRect(0, 0, 32, 24), QRegion(0, 0, 32, 24)},
        // Edges at the ends of the int range are cut to 2^24 pixels from 0.
        GeometryCase{"rangeEnds",
                     {{INT32_MIN, 0, INT32_MIN, 10}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
                     {QRect(-(1 << 24), 0, 0, 0), QRect(-(1 << 24), -(1 << 24), 1 << 25, 1 << 25)},
                     QRect(-(1 << 24), -(1 << 24), 1 << 25, 1 << 25),
                     QRegion(-(1 << 24), -(1 << 24), 1 << 25, 1 << 25)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VncEndpoint, AListCutShortEndsTheConnection)
{
  ASSERT_TRUE(connectAndWait());
  server->sendMonitorListCutShort();
  EXPECT_TRUE(waitForLine("Connection to address " + urlText() + " failed due to sl_ConnectionClosed"));
}

TEST_F(VncEndpoint, AResizeGivesANewImageAndTheGeometryFollowsUnlessAListIsHeld)
{
  server->paint(fewColours);
  ASSERT_TRUE(connectAndWait());
  ASSERT_TRUE(waitUntil([&] { return imageEquals(endpoint->image().get(), 64, 48, fewColours); }));
  const boost::shared_ptr<QImage> before = endpoint->image();
  server->resize(80, 60, [](int, int) { return 0x00FF00u; });
  ASSERT_TRUE(waitUntil([&] { return endpoint->virtualScreen() == QRect(0, 0, 80, 60); }));
  EXPECT_NE(endpoint->image(), before);
  EXPECT_EQ(before->size(), QSize(64, 48));
  EXPECT_EQ(endpoint->image()->size(), QSize(80, 60));
  EXPECT_EQ(endpoint->monitors(), (std::vector<QRect>{QRect(0, 0, 80, 60)}));
  ASSERT_TRUE(waitUntil([&] { return (endpoint->image()->pixel(79, 59) & 0xFFFFFF) == 0x00FF00u; }));

  server->sendMonitorList({{0, 0, 40, 60}, {40, 0, 80, 60}});
  ASSERT_TRUE(waitUntil([&] { return endpoint->monitors().size() == 2; }));
  server->resize(96, 60, [](int, int) { return 0x0000FFu; });
  ASSERT_TRUE(waitUntil([&] { return endpoint->image()->width() == 96; }));
  pumpFor(100);
  EXPECT_EQ(endpoint->monitors(), (std::vector<QRect>{QRect(0, 0, 40, 60), QRect(40, 0, 40, 60)}));
  EXPECT_EQ(endpoint->virtualScreen(), QRect(0, 0, 80, 60));
}

// Surface signals heard on the thread that paints, the message thread.
std::atomic<int> gPaintedOnTheMessageThread{0};
void notePaint(const QRect&) { ++gPaintedOnTheMessageThread; }

TEST_F(VncEndpoint, HandOversStillQueuedForTheOwnerWhenTheEndpointGoesAreDropped)
{
  server->paint(fewColours);
  ASSERT_TRUE(connectAndWait());
  ASSERT_TRUE(waitUntil([&] { return imageEquals(endpoint->image().get(), 64, 48, fewColours); }));
  endpoint->surfaceChangedSignal.connect(&notePaint);
  const int painted = gPaintedOnTheMessageThread.load();
  // A monitor list and a new size, then the new size's pixels: once those
  // are painted, the message thread has handed the list and the size over.
  server->sendMonitorList({{0, 0, 40, 60}, {40, 0, 80, 60}});
  server->resize(80, 60, [](int, int) { return 0x00FF00u; });
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TestRfbServer::cLimitMs);
  // Waits without working off the owner thread's queue.
  while ((gPaintedOnTheMessageThread.load() == painted || endpoint->image()->width() != 80) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(endpoint->image()->width(), 80);
  // Neither has reached the owner yet.
  EXPECT_EQ(endpoint->monitors(), (std::vector<QRect>{QRect(0, 0, 64, 48)}));
  EXPECT_EQ(endpoint->virtualScreen(), QRect(0, 0, 64, 48));

  heard.reset();
  endpoint = nullptr;
  holder.reset();
  // The hand-overs come due on a gone endpoint: dropped, not run on freed
  // memory (which AddressSanitizer reports).
  pumpFor(200);
}

TEST_F(VncEndpoint, TheSameUrlIsIgnoredUntilDisconnectAllAlsoAfterAFailure)
{
  endpoint->connect(urlOf("wrong-pw1"));
  ASSERT_TRUE(waitForLine("failed due to sl_InvalidServerAddress"));
  endpoint->connect(urlOf("wrong-pw1"));
  pumpFor(100);
  EXPECT_EQ(network->requests().size(), 1u);

  endpoint->disconnectAll();
  log.take();
  endpoint->connect(urlOf("wrong-pw1"));
  ASSERT_TRUE(waitForLine("failed due to sl_InvalidServerAddress"));
  EXPECT_EQ(network->requests().size(), 2u);

  ASSERT_TRUE(connectAndWait());
  EXPECT_EQ(network->requests().size(), 3u);
  endpoint->connect(urlOf(cPassword));
  pumpFor(100);
  EXPECT_EQ(network->requests().size(), 3u);
  EXPECT_EQ(server->connectedClients(), 1);
}

TEST_F(VncEndpoint, ANewUrlEndsTheOldConnectionFirst)
{
  TestRfbServer other(32, 32, cPassword);
  ASSERT_TRUE(connectAndWait());
  log.take();
  const std::string otherUrl = urlText(other.port());
  endpoint->connect(urlOf(cPassword, other.port()));
  ASSERT_TRUE(waitForLine("Connection to server " + otherUrl + " established"));
  std::vector<std::string> lines;
  for (const auto& line : log.lines()) {
    const std::string text = service::testing::messageOf(line.text);
    if (text.rfind("Connection to ", 0) == 0) lines.push_back(text);
  }
  // The old connection's end is reported before the new one stands, under
  // the current URL.
  EXPECT_EQ(lines, (std::vector<std::string>{"Connection to address " + otherUrl + " failed due to sl_DisconnectByUser",
                                             "Connection to server " + otherUrl + " established"}));
  EXPECT_TRUE(server->waitForClients(0));
  EXPECT_EQ(other.connectedClients(), 1);
  EXPECT_EQ(endpoint->virtualScreen(), QRect(0, 0, 32, 32));
}

TEST_F(VncEndpoint, AServerThatClosesEndsTheConnection)
{
  ASSERT_TRUE(connectAndWait());
  server->closeClients();
  EXPECT_TRUE(waitForLine("Connection to address " + urlText() + " failed due to sl_ConnectionClosed"));
}

TEST_F(VncEndpoint, DisconnectEndsTheConnectionAndNotConnectedDoesNothing)
{
  endpoint->disconnect();
  EXPECT_TRUE(log.linesWith("Connection to").empty());
  ASSERT_TRUE(connectAndWait());
  endpoint->disconnect();
  EXPECT_TRUE(waitForLine("failed due to sl_DisconnectByUser"));
  EXPECT_TRUE(server->waitForClients(0));
}

TEST_F(VncEndpoint, AForwardingThatFailsReportsItsError)
{
  network->failWith(hx::sl_WrongState);
  endpoint->connect(urlOf(cPassword));
  EXPECT_TRUE(waitForLine("Connection to address " + urlText() + " failed due to sl_WrongState"));
}

TEST_F(VncEndpoint, DisconnectAllWhileTheForwardingIsPendingLetsTheAttemptComeUp)
{
  network->hold();
  endpoint->connect(urlOf(cPassword));
  endpoint->disconnectAll();
  network->release();
  EXPECT_TRUE(waitUntil([&] { return server->connectedClients() == 1; }));
  EXPECT_TRUE(waitUntil([&] { return endpoint->image() != nullptr; }));
}

// A listening socket on 127.0.0.1 at a port of the system's choice.
int listenOnLoopback(int& port)
{
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t length = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  port = ntohs(addr.sin_port);
  return fd;
}

// A server that accepts and then says nothing, or stops inside a message.
TEST_F(VncEndpoint, AStalledServerTimesOut)
{
  service::VncRemoteAccessEndpoint::setNetworkTimeoutSeconds(1);
  int port = 0;
  const int silent = listenOnLoopback(port);
  ASSERT_GE(silent, 0);
  endpoint->connect(urlOf(cPassword, port));
  EXPECT_TRUE(waitForLine("Connection to address " + urlText(port) + " failed due to sl_InvalidServerAddress", 4000));
  ::close(silent);

  ASSERT_TRUE(connectAndWait());
  // A framebuffer update header whose rectangle count never follows.
  server->sendRaw({0, 0});
  EXPECT_TRUE(waitForLine("Connection to address " + urlText() + " failed due to sl_ConnectionClosed", 4000));
}

// Two attempts whose forwarded ports arrive one after the other: the first
// meets a forwarding whose target is gone and fails before any
// authentication; the second, whose URL set the password, still has it to
// authenticate with.
TEST_F(VncEndpoint, AnAttemptThatFailsBeforeAuthenticatingLeavesThePasswordToTheNext)
{
  int gonePort = 0;
  const int gone = listenOnLoopback(gonePort);
  ASSERT_GE(gone, 0);
  ::close(gone);
  network->hold();
  endpoint->connect(urlOf(cPassword, gonePort));
  endpoint->connect(urlOf(cPassword));
  network->releaseFirst();
  // The first attempt's end is logged under the current URL, the second's.
  ASSERT_TRUE(waitForLine("Connection to address " + urlText() + " failed due to sl_InvalidServerAddress"));
  network->release();
  EXPECT_TRUE(waitForLine("Connection to server " + urlText() + " established"));
  pumpFor(100);
  EXPECT_EQ(log.linesWith("failed due to").size(), 1u);
  EXPECT_EQ(server->connectedClients(), 1);
}

// A server that sends a resize and goes: the viewer's first update request
// makes the closed end answer with a reset, and its second then meets a
// reset socket. That ends the connection, not the program, also where
// SIGPIPE has its default action.
TEST_F(VncEndpoint, AServerThatGoesWhileTheViewerWritesEndsTheConnectionNotTheProgram)
{
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  struct sigaction previous {};
  ::sigaction(SIGPIPE, &byDefault, &previous);
  makeEndpoint();
  int port = 0;
  const int listener = listenOnLoopback(port);
  ASSERT_GE(listener, 0);
  std::thread peer([listener] {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    auto put = [fd](const std::vector<std::uint8_t>& bytes) { (void)::write(fd, bytes.data(), bytes.size()); };
    auto take = [fd](std::size_t count) {
      std::vector<std::uint8_t> bytes(count);
      std::size_t done = 0;
      for (ssize_t n; done < count && (n = ::read(fd, bytes.data() + done, count - done)) > 0;)
        done += static_cast<std::size_t>(n);
      return done == count;
    };
    const std::string version = "RFB 003.008\n";
    put(std::vector<std::uint8_t>(version.begin(), version.end()));
    // Version, the security type None, the client's init.
    if (take(12)) put({1, rfbSecTypeNone});
    if (take(1)) put({0, 0, 0, 0});
    // 16 x 8, 32 bits true colour, red at bit 16, the name "test".
    if (take(1))
      put({0, 16, 0, 8, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0, 0, 0, 0, 4, 't', 'e', 's', 't'});
    // Everything the viewer sends until it waits for the first update.
    char sink[512];
    for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, 300) > 0 && ::read(fd, sink, sizeof sink) > 0;) {
    }
    // One rectangle: the new framebuffer size 20 x 10.
    put({rfbFramebufferUpdate, 0, 0, 1, 0, 0, 0, 0, 0, 20, 0, 10, 0xFF, 0xFF, 0xFF, 0x21});
    ::close(fd);
  });
  endpoint->connect(urlOf(cPassword, port));
  EXPECT_TRUE(waitForLine("Connection to address " + urlText(port) + " failed due to sl_ConnectionClosed"));
  peer.join();
  ::close(listener);
  ::sigaction(SIGPIPE, &previous, nullptr);
}

// A server that offers no security and announces a framebuffer of the given
// size, then reads until the viewer goes.
std::thread serveGeometry(int listener, int width, int height)
{
  return std::thread([listener, width, height] {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    auto put = [fd](const std::vector<std::uint8_t>& bytes) { (void)::write(fd, bytes.data(), bytes.size()); };
    char sink[512];
    auto take = [fd, &sink](std::size_t count) {
      std::size_t done = 0;
      for (ssize_t n; done < count && (n = ::read(fd, sink, count - done)) > 0;) done += static_cast<std::size_t>(n);
      return done == count;
    };
    const std::string version = "RFB 003.008\n";
    put(std::vector<std::uint8_t>(version.begin(), version.end()));
    if (take(12)) put({1, rfbSecTypeNone});
    if (take(1)) put({0, 0, 0, 0});
    const auto hi = [](int v) { return static_cast<std::uint8_t>(v >> 8); };
    const auto lo = [](int v) { return static_cast<std::uint8_t>(v); };
    if (take(1))
      put({hi(width), lo(width), hi(height), lo(height), 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0, 0,
           0, 0, 4, 't', 'e', 's', 't'});
    for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, TestRfbServer::cLimitMs) > 0 && ::read(fd, sink, sizeof sink) > 0;) {
    }
    ::close(fd);
  });
}

// The handshake allocates the framebuffer only up to the limit; a larger one
// fails the attempt before any memory is taken for it.
TEST_F(VncEndpoint, AFramebufferOverTheLimitIsRefusedAndOneAtItAccepted)
{
  struct Case {
    std::uint64_t limit;  // 0: the program's own
    int width;
    int height;
    bool accepted;
  };
  const Case cases[] = {
      {0, 65535, 2049, false},                       // one row more than 2^27 pixels
      {std::uint64_t{1} << 40, 65535, 2049, false},  // a limit above the program's is the program's
      {64 * 48, 64, 48, true},
      {64 * 48, 64, 49, false},
      {64 * 48, 3072, 1, true},
      {64 * 48, 3073, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + ": " + std::to_string(c.width) + " x " + std::to_string(c.height));
    service::VncRemoteAccessEndpoint::setMaxFramebufferPixels(c.limit);
    makeEndpoint();
    log.take();
    int port = 0;
    const int listener = listenOnLoopback(port);
    ASSERT_GE(listener, 0);
    std::thread peer = serveGeometry(listener, c.width, c.height);
    endpoint->connect(urlOf(cPassword, port));
    const std::string refused =
        "refused a framebuffer of " + std::to_string(c.width) + " x " + std::to_string(c.height) + " pixels";
    if (c.accepted) {
      EXPECT_TRUE(waitForLine("Connection to server " + urlText(port) + " established"));
      ASSERT_NE(endpoint->image(), nullptr);
      EXPECT_EQ(endpoint->image()->size(), QSize(c.width, c.height));
      EXPECT_EQ(endpoint->virtualScreen(), QRect(0, 0, c.width, c.height));
      EXPECT_FALSE(logged(refused));
    } else {
      EXPECT_TRUE(waitForLine("Connection to address " + urlText(port) + " failed due to sl_InvalidServerAddress"));
      EXPECT_TRUE(logged(refused));
      EXPECT_EQ(endpoint->image(), nullptr);
    }
    endpoint->disconnectAll();
    peer.join();
    ::close(listener);
  }
}

// A size change past the limit ends the connection; the image and the
// geometry of the last framebuffer stay.
TEST_F(VncEndpoint, AResizeOverTheLimitEndsTheConnectionAndKeepsTheLastImage)
{
  service::VncRemoteAccessEndpoint::setMaxFramebufferPixels(64 * 48);
  server->paint(fewColours);
  ASSERT_TRUE(connectAndWait());
  ASSERT_TRUE(waitUntil([&] { return imageEquals(endpoint->image().get(), 64, 48, fewColours); }));
  server->resize(64, 49, [](int, int) { return 0x00FF00u; });
  EXPECT_TRUE(waitForLine("Connection to address " + urlText() + " failed due to sl_ConnectionClosed"));
  EXPECT_TRUE(logged("refused a framebuffer of 64 x 49 pixels"));
  EXPECT_TRUE(imageEquals(endpoint->image().get(), 64, 48, fewColours));
  EXPECT_EQ(endpoint->virtualScreen(), QRect(0, 0, 64, 48));
}

// A server on RFB 3.3 that names the Apple authentication and sends its
// Diffie-Hellman material. A zero modulus, or one shorter than 8 bytes, used
// to abort the program inside libgcrypt; now it fails the attempt, and the
// next connection works. Any
// other modulus still goes through the library's key exchange: Debian's
// libvncclient asks for the credentials only after it, and the endpoint sets
// no credential callback, so its line about that shows the exchange done.
TEST_F(VncEndpoint, TheAppleKeyExchangeRefusesAZeroOrShortModulusAndRunsAnyOther)
{
  ASSERT_TRUE(service::VncKeyExchangeGuard::active());
  service::VncRemoteAccessEndpoint::setNetworkTimeoutSeconds(1);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> modulus;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"all zero", std::vector<std::uint8_t>(16, 0), true},
      {"empty", {}, true},
      {"one byte", {0x02}, true},
      {"seven bytes, odd", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21}, true},
      {"eight bytes, odd", {0xC5, 0x3A, 0x71, 0x0E, 0x92, 0x4D, 0xB8, 0x6F}, false},
      {"odd, 128 bits", {0xF3, 0x1B, 0x45, 0x07, 0x9A, 0x22, 0xC1, 0x5E, 0x0D, 0x88, 0x31, 0xE4, 0x6B, 0x17, 0xA9, 0x65},
       false},
  };
  const std::string refusal = "refused the VNC server's key exchange: its modulus";
  const std::string pastTheExchange = "libvncclient: HandleARDAuth: GetCredential callback is not set";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The system may give a case the port of an earlier one, whose failure
    // line would then answer this case's wait: each case hears only its own.
    log.take();
    int port = 0;
    const int listener = listenOnLoopback(port);
    ASSERT_GE(listener, 0);
    std::atomic<bool> peerDone{false};
    std::thread peer([listener, &c, &peerDone] {
      struct Done {
        std::atomic<bool>& done;
        ~Done() { done = true; }
      } done{peerDone};
      // An endpoint that never connects fails the case below; the peer
      // must not wait for it for ever, or the join would hang the suite.
      pollfd incoming{listener, POLLIN, 0};
      if (::poll(&incoming, 1, 10000) <= 0) return;
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      auto put = [fd](const std::vector<std::uint8_t>& bytes) { (void)::write(fd, bytes.data(), bytes.size()); };
      const std::string version = "RFB 003.003\n";
      put(std::vector<std::uint8_t>(version.begin(), version.end()));
      char sink[512];
      std::size_t got = 0;
      for (pollfd p{fd, POLLIN, 0}; got < 12 && ::poll(&p, 1, 2000) > 0;) {
        const ssize_t n = ::read(fd, sink, 12 - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      const auto keylen = static_cast<std::uint8_t>(c.modulus.size());
      std::vector<std::uint8_t> material = {0, 0, 0, rfbARD, 0, 2, 0, keylen};
      material.insert(material.end(), c.modulus.begin(), c.modulus.end());
      // The server's public key.
      for (std::size_t i = 0; i < c.modulus.size(); ++i) material.push_back(static_cast<std::uint8_t>(i + 1));
      put(material);
      for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, 1500) > 0 && ::read(fd, sink, sizeof sink) > 0;) {
      }
      ::close(fd);
    });
    endpoint->connect(urlOf(cPassword, port));
    EXPECT_TRUE(waitForLine("Connection to address " + urlText(port) + " failed due to", 6000));
    // The endpoint's steps run on this thread: the peer is awaited with its
    // queue going, not in a bare join.
    EXPECT_TRUE(waitUntil([&] { return peerDone.load(); }, 12000));
    peer.join();
    ::close(listener);
    EXPECT_EQ(log.linesWith(refusal).size(), c.refused ? 1u : 0u);
    EXPECT_EQ(log.linesWith(pastTheExchange).size(), c.refused ? 0u : 1u);
    endpoint->disconnectAll();
  }
  ASSERT_TRUE(connectAndWait());
}

TEST_F(VncEndpoint, NoPasswordHandedToTheLibraryIsLeftBehind)
{
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "LeakSanitizer looks for what is left";
#else
  struct Case {
    std::string password;
    std::string line;
  };
  const Case cases[] = {
      {"", "Connection to address " + urlText() + " failed due to sl_InvalidServerAddress"},
      {"wrong-pw1", "Connection to address " + urlText() + " failed due to sl_InvalidServerAddress"},
      {cPassword, "Connection to server " + urlText() + " established"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    makeEndpoint();
    log.take();
    endpoint->connect(urlOf(c.password));
    ASSERT_TRUE(waitForLine(c.line));
    endpoint->disconnectAll();
  }
  // Non-zero when memory is left that nothing points to any more.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

TEST_F(VncEndpoint, ManyConnectionsAndMonitorListsLeaveNothingBehind)
{
  // LeakSanitizer checks what is left at the end of the process.
  for (int i = 0; i < 200; ++i) {
    log.take();
    ASSERT_TRUE(connectAndWait()) << i;
    endpoint->disconnectAll();
  }
  log.take();
  ASSERT_TRUE(connectAndWait());
  for (int i = 0; i < 10000; ++i) server->sendMonitorList({{i, 0, i + 10, 10}});
  ASSERT_TRUE(waitUntil([&] { return !endpoint->monitors().empty() && endpoint->monitors()[0].x() == 9999; }, 20000));
}

TEST_F(VncEndpoint, XvncWithoutTheExtensionGivesItsPictureAsOneMonitor)
{
  service::testing::XvncProcess xvnc(320, 200, cPassword, "#00ff00");
  ASSERT_TRUE(xvnc.running());
  endpoint->connect(urlOf(cPassword, xvnc.port()));
  ASSERT_TRUE(waitForLine("Connection to server " + urlText(xvnc.port()) + " established", 10000));
  ASSERT_TRUE(waitUntil([&] {
    const auto image = endpoint->image();
    return image && (image->pixel(0, 0) & 0xFFFFFF) == 0x00FF00u && (image->pixel(319, 199) & 0xFFFFFF) == 0x00FF00u;
  }));
  EXPECT_EQ(endpoint->image()->size(), QSize(320, 200));
  pumpFor(200);
  EXPECT_EQ(endpoint->monitors(), (std::vector<QRect>{QRect(0, 0, 320, 200)}));
  EXPECT_EQ(endpoint->virtualScreen(), QRect(0, 0, 320, 200));
}

}  // namespace
