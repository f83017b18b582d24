#pragma once
// The local service program as the JSON-RPC peer, an owner thread with a
// queue on which endpoints, factories and the fake network live, and the
// helpers to run code there and to read state back.
#include "CallRecord.h"
#include "FakeNetwork.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "support/ServiceProcess.h"
#include "support/TransportTesting.h"

#include "delegate/FunctorBox.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

namespace service::testing {

using Endpoint = service::middleware::RpcEndpointOverTransportLayer;

class EndpointFixture : public ::testing::Test {
protected:
  void SetUp() override
  {
    service = std::make_unique<nsvc::test::ServiceProcess>(NORVALE_SERVICE_EXE, serviceArguments());
    ASSERT_TRUE(service->started()) << "norvale-service did not start";
    ASSERT_TRUE(owner.run([this] { network = new FakeNetwork; }));
  }
  void TearDown() override
  {
    // Endpoints go before the network they follow, on their own thread.
    ASSERT_TRUE(owner.run([this] {
      extra.reset();
      endpoint.reset();
      network.reset();
    }));
  }

  // Further arguments of the service.
  virtual std::vector<std::string> serviceArguments() { return {}; }

  sl::Url rpcUrl() const { return sl::Url("127.0.0.1", service->port("rpc")); }

  // An endpoint to the service's rpc listener over a local factory, made on
  // the owner thread; `factory` names that factory afterwards.
  SmartPtr<Endpoint> makeEndpoint(unsigned int timeOutMs = 15000,
                                  service::middleware::JSON_ChannelFactory* factory = nullptr)
  {
    SmartPtr<Endpoint> made;
    EXPECT_TRUE(owner.run([&] {
      boost::scoped_ptr<service::middleware::JSON_ChannelFactory> owned(
          factory ? factory : new service::middleware::LocalConnectionFactory(rpcUrl(), network));
      made = new Endpoint(network, owned, timeOutMs);
    }));
    return made;
  }

  // Runs `fn` on the owner thread and returns its value.
  template <class F>
  auto on(F fn) -> decltype(fn())
  {
    decltype(fn()) value{};
    EXPECT_TRUE(runToEnd([&] { value = fn(); }));
    return value;
  }
  void onOwner(const std::function<void()>& fn) { EXPECT_TRUE(runToEnd(fn)); }
  // Runs `fn` on the owner thread and waits until it has ended, however long
  // a loaded machine takes: the callers hand it references to their locals,
  // which a call still running after a time limit would outlive. A call that
  // never ends is left to the test's own time-out.
  bool runToEnd(const std::function<void()>& fn)
  {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    SmartPtr<hx::delegate::Foo_w_ArgsBase> call(hx::delegate::wrap([fn, done] {
      fn();
      done->set_value();
    }));
    if (!owner.thread().post(call).second) return false;
    call.reset();
    ran.wait();
    return true;
  }

  // Network up (on the owner thread) and the endpoint connected.
  bool connect(const SmartPtr<Endpoint>& which)
  {
    onOwner([this] { network->setConnected(true); });
    return sl::testing::waitFor([&] { return on([&] { return which->isConnected() && !which->isConnecting(); }); });
  }
  // A one-shot call made on the owner thread.
  void call(const SmartPtr<Endpoint>& which, const std::string& method, const std::string& params,
            const std::string& tag)
  {
    onOwner([&] { which->rpc(service::middleware::Addr(method), params, record.onResult(tag), record.onError(tag)); });
  }
  bool waitForEvents(std::size_t count)
  {
    return sl::testing::waitFor([&] { return record.size() >= count; });
  }
  // Binds the endpoint's home name at the service.
  bool bind(const SmartPtr<Endpoint>& which, const std::string& name)
  {
    onOwner([&] { which->home(name); });
    const std::size_t before = record.size();
    call(which, "server/auth::bindEndpoint", "[\"" + name + "\",\"uid\"]", "bind " + name);
    return waitForEvents(before + 1) && record.events()[before].ok;
  }
  // One control command; true when the service answered "ok".
  bool command(const std::string& line)
  {
    return service->command(line).find("\"ok\":true") != std::string::npos;
  }

  std::unique_ptr<nsvc::test::ServiceProcess> service;
  sl::testing::QueueThread owner{"endpoint owner"};
  SmartPtr<FakeNetwork> network;
  SmartPtr<Endpoint> endpoint;
  SmartPtr<Endpoint> extra;
  CallRecord record;
};

}  // namespace service::testing
