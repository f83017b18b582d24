// The remote-host configurator's registration of this computer with a
// company account, over the stand-in store that the look-ups walk (the
// company "acme" of CompoundWorld with its assigned computers), and over a
// facade whose company look-up answers as each case says; the collectors
// it waits with.
#include "startup/Templates/AsRemoteHostConfigurator.h"
#include "startup/Templates/FailureHandler.h"
#include "startup/Templates/ResultHandler.h"

#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/computer/Computer.h"
#include "support/CompoundWorld.h"
#include "support/FakeNetwork.h"
#include "support/FakeRpcService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

using application::controller::AsRemoteHostConfigurator;
using namespace application::testing;
namespace dm = application::dm;

// Short limits, restored after each case.
class ConfiguratorWaits {
public:
  ConfiguratorWaits() : mSaved(AsRemoteHostConfigurator::waitLimits())
  {
    AsRemoteHostConfigurator::WaitLimits& limits = AsRemoteHostConfigurator::waitLimits();
    limits.online = limits.search = limits.computer = limits.echo = 300;
  }
  ~ConfiguratorWaits() { AsRemoteHostConfigurator::waitLimits() = mSaved; }

private:
  AsRemoteHostConfigurator::WaitLimits mSaved;
};

class ConfiguratorRegistration : public CompoundWorld {
protected:
  ConfiguratorRegistration()
  {
    for (CompoundProcess* p : {&owner, &customer}) {
      p->facade->serverDO_Repo()->creator().registerType<dm::Computer>();
      p->facade->serverDO_Repo()->creator().registerType<dm::AssignedComputers>();
    }
    if (account) assigned = obtain<dm::AssignedComputers>(owner, account->assignedComputersIdentity(), true);
    record = obtain<dm::Computer>(customer, "Computer~pc-c", true);
  }
  hx::ErrorID registerAt(const std::string& companyId)
  {
    const hx::ErrorID result = AsRemoteHostConfigurator::addMyselfToRemoteHostListOfSupporter(
        dm::CompanyAccountNameIdentity(companyId), customer.facade.get(), &customer.services);
    main.drain();
    return result;
  }
  // The entries of the company's list as the owner's process reads it.
  std::size_t listed(const std::string& computer)
  {
    std::size_t count = 0;
    if (!assigned) return count;
    const std::string identity = dm::ComputerIdentity(computer);
    for (const auto& entry : assigned->assignedComputers())
      if (entry && entry->computerIdentity() == identity) ++count;
    return count;
  }

  ConfiguratorWaits waits;
  SmartPtr<dm::AssignedComputers> assigned;
  SmartPtr<dm::Computer> record;
};

TEST_F(ConfiguratorRegistration, TheComputerIsListedOnceHoweverOftenItRegisters)
{
  ASSERT_TRUE(assigned && record);
  customer.computer->pc = record;
  EXPECT_EQ(registerAt(cCompanyId), hx::NoError);
  EXPECT_EQ(listed("Computer~pc-c"), 1u);
  EXPECT_EQ(registerAt(cCompanyId), hx::NoError);
  EXPECT_EQ(listed("Computer~pc-c"), 1u);
}

TEST_F(ConfiguratorRegistration, ASearchErrorEndsTheRegistrationWithItsCode)
{
  customer.computer->pc = record;
  // What the facade itself answers for a company nobody made.
  Answer direct;
  customer.facade->findCompanyAccountFromCompanyAccountNameIdentity(dm::CompanyAccountNameIdentity("999999999"),
                                                                   direct.onObject(), direct.onError());
  main.drain();
  ASSERT_TRUE(direct.failed);
  EXPECT_EQ(registerAt("999999999"), direct.error);
  EXPECT_EQ(listed("Computer~pc-c"), 0u);
}

TEST_F(ConfiguratorRegistration, WithoutAComputerRecordNothingIsAdded)
{
  customer.computer->pc.reset();
  EXPECT_EQ(registerAt(cCompanyId), hx::hx_DoesNotExists);
  EXPECT_EQ(listed("Computer~pc-c"), 0u);
}

// A facade whose company look-up answers as the case says: with an object
// (through the success function), an error, or never.
class ConfiguratorScriptedLookup : public application::service::DO_Repository {
public:
  explicit ConfiguratorScriptedLookup(::service::ServiceRepository* services) : DO_Repository(services, ISOLATED_SETUP)
  {
  }
  void findCompanyAccountFromCompanyAccountNameIdentity(const dm::CompanyAccountNameIdentity&, const Success& success,
                                                        const Failure& failure) override
  {
    ++asked;
    answer(success, failure);
  }
  std::function<void(const Success&, const Failure&)> answer;
  int asked = 0;
};

