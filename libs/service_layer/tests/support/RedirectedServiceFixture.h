#pragma once
// A helper service (SFTP or VNC server service) in a registry of its own
// beside a scripted port redirection, all on one owner thread: the test
// starts it with the redirection working or not, answers the forwarding
// requests it makes, and counts its change notifications. Everything the
// service owns is used and destroyed on the owner thread.
#include "service/ServiceRepository.h"
#include "support/ChangeCounter.h"
#include "support/ForwardingDoubles.h"
#include "support/TransportTesting.h"
#include "time/LayerTimer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace service::testing {

template <class Impl, class Interface>
class RedirectedServiceFixture : public ::testing::Test {
public:
  void TearDown() override
  {
    if (registry) shutdown();
    EXPECT_TRUE(owner.run([this] {
      service.reset();
      registry.reset();
      redirection.reset();
    }));
  }

  // The registry with the scripted redirection and the service made,
  // observed from its configuration on (a start that fails at creation
  // notifies too). `more` registers further types before the service is
  // asked for.
  void startService(bool working, const std::function<void(ServiceRepository&)>& more = {})
  {
    ASSERT_TRUE(owner.run([this, working, more] {
      redirection = new FakePortRedirection;
      redirection->setWorking(working);
      registry = std::make_unique<ServiceRepository>();
      registry->registerType(PortRedirectionService::cServiceName, SmartPtr<Service>(redirection.get()));
      registry->template registerType<Impl>([this](Service* made) {
        made->changeSignal().connect(&changes, &ChangeCounter::onChange, made->getThreadInfo());
      });
      if (more) more(*registry);
      const SmartPtr<Interface> made = registry->template instance<Interface>();
      service = SmartPtr<Impl>(static_cast<Impl*>(made.get()));
    }));
  }
  void shutdown() { ASSERT_TRUE(owner.run([this] { registry->shutdownServices(); })); }
  // Runs `fn` on the owner, then what it posted and the coalesced
  // notifications with it.
  void on(const std::function<void()>& fn)
  {
    ASSERT_TRUE(owner.run(fn));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(owner.run([] {}));
  }
  template <class F>
  auto read(F fn)
  {
    decltype(fn()) value{};
    EXPECT_TRUE(owner.run([&] { value = fn(); }));
    return value;
  }
  std::size_t requests() { return read([this] { return redirection->requests.size(); }); }
  // Answers request `i` as the redirection does: the local URL at the
  // server's address and `port`, scheme, login and passphrase kept.
  void succeed(std::size_t i, const std::string& server, unsigned port)
  {
    on([this, i, server, port] {
      sl::Url remote = redirection->requests.at(i).local;
      remote.setServer(server);
      remote.setPort(port);
      redirection->requests.at(i).onSuccess(remote);
    });
  }
  void fail(std::size_t i, hx::ErrorID error) { on([this, i, error] { redirection->requests.at(i).onFailure(error); }); }
  void setWorking(bool working) { on([this, working] { redirection->setWorking(working); }); }

  hx::time::LayerTimer timer{16};
  sl::testing::QueueThread owner{"helper service owner"};
  std::unique_ptr<ServiceRepository> registry;
  SmartPtr<FakePortRedirection> redirection;
  SmartPtr<Impl> service;
  ChangeCounter changes;
};

}  // namespace service::testing
