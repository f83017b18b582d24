#pragma once
// The homes of the application's benchmarks: each a registry with an
// operating-system service of the benchmark's choice (Os), an RPC service
// over an endpoint to the local service (a direct one to its JSON-RPC
// listener, or one through the channel factory given) and a key/value
// service, made on the benchmark's client thread; and the wait
// until the homes' RPC services are connected. The client thread only,
// except waitUntilConnected, which runs on the benchmark's thread.
#include "LocalServiceRun.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "network/KeyValueService.h"
#include "rpc/RpcServiceImpl.h"
#include "service/ServiceRepository.h"
#include "support/FakeNetwork.h"
#include "threading/ThreadObj.h"

#include <boost/scoped_ptr.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace bench_support {

// The endpoint takes what it needs of `channels`, which the call deletes.
template <class Os>
std::unique_ptr<service::ServiceRepository> makeHomeRegistry(const SmartPtr<service::testing::FakeNetwork>& network,
                                                             service::middleware::JSON_ChannelFactory* channels)
{
  boost::scoped_ptr<service::middleware::JSON_ChannelFactory> factory(channels);
  SmartPtr<service::middleware::RpcEndpoint> endpoint(
      new service::middleware::RpcEndpointOverTransportLayer(network, factory, 15000));
  auto registry = std::make_unique<service::ServiceRepository>();
  registry->registerType<Os>();
  registry->registerType<service::RpcServiceImpl>(
      [endpoint](service::Service* made) { service::RpcServiceImpl::configure(made, endpoint, 15000); });
  registry->registerType<service::KeyValueService>();
  registry->instance<service::RpcService>();
  registry->instance<service::KeyValueService>();
  return registry;
}

template <class Os>
std::unique_ptr<service::ServiceRepository> makeHomeRegistry(const SmartPtr<service::testing::FakeNetwork>& network,
                                                             unsigned short rpcPort)
{
  return makeHomeRegistry<Os>(
      network, new service::middleware::LocalConnectionFactory(sl::Url("127.0.0.1", rpcPort), network));
}

// Asks `connected` on the client thread every millisecond, for at most 5 s;
// whether it answered true.
inline bool waitUntilConnected(hx::threading::ThreadObj& thread, const std::function<bool()>& connected)
{
  for (int i = 0; i < 5000; ++i) {
    bool now = false;
    runOn(thread, [&] { now = connected(); });
    if (now) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace bench_support
