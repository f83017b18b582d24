// What the facade's chained look-ups cost over the finds they chain, in
// the same run and over the same store stand-in (the local service's store
// class in process, answers through the test thread's queue): the session
// by its session name (session name -> inquiry -> published session, three
// finds) and the users of a computer paired with their log-on session
// resources for 1, 10 and 50 users, each once through the facade's member
// and once as the same finds issued directly on the server-object and
// distributed repositories with the continuation written by hand. After
// the first round every find answers from the reading process's caches,
// so what remains is the chaining itself (the wrappers, the checked casts,
// the liveness checks) against bare continuations.
#include "domainmodel/ServerKeys.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/user/TemporaryUserDescription.h"
#include "domainmodel/values/UUID.h"
#include "presentation/JsonMessage.h"
#include "service/StoreFormat.h"
#include "support/StoredSessionForms.h"
#include "support/UserWorld.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace dm = application::dm;
using application::service::DO_Repository;
using application::testing::UserProcess;

constexpr const char* cSessionName = "SessionName~12345678";
constexpr const char* cInquiry = "Inquiry~b1";
constexpr const char* cSessionAddress = "home-p/Session~900";

class World {
public:
  World()
  {
    for (UserProcess* p : {&publisher, &reader}) {
      application::service::DomainObjectCreator& server = p->facade->serverDO_Repo()->creator();
      server.registerType<dm::Computer>();
      server.registerType<dm::SessionName>();
      server.registerType<dm::Inquiry>();
      p->facade->distributedDO_Repo()->creator().registerType<dm::SessionImpl>();
    }
    namespace f = application::service;
    seed(cSessionAddress, {{f::cType, dm::Session::cTypeName},
                           {f::cVersion, dm::Session::cVersion},
                           {f::cValue, application::testing::storedSessionForm(true, "", "", "", cInquiry)},
                           {f::cState, "HOME_ONLINE"}});
    seed(cInquiry, {{f::cType, "Inquiry"}, {f::cVersion, "1.0"}, {dm::Inquiry::cAssignedRemoteAccessKey, cSessionAddress}});
    seed(cSessionName, {{f::cType, "SessionName"}, {f::cVersion, "1.0"}, {"Inquiry", cInquiry}});
    // Fifty users of one home, each naming that home's session resource.
    resource = publisher.facade->createDistributed<dm::WindowsSessionResourceImpl>();
    publisher.facade->instance<dm::LocalWindowsSessionResource>()->mResource =
        SmartPtr<dm::WindowsSessionResource>(resource.get());
    for (int i = 0; i < 50; ++i) users.push_back(publisher.createUser<application::testing::LoggedOnUserKind>("bench"));
    main.drain();
  }
  ~World()
  {
    for (const auto& user : users) user->onShutdownBegin();
    users.clear();
    resource.reset();
    computers.clear();
    main.drain();
  }

  // The computer with the first `count` users signed on, as the reader
  // holds it.
  SmartPtr<dm::Computer> computerWith(int count)
  {
    auto& held = computers[count];
    if (held) return held;
    const std::string key = "Computer~n" + std::to_string(count);
    std::map<std::string, std::string> fields{{application::service::cType, "Computer"},
                                              {application::service::cVersion, dm::Computer::cVersion}};
    for (int i = 0; i < count; ++i) {
      sl::JsonMessage message;
      dm::TemporaryUserDescription::create(publisher.services, SmartPtr<dm::User>(users[i].get()), tirem::guest)
          ->serialize(message);
      fields[dm::ServerKeys::createKey("TemporaryUserDescription", dm::UUID())] = message.asCompactString();
    }
    seed(key, fields);
    reader.facade->findOnServer<dm::Computer>(dm::Identity(key), [&](const SmartPtr<dm::Computer>& pc) { held = pc; },
                                              [](hx::ErrorID) {});
    main.drain();
    if (!held || static_cast<int>(held->allUsersIdentities().size()) != count) std::abort();
    return held;
  }

  application::testing::MainThreadQueue main;
  application::testing::SharedStore shared;
  UserProcess publisher{shared, "home-p"};
  UserProcess reader{shared, "home-r"};
  SmartPtr<dm::WindowsSessionResourceImpl> resource;
  std::vector<SmartPtr<application::testing::LoggedOnUserKind>> users;
  std::map<int, SmartPtr<dm::Computer>> computers;

private:
  void seed(const std::string& key, const std::map<std::string, std::string>& fields)
  {
    shared.deliver(shared.store().seed(key, nsvc::KeyValueStore::Fields(fields.begin(), fields.end()), ""));
    main.drain();
  }
};

