// The VNC server service and the VNC viewer endpoint on the real road: the
// server connection with its SSH network (Debian's ssh through watchrun
// against the test binary's sshd), the RPC service against the local
// service, the port redirection between them, and the stand-in or the real
// helper. A TCP client at the port the server listens on reaches the
// helper; the viewer endpoint reaches a VNC server through a local port
// that ssh forwards. The SOCKS5 port, the local forwardings and the
// helper's port are searched from fixed ports: the cases run in a network
// namespace of their own (service_layer.netns.VncServerEndToEnd). The
// viewer's monitors, input and clipboard are checked on the display itself:
// xrandr changes the monitors, a window of the test records the keys and
// buttons that arrive, xclip reads and sets the clipboard.
#include "remoteAccess/vnc/unix/VncServerServiceImpl.h"

#include "XTestWindow.h"

#include "CooperativeSleep.h"
#include "LogCapture.h"
#include "SshTesting.h"
#include "TestFolders.h"
#include "lifetime/Serialization.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "network/ConnectionOverServerService.h"
#include "network/LoopbackService.h"
#include "network/PortRedirectionServiceImpl.h"
#include "network/support/ServerConnectionDoubles.h"
#include "network/support/ServerRoadTest.h"
#include "private/TiremCoreApplication.h"
#include "remoteAccess/RemoteAccessEndpoint.h"
#include "remoteAccess/support/ImagePatterns.h"
#include "remoteAccess/support/RealVncClientService.h"
#include "remoteAccess/support/TestRfbServer.h"
#include "remoteAccess/support/VncHelperTree.h"
#include "remoteAccess/vnc/unix/VncProcess.h"
#include "remote_control/KeyboardAction.h"
#include "rpc/RpcServiceImpl.h"
#include "service/ServiceRepository.h"
#include "support/RpcServiceFixture.h"
#include "support/ServiceProcess.h"
#include "support/TransportTesting.h"
#include "support/XvfbDisplay.h"
#include "threading/CommandLineConstructor.h"
#include "threading/UnixTools.h"
#include "time/LayerTimer.h"
#include "transport/SSHClientKey.h"
#include "transport/Url_w_SSH_Auth.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>
#include <rfb/rfbclient.h>

// Keysym names only (no Xlib, whose macros would clash with Qt's).
#include <X11/keysym.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>

