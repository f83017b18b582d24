#pragma once
// The RPC service and the services on it against the local service
// program: a registry on the owner thread with the services of the server
// link, an operating-system double (host "mac-1", process 4660), or the
// real operating-system services when realOs is set, and the RPC
// service's endpoint over the fake network's SOCKS5 port, which is the
// local service's SOCKS5 front, to "127.0.0.1:8123" behind it.
#include "EndpointFixture.h"
#include "middleware/common/ConnectionOverSocks5Factory.h"
#include "network/AuthService.h"
#include "network/KeepAliveService.h"
#include "network/KeyValueService.h"
#include "network/LoopbackService.h"
#include "network/SystemInfoClientService.h"
#include "network/SystemInfoServerService.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "rpc/RpcServiceImpl.h"
#include "service/ServiceRepository.h"

#include <boost/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace service::testing {

class FakeOs : public service::OS_AbstractionServiceImpl {
public:
  std::string hostName() const override { return "mac-1"; }
  long currentProcessId() override { return 4660; }
};

class RpcServiceFixture : public EndpointFixture {
protected:
  void SetUp() override
  {
    EndpointFixture::SetUp();
    onOwner([this] { network->setSocks5(sl::Url("127.0.0.1", service->port("socks5"))); });
  }
  void TearDown() override
  {
    onOwner([this] {
      rpc.reset();
      registry.reset();
    });
    EndpointFixture::TearDown();
  }

  // The registry with every service of the server link registered and the
  // RPC service made; `home` is given to the endpoint before the service
  // takes it.
  void makeRegistry(const std::string& home = std::string(), unsigned timeOutMs = 15000)
  {
    onOwner([&] {
      boost::scoped_ptr<service::middleware::JSON_ChannelFactory> factory(
          new service::middleware::ConnectionOverSocks5Factory(sl::Url("127.0.0.1", 8123), network));
      endpoint = new Endpoint(network, factory, timeOutMs);
      if (!home.empty()) endpoint->home(home);
      registry = std::make_unique<service::ServiceRepository>();
      if (realOs)
        registry->registerType<service::OS_AbstractionServiceImpl>();
      else
        registry->registerType<FakeOs>();
      const SmartPtr<service::middleware::RpcEndpoint> given(endpoint.get());
      registry->registerType<service::RpcServiceImpl>([given, timeOutMs](service::Service* made) {
        service::RpcServiceImpl::configure(made, given, timeOutMs);
      });
      registry->registerType<service::LoopbackService>();
      registry->registerType<service::KeepAliveService>();
      registry->registerType<service::KeyValueService>();
      registry->registerType<service::AuthService>();
      registry->registerType<service::SystemInfoClientServiceImpl>();
      registry->registerType<service::SystemInfoServerServiceImpl>();
      SmartPtr<service::RpcService> made = registry->instance<service::RpcService>();
      rpc = SmartPtr<service::RpcServiceImpl>(static_cast<service::RpcServiceImpl*>(made.get()));
    });
  }
  template <class T>
  SmartPtr<T> serviceOf()
  {
    return on([&] { return registry->instance<T>(); });
  }

  // The network up and the RPC service connected (its name bound).
  bool connectRpc()
  {
    onOwner([this] { network->setConnected(true); });
    return sl::testing::waitFor([&] { return on([&] { return rpc->isConnected(); }); });
  }
  bool waitForState(service::RpcServiceImpl::State state)
  {
    return sl::testing::waitFor([&] { return on([&] { return rpc->state() == state; }); });
  }

  // The texts of the call log entries that contain `match` (and go in
  // `direction`, unless empty), once `count` of them are there; fewer when
  // they do not come within `timeoutMs`.
  std::vector<std::string> logged(const std::string& match, const std::string& direction = "in",
                                  std::size_t count = 1, int timeoutMs = 5000)
  {
    boost::json::object cmd{{"cmd", "log.wait"}, {"match", match}, {"count", count}, {"timeoutMs", timeoutMs}};
    if (!direction.empty()) cmd["direction"] = direction;
    std::vector<std::string> texts;
    const std::string answer = service->command(boost::json::serialize(cmd));
    boost::system::error_code error;
    const boost::json::value parsed = boost::json::parse(answer, error);
    if (error || !parsed.is_object() || !parsed.as_object().contains("entries")) return texts;
    for (const auto& entry : parsed.at("entries").as_array())
      texts.push_back(std::string(entry.at("text").as_string()));
    return texts;
  }
  // The params of a logged request, as compact JSON.
  static std::string paramsOf(const std::string& text)
  {
    return boost::json::serialize(boost::json::parse(text).at("params"));
  }
  static std::string methodOf(const std::string& text)
  {
    return std::string(boost::json::parse(text).at("method").as_string());
  }

  std::unique_ptr<service::ServiceRepository> registry;
  SmartPtr<service::RpcServiceImpl> rpc;
  // Set before makeRegistry.
  bool realOs = false;
};

}  // namespace service::testing
