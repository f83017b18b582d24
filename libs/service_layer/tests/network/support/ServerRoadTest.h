#pragma once
// The road on which a local server reaches the server side, for the tests
// of the services that ask for remote forwardings: the server connection
// with its SSH network against the test binary's sshd, the JSON-RPC link
// to the local service, and the port redirection between them. A test
// registers its own service on top (`registry()`), then connects.
#include "CooperativeSleep.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "network/ConnectionOverServerService.h"
#include "network/LoopbackService.h"
#include "network/PortRedirectionServiceImpl.h"
#include "network/support/ServerConnectionDoubles.h"
#include "network/support/ServerConnectionTest.h"
#include "rpc/RpcServiceImpl.h"
#include "service/ServiceRepository.h"
#include "support/RpcServiceFixture.h"
#include "support/ServiceProcess.h"
#include "time/LayerTimer.h"
#include "transport/Url_w_SSH_Auth.h"

#include <boost/scoped_ptr.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace service::testing {

class ServerRoadTest : public ServerConnectionTest {
protected:
  // `entry` names the ctest entry the cases run in; `withClipboard` as
  // for setUpServer.
  void setUpRoad(const std::string& entry, bool withClipboard = false)
  {
    setUpServer(entry, withClipboard);
    if (IsSkipped() || HasFatalFailure()) return;
    mLocalService = std::make_unique<nsvc::test::ServiceProcess>(NORVALE_SERVICE_EXE);
    ASSERT_TRUE(mLocalService->started());
  }
  // Shuts the registry's services down, once.
  void shutdownRoad()
  {
    if (mRegistry && !mShutDown) mRegistry->shutdownServices();
    mShutDown = true;
  }
  // After the test's own objects that hold services.
  void tearDownRoad()
  {
    shutdownRoad();
    mConnection.reset();
    mRegistry.reset();
    mLocalService.reset();
    tearDownServer();
    if (mServer) SshTest::TearDown();
  }

  // The registry with the connection, the RPC link and the port
  // redirection; the test's service types are registered after.
  void makeRoad()
  {
    mRegistry = std::make_unique<ServiceRepository>();
    mRegistry->registerType<ConnectionOverServerService>();
    mRegistry->registerType<RecordingKeepAlive>();
    mRegistry->registerType<FakeOs>();
    mRegistry->registerType<LoopbackService>();
    const SmartPtr<Service> made = mRegistry->instance(NetworkConnectionService::cServiceName);
    mConnection = SmartPtr<ConnectionOverServerService>(static_cast<ConnectionOverServerService*>(made.get()));
    ASSERT_TRUE(waitOnMain([this] { return mConnection->state() != ConnectionOverServerService::INITIALIZING; }));
    // The JSON-RPC link follows the server connection and reaches the local
    // service's rpc listener.
    const SmartPtr<NetworkConnectionService> network(mConnection.get());
    boost::scoped_ptr<middleware::JSON_ChannelFactory> factory(
        new middleware::LocalConnectionFactory(sl::Url("127.0.0.1", mLocalService->port("rpc")), network));
    const SmartPtr<middleware::RpcEndpoint> endpoint(
        new middleware::RpcEndpointOverTransportLayer(network, factory, 15000));
    mRegistry->registerType<RpcServiceImpl>(
        [endpoint](Service* service) { RpcServiceImpl::configure(service, endpoint, 15000); });
    mRegistry->registerType<PortRedirectionServiceImpl>();
    mRegistry->instance<RpcService>();
  }

  void connect()
  {
    sl::Url url("http://127.0.0.1:" + std::to_string(mServer->port()));
    url.setLogin(mServer->user());
    int connected = 0;
    hx::ErrorID failed = hx::NoError;
    mConnection->connect(
        sl::Url_w_SSH_Auth(url, "", mServer->knownHosts(), ""), ProxySettings(), ProxySettings(),
        [&connected] { ++connected; }, [&failed](hx::ErrorID e) { failed = e; });
    ASSERT_TRUE(waitOnMain([&] { return connected > 0 || failed != hx::NoError; }));
    ASSERT_EQ(failed, hx::NoError);
  }

  hx::time::LayerTimer mTimer{16};
  std::unique_ptr<nsvc::test::ServiceProcess> mLocalService;
  std::unique_ptr<ServiceRepository> mRegistry;
  SmartPtr<ConnectionOverServerService> mConnection;
  bool mShutDown = false;
};

}  // namespace service::testing
