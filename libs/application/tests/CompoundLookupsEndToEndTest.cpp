// The facade's chained look-ups through the local service program: two
// homes each publish a logged-on user of the computer "pc-x" with its
// log-on session resource, and a third program's facade walks from the
// computer to its users and their resources. The same reader meets the
// service's faults: a find answered with a time-out in a find-or-create,
// and its connection cut between two chained finds.
#include "domainmodel/company/AssignedComputers.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountName.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "support/ConfigurationWorld.h"
#include "support/ServicePrograms.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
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
    server.registerType<CompanyAccountName>();
    server.registerType<AssignedComputers>();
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

TEST_F(CompoundLookupsEndToEnd, AFindThatTimesOutCreatesTheListAndItsEntriesSurvive)
{
  ASSERT_TRUE(command(R"({"cmd":"kvs.seed","key":"AssignedComputers~acme","fields":[["$type","AssignedComputers"],)"
                      R"(["$version","1.0"],["pc-1","kept"]]})"));
  const SmartPtr<CompanyAccount> account = obtain<CompanyAccount>(reader, "CompanyAccount~acme", true);
  ASSERT_TRUE(account);
  ASSERT_TRUE(command(R"({"cmd":"log.clear"})"));
  // A subscription has no reply time-out of its own, so the service's
  // silence would leave the find waiting until the channel goes; the time-out
  // comes as the store's error reply instead.
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"kvs::subscribe","kind":"error","code":"sl_TimeOut","count":1})"));
  Answer outcome;
  onOwner([&] {
    reader.facade->findOrCreateAssignedComputersFromCompanyAccount(account, outcome.onObject(), outcome.onError());
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return outcome.calls; }) > 0; }));
  EXPECT_FALSE(on([&] { return outcome.failed; })) << on([&] { return outcome.error; });
  EXPECT_EQ(on([&] { return outcome.object ? outcome.object->getIdentity() : std::string(); }),
            "AssignedComputers~acme");
  const std::vector<std::string> calls = storeCallsFor("AssignedComputers~acme");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "kvs::combine_and_rm_w_lockCode"), calls.end())
      << "it was created: " << ::testing::PrintToString(calls);
  // The creation record wrote its type and version over the entry and
  // nothing else.
  std::map<std::string, std::string> fields;
  const boost::json::value stored = boost::json::parse(storedFields("AssignedComputers~acme"));
  for (const auto& pair : stored.as_array())
    fields[std::string(pair.as_array().at(0).as_string())] = std::string(pair.as_array().at(1).as_string());
  EXPECT_EQ(fields.size(), 3u) << storedFields("AssignedComputers~acme");
  EXPECT_EQ(fields["$type"], "AssignedComputers");
  EXPECT_EQ(fields["pc-1"], "kept");
  EXPECT_EQ(on([&] { return outcome.calls; }), 1);
}

// A service that takes the finds' subscriptions and never answers them: each
// form of find-or-create ends once, with sl_TimeOut, after the reply time-out
// of the reader's RPC calls.
TEST_F(CompoundLookupsEndToEnd, AFindOrCreateOfASilentServiceEndsInTheReplyTimeOut)
{
  const SmartPtr<CompanyAccount> account = obtain<CompanyAccount>(reader, "CompanyAccount~acme", true);
  ASSERT_TRUE(account);
  const struct {
    const char* form;
    std::function<void(DO_Repository&, Answer&)> call;
  } forms[] = {
      {"account", [&](DO_Repository& facade, Answer& answer) {
         facade.findOrCreateAssignedComputersFromCompanyAccount(account, answer.onObject(), answer.onError());
       }},
      {"account identity", [&](DO_Repository& facade, Answer& answer) {
         facade.findOrCreateInquiriesArchiveFromCompanyAccountIdentity(CompanyAccountIdentity("acme"),
                                                                       answer.onObject(), answer.onError());
       }},
      {"account name", [&](DO_Repository& facade, Answer& answer) {
         facade.findOrCreateAssignedComputersFromCompanyAccountIdentity(CompanyAccountNameIdentity("0123456789"),
                                                                         answer.onObject(), answer.onError());
       }},
  };
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"kvs::subscribe","kind":"none"})"));
  for (const auto& form : forms) {
    Answer outcome;
    const auto start = std::chrono::steady_clock::now();
    onOwner([&] { form.call(*reader.facade, outcome); });
    ASSERT_TRUE(waitFor([&] { return on([&] { return outcome.calls; }) > 0; }, std::chrono::milliseconds(10000)))
        << form.form;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(cReaderTimeOutMs - 50)) << form.form;
    EXPECT_TRUE(on([&] { return outcome.failed; })) << form.form;
    EXPECT_EQ(on([&] { return outcome.error; }), hx::sl_TimeOut) << form.form;
    EXPECT_EQ(on([&] { return outcome.calls; }), 1) << form.form;
  }
}

TEST_F(CompoundLookupsEndToEnd, AConnectionCutBetweenTheChainedFindsEndsInTheErrorCallbackOnce)
{
  // The company ID names the account; the reader walks from the one to the
  // other, and its connection is cut while the account's find is out.
  obtain<CompanyAccount>(homeA, "CompanyAccount~acme", true);
  const SmartPtr<CompanyAccountName> name = obtain<CompanyAccountName>(homeA, "CompanyAccountName~0123456789", true);
  ASSERT_TRUE(name);
  onOwner([&] { name->set(CompanyAccountIdentity("acme")); });
  ASSERT_TRUE(waitFor([&] { return storedFields("CompanyAccountName~0123456789").find("acme") != std::string::npos; }));
  ASSERT_TRUE(command(R"({"cmd":"log.clear"})"));
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"kvs::subscribe","kind":"answer","count":1})"));
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"kvs::subscribe","kind":"none"})"));
  Answer outcome;
  onOwner([&] {
    reader.facade->findCompanyAccountFromCompanyAccountNameIdentity(CompanyAccountNameIdentity("0123456789"),
                                                                    outcome.onObject(), outcome.onError());
  });
  ASSERT_TRUE(command(R"({"cmd":"log.wait","match":"CompanyAccount~acme","direction":"in","timeoutMs":5000})"))
      << "the account's find reached the service";
  ASSERT_TRUE(cut(reader));
  ASSERT_TRUE(waitFor([&] { return on([&] { return outcome.calls; }) > 0; }));
  EXPECT_TRUE(on([&] { return outcome.failed; }));
  EXPECT_EQ(on([&] { return outcome.error; }), hx::sl_ConnectionClosed);
  // Past the reader's reply time-out and its reconnection: still the one
  // answer, and never the account.
  std::this_thread::sleep_for(std::chrono::milliseconds(cReaderTimeOutMs + 500));
  EXPECT_EQ(on([&] { return outcome.calls; }), 1);
  EXPECT_FALSE(on([&] { return bool(outcome.object); }));
}

}  // namespace