namespace {

using service::testing::RecordingKeepAlive;
using service::testing::waitOnMain;
using sl::testing::RawSocket;

std::string gViewerPassword;
char* viewerPassword(rfbClient*) { return strdup(gViewerPassword.c_str()); }

void quiet(const char*, ...) {}

// The helper's monitor list (server message 5: a pad byte, a 16-bit count,
// 16 bytes per monitor), which a plain viewer does not know, is skipped.
rfbBool skipMonitorList(rfbClient* client, rfbServerToClientMsg* message)
{
  if (message->type != 5) return FALSE;
  unsigned char header[3];
  if (!ReadFromRFBServer(client, reinterpret_cast<char*>(header), 3)) return FALSE;
  const unsigned count = (static_cast<unsigned>(header[1]) << 8) | header[2];
  std::string monitors(16u * count, '\0');
  return count == 0 || ReadFromRFBServer(client, monitors.data(), static_cast<unsigned>(monitors.size()));
}

rfbClientProtocolExtension gMonitorList = [] {
  rfbClientProtocolExtension extension{};
  extension.handleMessage = skipMonitorList;
  return extension;
}();

// A plain libvncclient viewer at 127.0.0.1:`port` with `password`: true once
// the pixel in the middle of its framebuffer has the colour `rgb`.
bool viewerSees(int port, const std::string& password, std::uint32_t rgb, std::chrono::seconds limit)
{
  static const bool registered = [] {
    rfbClientLog = quiet;
    rfbClientErr = quiet;
    rfbClientRegisterExtension(&gMonitorList);
    return true;
  }();
  (void)registered;
  gViewerPassword = password;
  rfbClient* client = rfbGetClient(8, 3, 4);
  std::free(client->serverHost);
  client->serverHost = strdup("127.0.0.1");
  client->serverPort = port;
  client->GetPassword = viewerPassword;
  client->appData.encodingsString = "raw";
  // On failure the library has released the record.
  if (!rfbInitClient(client, nullptr, nullptr)) return false;
  bool seen = false;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!seen && std::chrono::steady_clock::now() < end) {
    const int ready = WaitForMessage(client, 100000);
    if (ready < 0) break;
    if (ready > 0 && !HandleRFBServerMessage(client)) break;
    if (client->frameBuffer == nullptr) continue;
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(client->frameBuffer);
    // Red in the lowest byte, as libvncclient's default format has it.
    const std::uint32_t p = pixels[static_cast<std::size_t>(client->height / 2) * client->width + client->width / 2];
    seen = (((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF)) == rgb;
  }
  std::free(client->frameBuffer);
  client->frameBuffer = nullptr;
  rfbClientCleanup(client);
  return seen;
}

// The real helper started by the test as the service starts it, but with a
// clip of the test's choice or, with `interactive` false, view-only.
class OwnHelper : public service::app_sharing::VncProcess {
public:
  explicit OwnHelper(bool interactive = true) : mInteractive(interactive) {}
  hx::ErrorID constructCall(hx::threading::CommandLineConstructor* line) override
  {
    const hx::ErrorID made = VncProcess::constructCall(line);
    if (!mInteractive) std::erase(line->mItems, std::string("-interactive"));
    return made;
  }
  // The helper's VNC URL, its password as the passphrase.
  sl::Url url() const
  {
    sl::Url url("vnc://127.0.0.1:" + std::to_string(port()));
    url.setPassphrase(serverPassword());
    return url;
  }

private:
  bool mInteractive;
};

// A helper's ports come from the service's range: the case has the
// namespace to itself.
constexpr int cFirstHelperPort = 6000;
constexpr int cEndHelperPort = 6500;

// The bare framebuffer size of an image, (0, 0) without one.
QSize sizeOf(const boost::shared_ptr<QImage>& image) { return image ? image->size() : QSize(0, 0); }

class VncServerEndToEnd : public service::testing::ServerRoadTest {
protected:
  void SetUp() override
  {
    // A GUI application object: the viewer's clipboard is its clipboard.
    ASSERT_NO_FATAL_FAILURE(setUpRoad("service_layer.netns.VncServerEndToEnd", true));
    if (IsSkipped()) return;
    // The tree after the sshd fixture: both name the build tree's watchrun.
    mTree = std::make_unique<service::testing::VncHelperTree>(true, "listen");
  }
  void TearDown() override
  {
    // The viewers go first: their forwardings belong to the connection.
    mFacade.reset();
    mViewers.clear();
    // The helpers the test started end once no viewer is left on them.
    mHelpers.clear();
    shutdownRoad();
    mVnc.reset();
    tearDownRoad();
    mTree.reset();
  }

  // The road, with the client service that makes viewer endpoints on it.
  void makeConnection()
  {
    ASSERT_NO_FATAL_FAILURE(makeRoad());
    mRegistry->registerType<service::testing::RealVncClientService>();
  }

  void makeServices()
  {
    ASSERT_NO_FATAL_FAILURE(makeConnection());
    mRegistry->registerType<service::VncServerServiceImpl>();
    mVnc = mRegistry->instance<service::VncServerService>();
  }

  void waitRunning()
  {
    ASSERT_TRUE(waitOnMain([this] { return mVnc->isRunning() || mVnc->lastError() != hx::NoError; }))
        << "local " << mVnc->localUrl().toString();
    ASSERT_EQ(mVnc->lastError(), hx::NoError);
  }

  // The real helper in the place of the stand-in.
  void layTheRealHelper()
  {
    // The first tree goes before the second is laid (it restores the folders).
    mTree.reset();
    mTree = std::make_unique<service::testing::VncHelperTree>(true, "listen", NRVVNC_HELPER_EXE);
  }

  // The real helper on the tests' Xvfb, whose root is red, started by the
  // service and served through the port redirection.
  void serveTheRedDisplay()
  {
    norvale::testing::XvfbDisplay& display = norvale::testing::XvfbDisplay::get();
    ASSERT_TRUE(display.ready());
    ASSERT_TRUE(display.run({"xsetroot", "-solid", "#ff0000"}));
    layTheRealHelper();
    ASSERT_NO_FATAL_FAILURE(makeServices());
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(waitRunning());
  }