TEST(ConfiguratorSearch, AnAnswerOfTheWrongClassNoAnswerAndAnErrorEachEndTheRegistration)
{
  MainThreadQueue main;
  ConfiguratorWaits waits;
  using Success = application::service::DO_Repository::Success;
  using Failure = application::service::DO_Repository::Failure;
  const SmartPtr<dm::AssignedComputers> notAnAccount(new dm::AssignedComputers);
  const struct {
    const char* name;
    std::function<void(const Success&, const Failure&)> answer;
    hx::ErrorID expected;
  } cases[] = {
      {"wrong class", [&](const Success& s, const Failure&) { s(SmartPtr<dm::DomainObject>(notAnAccount.get())); },
       hx::sl_WrongType},
      {"no object", [](const Success& s, const Failure&) { s(SmartPtr<dm::DomainObject>()); }, hx::sl_WrongType},
      {"silent", [](const Success&, const Failure&) {}, hx::sl_TimeOut},
      {"error", [](const Success&, const Failure& f) { f(hx::hx_AccessDenied); }, hx::hx_AccessDenied},
  };
  for (const auto& c : cases) {
    ::service::ServiceRepository services;
    ConfiguratorScriptedLookup facade(&services);
    facade.answer = c.answer;
    EXPECT_EQ(AsRemoteHostConfigurator::addMyselfToRemoteHostListOfSupporter(dm::CompanyAccountNameIdentity("123456789"),
                                                                            &facade, &services),
              c.expected)
        << c.name;
    EXPECT_EQ(facade.asked, 1) << c.name;
    main.drain();
  }
}

// The server connection with the error the case gives it.
class ConfiguratorNetwork : public ::service::testing::FakeNetwork {
public:
  hx::ErrorID lastError() const override { return error; }
  hx::ErrorID error = hx::NoError;
};

TEST(ConfiguratorOnline, TheWaitEndsConnectedAtTheConnectionsErrorOrAtTheLimit)
{
  MainThreadQueue main;
  const struct {
    const char* name;
    bool linked;
    hx::ErrorID networkError;
    unsigned int limitMs;
    hx::ErrorID expected;
  } cases[] = {
      {"connected", true, hx::NoError, 100, hx::NoError},
      // Without a limit only the error ends the wait.
      {"refused", false, hx::sl_ConnectionRefused, AsRemoteHostConfigurator::cNoLimit, hx::sl_ConnectionRefused},
      {"silent", false, hx::NoError, 200, hx::sl_GeneralException},
  };
  for (const auto& c : cases) {
    ::service::ServiceRepository services;
    const SmartPtr<ConfiguratorNetwork> network(new ConfiguratorNetwork);
    network->error = c.networkError;
    const SmartPtr<FakeRpcService> link(new FakeRpcService("home-c"));
    link->setConnected(c.linked);
    services.registerType("NetworkConnectionService", SmartPtr<::service::Service>(network.get()));
    services.registerType("RpcService", SmartPtr<::service::Service>(link.get()));
    const std::unique_ptr<application::service::DO_Repository> facade(
        application::service::DO_Repository::createIsolated_Repository(&services));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AsRemoteHostConfigurator::awaitOnlineState(facade.get(), &services, c.limitMs), c.expected) << c.name;
    const auto waited = std::chrono::steady_clock::now() - start;
    // The program's clock counts whole milliseconds: its limit may pass up
    // to one millisecond early on a finer clock.
    if (c.limitMs != AsRemoteHostConfigurator::cNoLimit && c.expected != hx::NoError)
      EXPECT_GE(waited, std::chrono::milliseconds(c.limitMs - 1)) << c.name;
    EXPECT_LT(waited, std::chrono::seconds(5)) << c.name;
    main.drain();
  }
}

TEST(ConfiguratorCollectors, AnswersFillTheSlotsUntilTheCollectorIsResetOrGone)
{
  using Collector = test::ResultHandler<int, std::string, double, char>;
  Collector collector;
  const boost::function<void(const int&)> first = collector.cb1();
  first(7);
  EXPECT_TRUE(collector.called());
  EXPECT_EQ(collector.count(), 1);
  EXPECT_EQ(collector.first(), 7);
  collector.handle4(1, "two", 3.0, '4');
  EXPECT_EQ(collector.count(), 2);
  EXPECT_EQ(collector.first(), 1);
  EXPECT_EQ(collector.second(), "two");
  EXPECT_EQ(collector.third(), 3.0);
  EXPECT_EQ(collector.fourth(), '4');

  collector.reset();
  first(9);
  EXPECT_FALSE(collector.called()) << "a function made before the reset reached the collector";
  EXPECT_EQ(collector.first(), 0);
  EXPECT_EQ(collector.second(), "");

  boost::function<void(hx::ErrorID)> onError;
  boost::function<void()> onDone;
  {
    test::FailureHandler failed;
    onError = failed.onError();
    onError(hx::sl_TimeOut);
    EXPECT_EQ(failed.error(), hx::sl_TimeOut);
    test::ResultHandler<hx::ErrorID, hx::ErrorID, hx::ErrorID, hx::ErrorID> done;
    onDone = done.cb0();
  }
  // Both collectors are gone: the late answers are dropped.
  onError(hx::hx_AccessDenied);
  onDone();
}

}  // namespace
