// The four client services that make endpoints: each name gives its class,
// every call a new endpoint and a new entry, and at shutdown only the VNC
// and RDP services report each endpoint still held, touching none.
#include "remoteAccess/RemoteAccessClientService.h"
#include "remoteAccess/RemoteAccessEndpoint.h"
#include "remoteAccess/rdp/RdpClientServiceImpl.h"
#include "remoteAccess/rdp/RdpRemoteAccessEndpoint.h"
#include "remoteAccess/support/EndpointDoubles.h"
#include "remoteAccess/support/GuiApplication.h"
#include "remoteAccess/urp/UrpClientServiceImpl.h"
#include "remoteAccess/urp/UrpRemoteAccessEndpoint.h"
#include "remoteAccess/vnc/VncClientServiceImpl.h"
#include "remoteAccess/vnc/VncRemoteAccessEndpoint.h"

#include "LogCapture.h"
#include "service/ServiceRepository.h"
#include "time/LayerTimer.h"
#include "transport/Url.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using service::IRemoteAccessEndpoint;
using service::ServiceRepository;

constexpr const char* kLine = "still have living RemoteAccessEndpoints!";

// One service: its name, how to register it, how to ask it for an endpoint,
// whether what it made is of its kind, its log source and whether it
// reports living endpoints.
struct ServiceCase {
  const char* name;
  std::function<void(ServiceRepository&)> registerIt;
  std::function<boost::shared_ptr<IRemoteAccessEndpoint>(const SmartPtr<service::Service>&)> make;
  std::function<bool(IRemoteAccessEndpoint*)> ofItsKind;
  std::function<std::size_t(const SmartPtr<service::Service>&)> entries;
  const char* source;
  bool reports;
};

template <class Impl, class Interface, class Endpoint>
ServiceCase protocolCase(const char* name, const char* source, bool reports)
{
  return {name,
          [](ServiceRepository& r) { r.registerType<Impl>(); },
          [](const SmartPtr<service::Service>& s) { return static_cast<Interface*>(s.get())->createRemoteAccessEndpoint(); },
          [](IRemoteAccessEndpoint* e) { return dynamic_cast<Endpoint*>(e) != nullptr; },
          [](const SmartPtr<service::Service>& s) { return dynamic_cast<Impl*>(s.get())->handedOut().entries().size(); },
          source,
          reports};
}

std::vector<ServiceCase> cases()
{
  return {
      {"RemoteAccessClientService",
       [](ServiceRepository& r) { r.registerType<service::RemoteAccessClientService>(); },
       [](const SmartPtr<service::Service>& s) -> boost::shared_ptr<IRemoteAccessEndpoint> {
         return static_cast<service::RemoteAccessClientService*>(s.get())->createRemoteAccessEndpoint();
       },
       [](IRemoteAccessEndpoint* e) { return dynamic_cast<service::RemoteAccessEndpoint*>(e) != nullptr; },
       [](const SmartPtr<service::Service>& s) {
         return dynamic_cast<service::RemoteAccessClientService*>(s.get())->handedOut().entries().size();
       },
       "libs/service_layer/src/remoteAccess/RemoteAccessClientService", false},
      protocolCase<service::UrpClientServiceImpl, service::UrpClientService, service::UrpRemoteAccessEndpoint>(
          "UrpClientService", "libs/service_layer/src/remoteAccess/urp/UrpClientServiceImpl", false),
      protocolCase<service::VncClientServiceImpl, service::VncClientService, service::VncRemoteAccessEndpoint>(
          "VncClientService", "libs/service_layer/src/remoteAccess/vnc/VncClientServiceImpl", true),
      protocolCase<service::RdpClientServiceImpl, service::RdpClientService, service::RdpRemoteAccessEndpoint>(
          "RdpClientService", "libs/service_layer/src/remoteAccess/rdp/RdpClientServiceImpl", true),
  };
}

class RemoteAccessClientServices : public ::testing::Test {
protected:
  void SetUp() override { app = service::testing::makeGuiApplication("service_layer_tests"); }
  void TearDown() override { app.reset(); }

  static std::size_t reported(const norvale::testing::LogCapture& log, const char* source)
  {
    std::size_t n = 0;
    for (const auto& line : log.lines())
      if (service::testing::messageOf(line.text) == kLine && service::testing::sourceOf(line.text) == source) ++n;
    return n;
  }
  static std::size_t anyReport(const norvale::testing::LogCapture& log) { return log.linesWith(kLine).size(); }

  hx::time::LayerTimer* timer = hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
  std::shared_ptr<void> app;
};

TEST_F(RemoteAccessClientServices, EachNameGivesItsClassAndEveryCallANewEndpoint)
{
  for (const ServiceCase& c : cases()) {
    SCOPED_TRACE(c.name);
    ServiceRepository repository;
    c.registerIt(repository);
    const SmartPtr<service::Service> made = repository.instance(c.name);
    ASSERT_TRUE(made);
    EXPECT_EQ(c.entries(made), 0u);
    const boost::shared_ptr<IRemoteAccessEndpoint> first = c.make(made);
    const boost::shared_ptr<IRemoteAccessEndpoint> second = c.make(made);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_TRUE(c.ofItsKind(first.get()));
    EXPECT_EQ(c.entries(made), 2u);
    // Released endpoints stay as expired entries.
    EXPECT_EQ(first.use_count(), 1);
  }
}

TEST_F(RemoteAccessClientServices, AtShutdownOnlyTheVncAndRdpServicesReportEachEndpointStillHeld)
{
  for (const ServiceCase& c : cases()) {
    SCOPED_TRACE(c.name);
    norvale::testing::LogCapture log;
    boost::shared_ptr<IRemoteAccessEndpoint> held;
    {
      ServiceRepository repository;
      c.registerIt(repository);
      const SmartPtr<service::Service> made = repository.instance(c.name);
      ASSERT_TRUE(made);
      held = c.make(made);
      boost::shared_ptr<IRemoteAccessEndpoint> released = c.make(made);
      released.reset();
    }  // the repository's teardown shuts the service down
    EXPECT_EQ(reported(log, c.source), c.reports ? 1u : 0u);
    EXPECT_EQ(anyReport(log), c.reports ? 1u : 0u);
    // The endpoint held through the shutdown was not touched.
    ASSERT_TRUE(held);
    if (auto* urp = dynamic_cast<service::UrpRemoteAccessEndpoint*>(held.get())) {
      EXPECT_NE(urp->rpcServer(), nullptr);
    }
    held.reset();
  }
}

TEST_F(RemoteAccessClientServices, AnEmptyListOrOnlyReleasedEndpointsWriteNothing)
{
  for (const ServiceCase& c : cases()) {
    SCOPED_TRACE(c.name);
    for (bool makeOne : {false, true}) {
      norvale::testing::LogCapture log;
      {
        ServiceRepository repository;
        c.registerIt(repository);
        const SmartPtr<service::Service> made = repository.instance(c.name);
        ASSERT_TRUE(made);
        if (makeOne) c.make(made);
      }
      EXPECT_EQ(anyReport(log), 0u) << "with a released endpoint: " << makeOne;
    }
  }
}

}  // namespace