  // A VNC viewer endpoint of the client service, kept until the tear-down.
  service::VncRemoteAccessEndpoint& newViewer()
  {
    mViewers.push_back(mRegistry->instance<service::VncClientService>()->createRemoteAccessEndpoint());
    return *static_cast<service::VncRemoteAccessEndpoint*>(mViewers.back().get());
  }
  bool logged(const std::string& text) const { return !mLog.linesWith(text).empty(); }

  // The road with the real helper in place and the facade on it, for
  // viewers of helpers that the test starts itself.
  void makeViewerRoad()
  {
    ASSERT_TRUE(norvale::testing::XvfbDisplay::get().ready());
    layTheRealHelper();
    ASSERT_NO_FATAL_FAILURE(makeConnection());
    ASSERT_NO_FATAL_FAILURE(connect());
    mFacade = std::make_unique<service::RemoteAccessEndpoint>(*mRegistry);
  }

  // Starts a helper with `clip` (empty: the whole screen) and waits until it
  // says that it listens.
  OwnHelper& startHelper(const hx::Rect& clip, bool interactive = true)
  {
    mHelpers.push_back(std::make_unique<OwnHelper>(interactive));
    OwnHelper& helper = *mHelpers.back();
    const int port = hx::threading::unix_tools::findNextIpv4ListeningPort(cFirstHelperPort, cEndHelperPort);
    EXPECT_GT(port, 0);
    helper.setListeningAddress("127.0.0.1", port);
    helper.setClipRect(clip);
    helper.generateServerPassword();
    EXPECT_EQ(helper.run(), hx::NoError);
    EXPECT_TRUE(waitOnMain([&] { return helper.saysListening(); }, std::chrono::seconds(20)));
    return helper;
  }

  // The facade's viewer on `helper` through its own forwarding, once its
  // picture has the size `size`.
  bool view(const OwnHelper& helper, const QSize& size)
  {
    mFacade->connectAppsharing(helper.url(), sl::Url());
    return waitOnMain([&] { return sizeOf(mFacade->image()) == size; }, std::chrono::seconds(20));
  }

  norvale::testing::LogCapture mLog;
  std::unique_ptr<service::testing::VncHelperTree> mTree;
  SmartPtr<service::VncServerService> mVnc;
  std::vector<boost::shared_ptr<service::IRemoteAccessEndpoint>> mViewers;
  std::unique_ptr<service::RemoteAccessEndpoint> mFacade;
  std::vector<std::unique_ptr<OwnHelper>> mHelpers;
};

TEST_F(VncServerEndToEnd, TheServersPortReachesTheHelper)
{
  makeServices();
  ASSERT_NO_FATAL_FAILURE(connect());
  ASSERT_NO_FATAL_FAILURE(waitRunning());
  const sl::Url server = mVnc->serverUrl();
  EXPECT_EQ(server.getSchemeText(), "vnc");
  EXPECT_EQ(server.getServer(), "127.0.0.1");
  EXPECT_EQ(server.getPassphrase(), mVnc->localUrl().getPassphrase());
  EXPECT_NE(server.getPortAsInt(), mVnc->localUrl().getPortAsInt());

  // The server listens on the forwarded port (here on the same host).
  RawSocket client = RawSocket::connectTo(static_cast<unsigned short>(server.getPortAsInt()));
  ASSERT_TRUE(client.valid()) << server.toString();
  EXPECT_EQ(client.readExactly(16), "RFB test helper\n");
}

}  // namespace

namespace {

TEST_F(VncServerEndToEnd, AViewerAtTheServersPortSeesTheScreenOfTheRealHelper)
{
  ASSERT_NO_FATAL_FAILURE(serveTheRedDisplay());
  const sl::Url server = mVnc->serverUrl();
  EXPECT_TRUE(viewerSees(server.getPortAsInt(), server.getPassphrase(), 0xFF0000, std::chrono::seconds(10)));
  EXPECT_FALSE(viewerSees(server.getPortAsInt(), "wrong123", 0xFF0000, std::chrono::seconds(2)))
      << "a viewer without the password was served";
}

}  // namespace

