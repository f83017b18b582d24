// The facade's chained look-ups through the local service program: two
// homes each publish a logged-on user of the computer "pc-x" with its
// log-on session resource, and a third program's facade walks from the
// computer to its users and their resources.
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "support/ConfigurationWorld.h"
#include "support/ServicePrograms.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace application::dm;
using application::service::DO_Repository;
using application::testing::Answer;
using sl::testing::waitFor;

using Program = application::testing::ServiceProgram;

class CompoundLookupsEndToEnd : public application::testing::ServicePrograms {
protected:
  // The reader's calls give up this soon when the service stays silent.
  static constexpr unsigned cReaderTimeOutMs = 1000;

  void SetUp() override
  {
    EndpointFixture::SetUp();
    application::testing::ConfigurationWorld::useApplicationNames();
    onOwner([this] {
      make(homeA, 15000);
      make(homeB, 15000);
      make(reader, cReaderTimeOutMs);
      network->setConnected(true);
    });
    for (Program* program : {&homeA, &homeB, &reader})
      ASSERT_TRUE(waitFor([&] { return on([&] { return program->stack.rpc->isConnected(); }); }));
  }
  void TearDown() override
  {
    onOwner([this] {
      for (auto it = held.rbegin(); it != held.rend(); ++it) (*it)->onShutdownBegin();
      held.clear();
      for (Program* program : {&reader, &homeB, &homeA}) program->reset();
    });
    EndpointFixture::TearDown();
  }
  void make(Program& program, unsigned timeOutMs)
  {
    program.make(network, rpcUrl(), timeOutMs);
    application::service::DomainObjectCreator& server = program.facade->serverDO_Repo()->creator();
    server.registerType<Computer>();
    server.registerType<CompanyAccount>();
    InquiriesImpl::registerTypes(server);
    program.facade->distributedDO_Repo()->creator().registerType<LoggedOnUser>();
  }
  // The stored object, made (`create`) or found by the program and held for
  // the case; empty (and the case failed) when the service refused.
  template <class T>
  SmartPtr<T> obtain(Program& program, const std::string& identity, bool create)
  {
    const SmartPtr<T> object = ServicePrograms::obtain<T>(program, identity, create);
    if (object) onOwner([&] { held.push_back(SmartPtr<DomainObject>(object.get())); });
    return object;
  }
  // The fields of the service's entry under `key`, as compact JSON; empty
  // when there is none.
  std::string storedFields(const std::string& key)
  {
    const boost::json::value dump = boost::json::parse(service->command(R"({"cmd":"kvs.dump"})"));
    for (const auto& entry : dump.at("entries").as_array())
      if (entry.at("key").as_string() == key) return boost::json::serialize(entry.at("fields"));
    return std::string();
  }
  // Each home's user of "pc-x" with its own log-on session resource,
  // signed on at the computer (made by the first home, found by the
  // second); `expected` gets each as "<user>+<resource>".
  void publishUsers()
  {
    for (Program* home : {&homeA, &homeB}) {
      SmartPtr<LoggedOnUser> user;
      onOwner([&] {
        const SmartPtr<WindowsSessionResourceImpl> resource =
            home->facade->createDistributed<WindowsSessionResourceImpl>();
        home->facade->instance<LocalWindowsSessionResource>()->mResource =
            SmartPtr<WindowsSessionResource>(resource.get());
        user = home->facade->createDistributed<LoggedOnUser>(ComputerIdentity("pc-x"));
        if (resource) held.push_back(SmartPtr<DomainObject>(resource.get()));
        if (user) held.push_back(SmartPtr<DomainObject>(user.get()));
      });
      ASSERT_TRUE(on([&] { return bool(user) && !std::string(user->resourceIdentity()).empty(); }));
      const std::string address = on([&] { return user->getAddr(); });
      expected.push_back(address + "+" + on([&] { return std::string(user->resourceIdentity()); }));
      const SmartPtr<Computer> pc = obtain<Computer>(*home, "Computer~pc-x", home == &homeA);
      ASSERT_TRUE(pc);
      onOwner([&] { pc->signOn(user); });
      ASSERT_TRUE(waitFor([&] { return storedFields("Computer~pc-x").find(address) != std::string::npos; }))
          << storedFields("Computer~pc-x");
    }
    std::sort(expected.begin(), expected.end());
  }

  Program homeA, homeB, reader;
  std::vector<SmartPtr<DomainObject>> held;
  std::vector<std::string> expected;
};

TEST_F(CompoundLookupsEndToEnd, TheComputersTwoUsersComeWithTheResourcesTheirHomesPublished)
{
  ASSERT_NO_FATAL_FAILURE(publishUsers());
  const SmartPtr<Computer> pc = obtain<Computer>(reader, "Computer~pc-x", false);
  ASSERT_TRUE(pc);
  int successes = 0, errors = 0;
  hx::ErrorID error = hx::NoError;
  std::vector<std::string> pairs;
  onOwner([&] {
    reader.facade->findUserWithResourcesByComputer(
        pc,
        [&](const SmartPtr<DO_Repository::UserAndResourceList>& found) {
          ++successes;
          for (const auto& [user, resource] : *found)
            pairs.push_back((user ? user->getAddr() : "<empty>") + "+" + (resource ? resource->getAddr() : "<empty>"));
        },
        [&](hx::ErrorID code) {
          ++errors;
          error = code;
        });
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return successes + errors; }) > 0; }));
  EXPECT_EQ(on([&] { return errors; }), 0) << on([&] { return error; });
  std::vector<std::string> got = on([&] { return pairs; });
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
}

}  // namespace
