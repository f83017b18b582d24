// The VNC server service on the real road: the server connection with its
// SSH network (Debian's ssh through watchrun against the test binary's
// sshd), the RPC service against the local service, the port redirection
// between them, and the stand-in helper. A TCP client at the port the
// server listens on reaches the helper. The SOCKS5 port and the helper's
// port are searched from fixed ports: the case runs in a network namespace
// of its own (service_layer.netns.VncServerEndToEnd).
#include "remoteAccess/vnc/unix/VncServerServiceImpl.h"

#include "CooperativeSleep.h"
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
#include "remoteAccess/support/VncHelperTree.h"
#include "rpc/RpcServiceImpl.h"
#include "service/ServiceRepository.h"
#include "support/RpcServiceFixture.h"
#include "support/ServiceProcess.h"
#include "support/TransportTesting.h"
#include "support/XvfbDisplay.h"
#include "time/LayerTimer.h"
#include "transport/SSHClientKey.h"
#include "transport/Url_w_SSH_Auth.h"

#include <gtest/gtest.h>
#include <rfb/rfbclient.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

namespace {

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
    setUpRoad("service_layer.netns.VncServerEndToEnd");
    if (IsSkipped() || HasFatalFailure()) return;
    // The tree after the sshd fixture: both name the build tree's watchrun.
    mTree = std::make_unique<service::testing::VncHelperTree>(true, "listen");
  }
  void TearDown() override
  {
    shutdownRoad();
    mVnc.reset();
    tearDownRoad();
    mTree.reset();
  }

  void makeServices()
  {
    ASSERT_NO_FATAL_FAILURE(makeRoad());
    mRegistry->registerType<service::VncServerServiceImpl>();
    mVnc = mRegistry->instance<service::VncServerService>();
  }

  void waitRunning()
  {
    ASSERT_TRUE(waitOnMain([this] { return mVnc->isRunning() || mVnc->lastError() != hx::NoError; }))
        << "local " << mVnc->localUrl().toString();
    ASSERT_EQ(mVnc->lastError(), hx::NoError);
  }

  std::unique_ptr<service::testing::VncHelperTree> mTree;
  SmartPtr<service::VncServerService> mVnc;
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
  norvale::testing::XvfbDisplay& display = norvale::testing::XvfbDisplay::get();
  ASSERT_TRUE(display.ready());
  ASSERT_TRUE(display.run({"xsetroot", "-solid", "#ff0000"}));
  // The first tree goes before the second is laid (it restores the folders).
  mTree.reset();
  mTree = std::make_unique<service::testing::VncHelperTree>(true, "listen", NRVVNC_HELPER_EXE);
  makeServices();
  ASSERT_NO_FATAL_FAILURE(connect());
  ASSERT_NO_FATAL_FAILURE(waitRunning());
  const sl::Url server = mVnc->serverUrl();
  EXPECT_TRUE(viewerSees(server.getPortAsInt(), server.getPassphrase(), 0xFF0000, std::chrono::seconds(10)));
  EXPECT_FALSE(viewerSees(server.getPortAsInt(), "wrong123", 0xFF0000, std::chrono::seconds(2)))
      << "a viewer without the password was served";
}

}  // namespace
