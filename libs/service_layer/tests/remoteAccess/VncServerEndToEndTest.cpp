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
#include "private/TiremCoreApplication.h"
#include "remoteAccess/support/VncHelperTree.h"
#include "rpc/RpcServiceImpl.h"
#include "service/ServiceRepository.h"
#include "support/RpcServiceFixture.h"
#include "support/ServiceProcess.h"
#include "support/TransportTesting.h"
#include "time/LayerTimer.h"
#include "transport/SSHClientKey.h"
#include "transport/Url_w_SSH_Auth.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

namespace {

using service::testing::RecordingKeepAlive;
using sl::testing::RawSocket;

template <class F>
bool waitOnMain(F done, std::chrono::seconds limit = std::chrono::seconds(40))
{
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    performSleepEx(5);
  }
  return true;
}

class VncServerEndToEnd : public sl::testing::SshTest {
protected:
  void SetUp() override
  {
    if (!norvale::testing::inOwnNetworkNamespace())
      GTEST_SKIP() << "takes fixed ports: runs in the ctest entry service_layer.netns.VncServerEndToEnd";
    SshTest::SetUp();
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(name);
    mServer = sshd();
    if (!mServer) GTEST_SKIP();
    mApp = std::make_unique<hx::TiremCoreApplication>("service_layer_tests");
    ASSERT_EQ(sl::InitializeSerialization(), hx::NoError);
    const std::string keyFile = norvale::testing::testFolder() + "/client_key.pem";
    std::ofstream(keyFile) << mServer->clientPrivateKey();
    ::chmod(keyFile.c_str(), 0600);
    sl::SSHClientKey::setPath(keyFile);
    mLocalService = std::make_unique<nsvc::test::ServiceProcess>(NORVALE_SERVICE_EXE);
    ASSERT_TRUE(mLocalService->started());
    // The tree after the sshd fixture: both name the build tree's watchrun.
    mTree = std::make_unique<service::testing::VncHelperTree>(true, "listen");
  }
  void TearDown() override
  {
    if (mRegistry) mRegistry->shutdownServices();
    mVnc.reset();
    mRegistry.reset();
    mTree.reset();
    mLocalService.reset();
    if (sl::IsSerializationInitialized()) sl::ReleaseSerialization();
    mApp.reset();
    sl::SSHClientKey::setPath("");
    if (mServer) SshTest::TearDown();
  }

  void makeServices()
  {
    mRegistry = std::make_unique<service::ServiceRepository>();
    mRegistry->registerType<service::ConnectionOverServerService>();
    mRegistry->registerType<RecordingKeepAlive>();
    mRegistry->registerType<service::testing::FakeOs>();
    mRegistry->registerType<service::LoopbackService>();
    const SmartPtr<service::Service> made = mRegistry->instance(service::NetworkConnectionService::cServiceName);
    mConnection = SmartPtr<service::ConnectionOverServerService>(
        static_cast<service::ConnectionOverServerService*>(made.get()));
    ASSERT_TRUE(waitOnMain([this] { return mConnection->state() != service::ConnectionOverServerService::INITIALIZING; }));
    // The JSON-RPC link follows the server connection and reaches the local
    // service's rpc listener.
    const SmartPtr<service::NetworkConnectionService> network(mConnection.get());
    boost::scoped_ptr<service::middleware::JSON_ChannelFactory> factory(
        new service::middleware::LocalConnectionFactory(sl::Url("127.0.0.1", mLocalService->port("rpc")), network));
    const SmartPtr<service::middleware::RpcEndpoint> endpoint(
        new service::middleware::RpcEndpointOverTransportLayer(network, factory, 15000));
    mRegistry->registerType<service::RpcServiceImpl>(
        [endpoint](service::Service* service) { service::RpcServiceImpl::configure(service, endpoint, 15000); });
    mRegistry->registerType<service::PortRedirectionServiceImpl>();
    mRegistry->registerType<service::VncServerServiceImpl>();
    mRegistry->instance<service::RpcService>();
    mVnc = mRegistry->instance<service::VncServerService>();
  }

  void connect()
  {
    sl::Url url("http://127.0.0.1:" + std::to_string(mServer->port()));
    url.setLogin(mServer->user());
    int connected = 0;
    hx::ErrorID failed = hx::NoError;
    mConnection->connect(
        sl::Url_w_SSH_Auth(url, "", mServer->knownHosts(), ""), service::ProxySettings(), service::ProxySettings(),
        [&connected] { ++connected; }, [&failed](hx::ErrorID e) { failed = e; });
    ASSERT_TRUE(waitOnMain([&] { return connected > 0 || failed != hx::NoError; }));
    ASSERT_EQ(failed, hx::NoError);
  }

  hx::time::LayerTimer mTimer{16};
  norvale::testing::Sshd* mServer = nullptr;
  std::unique_ptr<hx::TiremCoreApplication> mApp;
  std::unique_ptr<nsvc::test::ServiceProcess> mLocalService;
  std::unique_ptr<service::testing::VncHelperTree> mTree;
  std::unique_ptr<service::ServiceRepository> mRegistry;
  SmartPtr<service::ConnectionOverServerService> mConnection;
  SmartPtr<service::VncServerService> mVnc;
};

TEST_F(VncServerEndToEnd, TheServersPortReachesTheHelper)
{
  makeServices();
  connect();
  ASSERT_TRUE(waitOnMain([this] { return mVnc->isRunning() || mVnc->lastError() != hx::NoError; }))
      << "local " << mVnc->localUrl().toString();
  ASSERT_EQ(mVnc->lastError(), hx::NoError);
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