namespace {

using service::remote_control::MouseAction;
using service::testing::TestRfbServer;

// The centre pixel of an image as 0xRRGGBB, or 1 (no colour of the tests)
// without an image of that size.
std::uint32_t centreOf(const boost::shared_ptr<QImage>& image, int width, int height)
{
  if (!image || image->width() != width || image->height() != height) return 1;
  return image->pixel(width / 2, height / 2) & 0xFFFFFF;
}

std::vector<QRect> sorted(std::vector<QRect> monitors)
{
  std::sort(monitors.begin(), monitors.end(),
            [](const QRect& a, const QRect& b) { return std::make_pair(a.x(), a.y()) < std::make_pair(b.x(), b.y()); });
  return monitors;
}

TEST_F(VncServerEndToEnd, TheViewerEndpointReachesItsServerThroughAPortThatSshForwards)
{
  ASSERT_NO_FATAL_FAILURE(makeConnection());
  ASSERT_NO_FATAL_FAILURE(connect());
  const std::string password = "pw-4711x";
  TestRfbServer rfb(64, 48, password);
  rfb.paint(service::testing::fewColours);
  const std::string address = "vnc://127.0.0.1:" + std::to_string(rfb.port()) + "/";

  service::VncRemoteAccessEndpoint& viewer = newViewer();
  viewer.connect(sl::Url("vnc://127.0.0.1:" + std::to_string(rfb.port()), "", password, ""));
  ASSERT_TRUE(waitOnMain([&] { return logged("Connection to server " + address + " established") || logged("failed due to"); }));
  ASSERT_TRUE(logged("Connection to server " + address + " established"));
  // ssh, not a forwarder of the test, holds the local port.
  EXPECT_FALSE(mLog.linesWith("Local or Dynamic port forwarding ready").empty());
  EXPECT_TRUE(waitOnMain([&] { return service::testing::imageEquals(viewer.image().get(), 64, 48, service::testing::fewColours); },
                         std::chrono::seconds(10)))
      << service::testing::mismatchOf(viewer.image().get(), 64, 48, service::testing::fewColours);

  rfb.sendMonitorList({{0, 0, 32, 48}, {32, 0, 64, 48}});
  EXPECT_TRUE(waitOnMain([&] { return viewer.monitors().size() == 2; }, std::chrono::seconds(10)));
  EXPECT_EQ(viewer.monitors(), (std::vector<QRect>{QRect(0, 0, 32, 48), QRect(32, 0, 32, 48)}));

  // Input travels back through the same forwarding.
  viewer.controlMouse(MouseAction(service::remote_control::rfbButton1MaskDown, hx::Point(7, 9), 0));
  EXPECT_TRUE(rfb.waitForEvents([](const std::vector<TestRfbServer::Event>& events) {
    return std::any_of(events.begin(), events.end(), [](const TestRfbServer::Event& e) {
      return e.kind == TestRfbServer::Event::Pointer && e.value == 1 && e.x == 7 && e.y == 9;
    });
  }));

  service::VncRemoteAccessEndpoint& refused = newViewer();
  refused.connect(sl::Url("vnc://127.0.0.1:" + std::to_string(rfb.port()), "", "wrong-pw1", ""));
  EXPECT_TRUE(waitOnMain([&] { return logged("Connection to address " + address + " failed due to sl_InvalidServerAddress"); }));
  EXPECT_TRUE(mLog.linesWith("wrong-pw1").empty());
  EXPECT_TRUE(mLog.linesWith(password).empty());

  // The server going away ends the session that still runs.
  rfb.closeClients();
  EXPECT_TRUE(waitOnMain([&] { return logged("Connection to address " + address + " failed due to sl_ConnectionClosed"); }));
}

TEST_F(VncServerEndToEnd, TheFacadesViewerSeesTheHelpersScreenAndMonitorsAndMovesItsPointer)
{
  norvale::testing::XvfbDisplay& display = norvale::testing::XvfbDisplay::get();
  ASSERT_TRUE(display.ready());
  ASSERT_TRUE(display.setTwoMonitors());
  ASSERT_NO_FATAL_FAILURE(serveTheRedDisplay());
  const sl::Url server = mVnc->serverUrl();

  mFacade = std::make_unique<service::RemoteAccessEndpoint>(*mRegistry);
  mFacade->connectAppsharing(server, sl::Url());
  ASSERT_TRUE(waitOnMain([&] { return centreOf(mFacade->image(), 3200, 1080) == 0xFF0000; }, std::chrono::seconds(20)))
      << "centre " << std::hex << centreOf(mFacade->image(), 3200, 1080);
  // The helper sends its monitors unasked.
  const std::vector<QRect> monitors = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  EXPECT_TRUE(waitOnMain([&] { return sorted(mFacade->monitors()) == monitors; }, std::chrono::seconds(10)))
      << mFacade->monitors().size() << " monitors";
  EXPECT_EQ(mFacade->virtualScreen(), QRect(0, 0, 3200, 1080));

  // The screen stays live: a new colour arrives as an update.
  ASSERT_TRUE(display.run({"xsetroot", "-solid", "#0000ff"}));
  EXPECT_TRUE(waitOnMain([&] { return centreOf(mFacade->image(), 3200, 1080) == 0x0000FF; }, std::chrono::seconds(10)));

  // A click in the picture moves the display's pointer there.
  mFacade->controlMouse(MouseAction(service::remote_control::rfbButton1MaskDown, hx::Point(1234, 567), 0));
  mFacade->controlMouse(MouseAction(service::remote_control::rfbButton1MaskUp, hx::Point(1234, 567), 0));
  std::string location;
  EXPECT_TRUE(waitOnMain(
      [&] {
        return display.run({"xdotool", "getmouselocation", "--shell"}, &location) &&
               location.find("X=1234\n") != std::string::npos && location.find("Y=567\n") != std::string::npos;
      },
      std::chrono::seconds(10)))
      << location;

  // A wrong password is refused; the log shows neither password.
  sl::Url wrong = server;
  wrong.setPassphrase("wrong123");
  mFacade->connectAppsharing(wrong, sl::Url());
  EXPECT_TRUE(waitOnMain([&] { return logged(" failed due to sl_InvalidServerAddress"); }, std::chrono::seconds(20)));
  EXPECT_TRUE(mLog.linesWith("wrong123").empty());
  EXPECT_TRUE(mLog.linesWith(server.getPassphrase()).empty());
}

}  // namespace

