// The VNC server service and the VNC viewer endpoint on the real road: the
// server connection with its SSH network (Debian's ssh through watchrun
// against the test binary's sshd), the RPC service against the local
// service, the port redirection between them, and the stand-in or the real
// helper. A TCP client at the port the server listens on reaches the
// helper; the viewer endpoint reaches a VNC server through a local port
// that ssh forwards. The SOCKS5 port, the local forwardings and the
// helper's port are searched from fixed ports: the cases run in a network
// namespace of their own (service_layer.netns.VncServerEndToEnd).
#include "remoteAccess/vnc/unix/VncServerServiceImpl.h"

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
#include "remote_control/KeyboardAction.h"
#include "rpc/RpcServiceImpl.h"
#include "service/ServiceRepository.h"
#include "support/RpcServiceFixture.h"
#include "support/ServiceProcess.h"
#include "support/TransportTesting.h"
#include "support/XvfbDisplay.h"
#include "time/LayerTimer.h"
#include "transport/SSHClientKey.h"
#include "transport/Url_w_SSH_Auth.h"

#include <QImage>

#include <gtest/gtest.h>
#include <rfb/rfbclient.h>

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

class VncServerEndToEnd : public service::testing::ServerRoadTest {
protected:
  void SetUp() override
  {
    ASSERT_NO_FATAL_FAILURE(setUpRoad("service_layer.netns.VncServerEndToEnd"));
    if (IsSkipped()) return;
    // The tree after the sshd fixture: both name the build tree's watchrun.
    mTree = std::make_unique<service::testing::VncHelperTree>(true, "listen");
  }
  void TearDown() override
  {
    // The viewers go first: their forwardings belong to the connection.
    mFacade.reset();
    mViewers.clear();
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

  // The real helper on the tests' Xvfb, whose root is red, started by the
  // service and served through the port redirection.
  void serveTheRedDisplay()
  {
    norvale::testing::XvfbDisplay& display = norvale::testing::XvfbDisplay::get();
    ASSERT_TRUE(display.ready());
    ASSERT_TRUE(display.run({"xsetroot", "-solid", "#ff0000"}));
    // The first tree goes before the second is laid (it restores the folders).
    mTree.reset();
    mTree = std::make_unique<service::testing::VncHelperTree>(true, "listen", NRVVNC_HELPER_EXE);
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

  norvale::testing::LogCapture mLog;
  std::unique_ptr<service::testing::VncHelperTree> mTree;
  SmartPtr<service::VncServerService> mVnc;
  std::vector<boost::shared_ptr<service::IRemoteAccessEndpoint>> mViewers;
  std::unique_ptr<service::RemoteAccessEndpoint> mFacade;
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
