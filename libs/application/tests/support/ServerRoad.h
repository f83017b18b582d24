#pragma once
// The real road to the service's servers for end-to-end tests: the server
// connection with its server handshake over the SSH network (Debian's ssh
// through our watchrun against the test binary's sshd) and the local
// service on the server side's fixed ports 8080 (web documents) and 8123
// (JSON-RPC), reached through ssh's dynamic forwarding, with the JSON-RPC
// link over it in a registry of its own. The fixed ports need a network
// namespace of their own (the netns ctest entries).
//
// Main thread of a test that has made its application object; start after
// the sshd login is prepared, and end in two steps around the test's own
// model: closeConnection first, release last.
#include "CooperativeSleep.h"
#include "lifetime/Serialization.h"
#include "middleware/common/ConnectionOverSocks5Factory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "network/KeepAliveService.h"
#include "network/LoopbackService.h"
#include "network/NetworkConnectionService_w_ServerHandshake.h"
#include "network/WebAccessService.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "rpc/RpcServiceImpl.h"
#include "service/ServiceRepository.h"
#include "support/ServiceProcess.h"

#include <boost/scoped_ptr.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace application::testing {

// Runs the main thread's events until `done` holds or `limit` has passed.
template <class F>
bool waitOnMain(F done, std::chrono::milliseconds limit = std::chrono::seconds(40))
{
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    performSleepEx(5);
  }
  return true;
}

class ServerRoad {
public:
  using Handshake = ::service::NetworkConnectionService_w_ServerHandshake;
  using Endpoint = ::service::middleware::RpcEndpointOverTransportLayer;

  class FakeOs : public ::service::OS_AbstractionServiceImpl {
  public:
    std::string hostName() const override { return "mac-1"; }
    long currentProcessId() override { return 4660; }
  };

  // Serialization, the local service and the registry with the server
  // connection and the JSON-RPC link.
  void start()
  {
    ASSERT_EQ(sl::InitializeSerialization(), hx::NoError);
    startService();
    registry = std::make_unique<::service::ServiceRepository>();
    registry->registerType<Handshake>();
    registry->registerType<::service::WebAccessService>();
    registry->registerType<::service::KeepAliveService>();
    registry->registerType<FakeOs>();
    const SmartPtr<::service::Service> made = registry->instance(::service::NetworkConnectionService::cServiceName);
    connection = SmartPtr<Handshake>(static_cast<Handshake*>(made.get()));
    ASSERT_TRUE(connection);
    ASSERT_TRUE(waitOnMain([this] { return connection->state() != Handshake::INITIALIZING; }));
    const SmartPtr<::service::NetworkConnectionService> network(connection.get());
    boost::scoped_ptr<::service::middleware::JSON_ChannelFactory> factory(
        new ::service::middleware::ConnectionOverSocks5Factory(sl::Url("127.0.0.1", 8123), network));
    endpoint = new Endpoint(network, factory, ::service::RpcServiceImpl::cDefaultTimeOutMs);
    const SmartPtr<::service::middleware::RpcEndpoint> given(endpoint.get());
    registry->registerType<::service::RpcServiceImpl>([given](::service::Service* service) {
      ::service::RpcServiceImpl::configure(service, given, ::service::RpcServiceImpl::cDefaultTimeOutMs);
    });
    registry->registerType<::service::LoopbackService>();
    registry->instance<::service::RpcService>();
  }
  void startService()
  {
    service = std::make_unique<nsvc::test::ServiceProcess>(
        NORVALE_SERVICE_EXE, std::vector<std::string>{"--web-port", "8080", "--rpc-port", "8123"});
    ASSERT_TRUE(service->started());
    ASSERT_EQ(service->port("web"), 8080);
    ASSERT_EQ(service->port("rpc"), 8123);
  }
  // The link's JSON-RPC side is connected.
  bool linked() const { return registry && registry->instance<::service::RpcService>()->isConnected(); }
  void closeConnection()
  {
    if (!connection) return;
    connection->disconnect();
    waitOnMain([this] { return connection->isClosed(); }, std::chrono::seconds(10));
  }
  void release()
  {
    if (registry) registry->shutdownServices();
    endpoint.reset();
    connection.reset();
    registry.reset();
    service.reset();
    if (sl::IsSerializationInitialized()) sl::ReleaseSerialization();
  }

  std::unique_ptr<nsvc::test::ServiceProcess> service;
  std::unique_ptr<::service::ServiceRepository> registry;
  SmartPtr<Handshake> connection;
  SmartPtr<Endpoint> endpoint;
};

}  // namespace application::testing