World& world()
{
  static World* made = new World;  // lives until the process ends
  return *made;
}

const DO_Repository::Failure cAbort = [](hx::ErrorID) { std::abort(); };

void BM_SessionBySessionName_Facade(benchmark::State& state)
{
  World& w = world();
  DO_Repository& facade = *w.reader.facade;
  for (auto _ : state) {
    bool found = false;
    facade.findSessionBySessionNameIdentity(dm::SessionNameIdentity(cSessionName),
                                            [&](const SmartPtr<dm::Session>& s) { found = bool(s); }, cAbort);
    w.main.drain();
    if (!found) std::abort();
  }
  state.counters["finds"] = 3;
}

void BM_SessionBySessionName_Direct(benchmark::State& state)
{
  World& w = world();
  application::service::ServerDO_Repository& server = *w.reader.facade->serverDO_Repo();
  application::service::DistributedDO_Repository& distributed = *w.reader.facade->distributedDO_Repo();
  for (auto _ : state) {
    bool found = false;
    server.find(dm::Identity(cSessionName),
                [&](const SmartPtr<dm::DomainObject>& object) {
                  const SmartPtr<dm::SessionName> name = dm::checkedCast<dm::SessionName>(object);
                  if (!name) std::abort();
                  server.find(name->inquiryIdentity(),
                              [&](const SmartPtr<dm::DomainObject>& object) {
                                const SmartPtr<dm::Inquiry> inquiry = dm::checkedCast<dm::Inquiry>(object);
                                if (!inquiry) std::abort();
                                distributed.find(inquiry->assignedSession(),
                                                 [&](const SmartPtr<dm::DomainObject>& s) {
                                                   found = bool(dm::checkedCast<dm::Session>(s));
                                                 },
                                                 cAbort);
                              },
                              cAbort);
                },
                cAbort);
    w.main.drain();
    if (!found) std::abort();
  }
  state.counters["finds"] = 3;
}

void BM_UserWithResourcesByComputer_Facade(benchmark::State& state)
{
  World& w = world();
  const SmartPtr<dm::Computer> pc = w.computerWith(static_cast<int>(state.range(0)));
  DO_Repository& facade = *w.reader.facade;
  for (auto _ : state) {
    std::size_t pairs = 0;
    facade.findUserWithResourcesByComputer(
        pc, [&](const SmartPtr<DO_Repository::UserAndResourceList>& list) { pairs = list->size(); }, cAbort);
    w.main.drain();
    if (pairs != static_cast<std::size_t>(state.range(0))) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UserWithResourcesByComputer_Direct(benchmark::State& state)
{
  World& w = world();
  const SmartPtr<dm::Computer> pc = w.computerWith(static_cast<int>(state.range(0)));
  application::service::DistributedDO_Repository& distributed = *w.reader.facade->distributedDO_Repo();
  using List = application::service::DistributedDO_Repository::ObjectList;
  for (auto _ : state) {
    std::size_t pairs = 0;
    distributed.find(pc->allUsersIdentities(), [&](const SmartPtr<List>& users) {
      std::deque<dm::Identity> addresses;
      for (const auto& object : *users)
        addresses.push_back(dm::Identity(std::string(dm::checkedCast<dm::User>(object)->resourceIdentity())));
      distributed.find(addresses, [&, users](const SmartPtr<List>& resources) {
        std::map<std::string, SmartPtr<dm::WindowsSessionResource>> byAddress;
        for (const auto& object : *resources) {
          const SmartPtr<dm::WindowsSessionResource> resource = dm::checkedCast<dm::WindowsSessionResource>(object);
          byAddress.emplace(resource->getAddr(), resource);
        }
        for (const auto& object : *users)
          if (byAddress.count(std::string(dm::checkedCast<dm::User>(object)->resourceIdentity()))) ++pairs;
      });
    });
    w.main.drain();
    if (pairs != static_cast<std::size_t>(state.range(0))) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_SessionBySessionName_Facade);
BENCHMARK(BM_SessionBySessionName_Direct);
BENCHMARK(BM_UserWithResourcesByComputer_Facade)->Arg(1)->Arg(10)->Arg(50);
BENCHMARK(BM_UserWithResourcesByComputer_Direct)->Arg(1)->Arg(10)->Arg(50);

}  // namespace