namespace {

using norvale::testing::XTestWindow;
using norvale::testing::XvfbDisplay;
using service::remote_control::KeyboardAction;
using service::remote_control::MODIFIERS;

TEST_F(VncServerEndToEnd, TheViewersMonitorsAreRelativeToTheClipAndFollowTheDisplay)
{
  ASSERT_NO_FATAL_FAILURE(makeViewerRoad());
  XvfbDisplay& display = XvfbDisplay::get();
  // left 1920x1080+0+0 and right 1280x1024+1920+0.
  ASSERT_TRUE(display.setTwoMonitors());
  OwnHelper& helper = startHelper(hx::Rect(1500, 100, 2700, 900));
  ASSERT_TRUE(view(helper, QSize(1200, 800))) << sizeOf(mFacade->image()).width();

  struct Step {
    const char* name;
    std::vector<std::vector<std::string>> xrandr;
    std::vector<QRect> monitors;
  };
  const Step steps[] = {
      {"both, as the answer to the request", {}, {QRect(0, 0, 420, 800), QRect(420, 0, 780, 800)}},
      {"left deleted", {{"--delmonitor", "left"}}, {QRect(420, 0, 780, 800)}},
      {"left set again, narrower",
       {{"--setmonitor", "left", "1700/400x1080/280+0+0", "none"}},
       {QRect(0, 0, 200, 800), QRect(420, 0, 780, 800)}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    for (const auto& args : step.xrandr) ASSERT_TRUE(display.xrandr(args));
    EXPECT_TRUE(waitOnMain([&] { return sorted(mFacade->monitors()) == step.monitors; }, std::chrono::seconds(10)))
        << mFacade->monitors().size() << " monitors";
  }
  EXPECT_EQ(mFacade->virtualScreen(), QRect(0, 0, 1200, 800));

  // A new clip brings a new size, and the monitors move with it.
  helper.adjustRect(hx::Rect(1000, 0, 2200, 1080));
  EXPECT_TRUE(waitOnMain([&] { return sizeOf(mFacade->image()) == QSize(1200, 1080); }, std::chrono::seconds(10)));
  EXPECT_TRUE(waitOnMain(
      [&] { return sorted(mFacade->monitors()) == std::vector<QRect>{QRect(0, 0, 700, 1080), QRect(920, 0, 280, 1024)}; },
      std::chrono::seconds(10)))
      << mFacade->monitors().size() << " monitors";
  ASSERT_TRUE(display.setTwoMonitors());
}

// The keysyms of the key presses that arrived, without the modifiers the
// helper adds or lifts around them.
std::vector<unsigned long> typed(XTestWindow& window)
{
  std::vector<unsigned long> out;
  for (unsigned long k : window.keys())
    if (k != XK_Shift_L && k != XK_Shift_R && k != XK_ISO_Level3_Shift) out.push_back(k);
  return out;
}

KeyboardAction key(std::uint32_t keysym, bool down)
{
  return KeyboardAction(keysym, service::remote_control::NOT_A_CHARACTER, down, false);
}

MouseAction mouse(unsigned modifiers, int x, int y, int wheel = 0)
{
  return MouseAction(static_cast<MODIFIERS>(modifiers), hx::Point(x, y), wheel);
}

// The window lies inside every clip of the input cases.
constexpr int cWindowX = 200, cWindowY = 150, cWindowWidth = 640, cWindowHeight = 400;

TEST_F(VncServerEndToEnd, TheViewersKeysArriveOnTheDisplayAsTheKeysymsSent)
{
  ASSERT_NO_FATAL_FAILURE(makeViewerRoad());
  XTestWindow window(cWindowX, cWindowY, cWindowWidth, cWindowHeight);
  ASSERT_TRUE(window.ready());
  ASSERT_TRUE(view(startHelper(hx::Rect()), QSize(3200, 1080)));

  struct Case {
    const char* name;
    std::vector<KeyboardAction> strokes;
    unsigned long arrives;
  };
  auto tap = [](std::uint32_t k) { return std::vector<KeyboardAction>{key(k, true), key(k, false)}; };
  const Case cases[] = {
      {"a", tap(XK_a), XK_a},
      {"Shift+a", {key(XK_Shift_L, true), key(XK_A, true), key(XK_A, false), key(XK_Shift_L, false)}, XK_A},
      {"Return", tap(XK_Return), XK_Return},
      {"F5", tap(XK_F5), XK_F5},
      // Shift comes with it on a US keymap.
      {"@", tap(XK_at), XK_at},
      {"u umlaut", tap(XK_udiaeresis), XK_udiaeresis},
      // Missing from the keymap: typed through a spare keycode.
      {"a ogonek", tap(XK_aogonek), XK_aogonek},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.clear();
    for (const KeyboardAction& stroke : c.strokes) mFacade->controlKeyboard(stroke);
    EXPECT_TRUE(waitOnMain([&] { return !typed(window).empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(typed(window), std::vector<unsigned long>{c.arrives});
  }
}

TEST_F(VncServerEndToEnd, TheViewersButtonsAndWheelPressAtThePointerWithTheClipOffset)
{
  ASSERT_NO_FATAL_FAILURE(makeViewerRoad());
  XTestWindow window(cWindowX, cWindowY, cWindowWidth, cWindowHeight);
  ASSERT_TRUE(window.ready());
  struct Case {
    hx::Rect clip;
    QSize size;
  };
  const Case cases[] = {{hx::Rect(), QSize(3200, 1080)}, {hx::Rect(100, 50, 900, 650), QSize(800, 600)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip.left);
    ASSERT_TRUE(view(startHelper(c.clip), c.size));
    window.clear();
    const int x = 300, y = 210;
    // Buttons 1 to 3 go down and up; the wheel steps up (button 4) and
    // down (button 5).
    const std::vector<MouseAction> actions = {
        mouse(service::remote_control::rfbButton1MaskDown, x + 1, y), mouse(service::remote_control::rfbButton1MaskUp, x + 1, y),
        mouse(service::remote_control::rfbButton2MaskDown, x + 2, y), mouse(service::remote_control::rfbButton2MaskUp, x + 2, y),
        mouse(service::remote_control::rfbButton3MaskDown, x + 3, y), mouse(service::remote_control::rfbButton3MaskUp, x + 3, y),
        mouse(0, x + 4, y, 120),
        mouse(0, x + 5, y, -120),
    };
    for (const MouseAction& a : actions) mFacade->controlMouse(a);
    EXPECT_TRUE(waitOnMain([&] { return window.buttons().size() >= 5; }, std::chrono::seconds(10)));
    std::vector<XTestWindow::Button> expected;
    for (unsigned b = 1; b <= 5; ++b)
      expected.push_back({b, x + static_cast<int>(b) + c.clip.left, y + c.clip.top});
    EXPECT_EQ(window.buttons(), expected);
    std::string location;
    ASSERT_TRUE(XvfbDisplay::get().run({"xdotool", "getmouselocation", "--shell"}, &location));
    EXPECT_NE(location.find("X=" + std::to_string(x + 5 + c.clip.left) + "\n"), std::string::npos) << location;
    EXPECT_NE(location.find("Y=" + std::to_string(y + c.clip.top) + "\n"), std::string::npos) << location;
  }
}

// How long a view-only helper is given to let input through, were it to.
constexpr int cNothingArrivesMs = 500;

TEST_F(VncServerEndToEnd, AViewOnlyHelperLetsNoneOfTheViewersInputThrough)
{
  ASSERT_NO_FATAL_FAILURE(makeViewerRoad());
  XvfbDisplay& display = XvfbDisplay::get();
  ASSERT_TRUE(display.run({"xsetroot", "-solid", "#000000"}));
  XTestWindow window(cWindowX, cWindowY, cWindowWidth, cWindowHeight);
  ASSERT_TRUE(window.ready());
  ASSERT_TRUE(view(startHelper(hx::Rect(), false), QSize(3200, 1080)));
  window.clear();
  mFacade->controlMouse(mouse(service::remote_control::rfbButton1MaskDown, 400, 300));
  mFacade->controlMouse(mouse(service::remote_control::rfbButton1MaskUp, 400, 300));
  mFacade->controlMouse(mouse(0, 410, 300, 120));
  mFacade->controlKeyboard(key(XK_a, true));
  mFacade->controlKeyboard(key(XK_a, false));
  // The connection still serves: a new root colour arrives after the input,
  // which the helper has read before it.
  ASSERT_TRUE(display.run({"xsetroot", "-solid", "#00ff00"}));
  EXPECT_TRUE(waitOnMain([&] { return centreOf(mFacade->image(), 3200, 1080) == 0x00FF00; }, std::chrono::seconds(10)));
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(cNothingArrivesMs);
  waitOnMain([&] { return std::chrono::steady_clock::now() >= until; });
  EXPECT_TRUE(window.keys().empty());
  EXPECT_TRUE(window.buttons().empty());
  EXPECT_EQ(window.lastMotion(), std::make_pair(-1, -1));
}

TEST_F(VncServerEndToEnd, TheClipboardTravelsBetweenXclipAndTheViewer)
{
  ASSERT_NO_FATAL_FAILURE(makeViewerRoad());
  XvfbDisplay& display = XvfbDisplay::get();
  ASSERT_TRUE(view(startHelper(hx::Rect()), QSize(3200, 1080)));
  QClipboard* local = QGuiApplication::clipboard();
  ASSERT_NE(local, nullptr);

  // The display's clipboard reaches the viewer's remote clipboard in
  // Latin-1, "?" in place of other characters.
  struct Case {
    std::string utf8;
    std::string latin1;
  };
  const Case toViewer[] = {
      {"Gr\xC3\xBC\xC3\x9F" "e \xC4\x85 \xE2\x82\xAC!", "Gr\xFC\xDF" "e ? ?!"},
      {"line one\nline two", "line one\nline two"},
  };
  const std::string file = norvale::testing::testFolder() + "/clipboard.txt";
  for (const Case& c : toViewer) {
    SCOPED_TRACE(c.latin1);
    mFacade->snapshotRemoteClipboard();
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << c.utf8;
    }
    ASSERT_TRUE(display.run({"xclip", "-i", "-selection", "clipboard", file}));
    EXPECT_TRUE(waitOnMain([&] { return mFacade->hasRemoteClipboardChanged(); }, std::chrono::seconds(10)));
    mFacade->offerRemoteClipboardLocal();
    EXPECT_EQ(local->text(QClipboard::Clipboard).toLatin1().toStdString(), c.latin1);
  }

  // The viewer's clipboard becomes the display's, as UTF-8 for xclip.
  local->setText(QString::fromUtf8("Stra\xC3\x9F" "e caf\xC3\xA9 \xE2\x82\xAC"), QClipboard::Clipboard);
  mFacade->offerLocalClipboardRemote();
  const std::string expected = "Stra\xC3\x9F" "e caf\xC3\xA9 ?";
  std::string pasted;
  EXPECT_TRUE(waitOnMain(
      [&] { return display.run({"xclip", "-o", "-selection", "clipboard"}, &pasted) && pasted == expected; },
      std::chrono::seconds(10)))
      << pasted;
}

}  // namespace
