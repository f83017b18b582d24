// Who may make the owner's log-on session resource act: the callers of an
// open session of the local computer's inquiry, in a remote host with
// remote access the logged-in supporters of its company, the process
// itself, and nobody else, with the local computer's double and with the
// real local computer. Each row calls "runAs" of /bin/true as the RPC
// receiver delivers it; a refused call answers sl_WrongState after the call and
// starts nothing.
#include "computer/support/LocalComputerWorld.h"
#include "computer/support/ResourceWorld.h"
#include "computer/support/SessionDoubles.h"
#include "domainmodel/computer/ExecutableOptions.h"
#include "ProductEnums.h"
#include "presentation/ArgCoder.h"
#include "service/DO_Repository.h"
#include "support/InquiryDoubles.h"
#include "support/StoreClient.h"
#include "support/StoredSessionForms.h"
#include "support/UserWorld.h"
#include "support/TransportTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace application::testing;
namespace dm = application::dm;

// The owner's resource in `world`'s services under `facade`'s model.
SmartPtr<dm::WindowsSessionResourceImpl> ownerIn(ResourceWorld& world, application::service::DO_Repository* facade)
{
  SmartPtr<dm::WindowsSessionResourceImpl> owner(new dm::WindowsSessionResourceImpl);
  owner->setServiceRepository(&world.services);
  owner->setRepository(facade);
  owner->setSyncState(dm::DistributedDO_Base::cInSync);
  owner->setHomeIdentity(ResourceWorld::cIdentity);
  owner->onCreationDone();
  world.main.drain();
  return owner;
}

// "runAs" of /bin/true from `caller`, as the receiver delivers it: served
// with one pid, or refused with sl_WrongState and nothing started. Never
// answered inside the call.
void expectRunAsServedOrRefused(ResourceWorld& world, const std::string& caller, bool allowed,
                                const std::string& what)
{
  dm::ExecutableOptions options;
  options.executable = "/bin/true";
  std::vector<std::string> results;
  std::vector<hx::ErrorID> errors;
  world.rpc->rcv()->invoke(std::string(ResourceWorld::cIdentity) + "::runAs", caller,
                           sl::Args(options, 0xFFFFFFFFu), [&](const std::string& text) { results.push_back(text); },
                           [&](hx::ErrorID code) { errors.push_back(code); });
  EXPECT_TRUE(results.empty() && errors.empty()) << what << ": answered inside the call";
  ASSERT_TRUE(sl::testing::waitFor([&] {
    world.main.drain();
    return results.size() + errors.size() > 0;
  })) << what;
  if (allowed) {
    EXPECT_EQ(results.size(), 1u) << what;
    EXPECT_TRUE(errors.empty()) << what;
    EXPECT_EQ(world.execute->starts, 1) << what;
  } else {
    EXPECT_EQ(errors, (std::vector<hx::ErrorID>{hx::sl_WrongState})) << what;
    EXPECT_TRUE(results.empty()) << what;
    EXPECT_EQ(world.execute->starts, 0) << what << ": nothing may start";
  }
}

struct CallerRow {
  const char* what;
  const char* caller;
  bool open;
  const char* presenter;
  bool allowed;
};

// The session the row's inquiry is assigned, published at `address`.
struct SessionKind {
  const char* name;
  std::function<SmartPtr<dm::Session>(const std::string& address, const CallerRow&, const char* controller)> make;
};

TEST(ResourceCallerCheck, OnlyTheActorsOfAnOpenSessionShowingThisProcessAndTheProcessItselfAreServed)
{
  // The session belongs to the supporter's process "S1"; "C2" controls.
  const CallerRow rows[] = {
      {"the session's owner", "S1", true, "E/LoggedOnUser~1", true},
      {"the controller", "C2", true, "E/LoggedOnUser~1", true},
      {"another participant", "P3", true, "E/LoggedOnUser~1", false},
      {"a stranger", "X9", true, "E/LoggedOnUser~1", false},
      {"the owner of a closed session", "S1", false, "E/LoggedOnUser~1", false},
      {"the owner while a user of another process presents", "S1", true, "E7/LoggedOnUser~1", false},
      {"the owner while nobody presents", "S1", true, "", false},
      {"the process itself", "E", false, "", true},
      {"an empty caller name", "", true, "E/LoggedOnUser~1", false},
  };
  // The same table against the double and against a copy of the support
  // session as the owner's publication makes it.
  const SessionKind kinds[] = {
      {"double",
       [](const std::string& address, const CallerRow& row, const char* controller) {
         const SmartPtr<FakeSession> session = fakeSession(address, row.presenter, controller);
         session->open = row.open;
         return SmartPtr<dm::Session>(session.get());
       }},
      {"support session copy",
       [](const std::string& address, const CallerRow& row, const char* controller) {
         return SmartPtr<dm::Session>(
             sessionCopy(address, storedSessionForm(row.open, row.presenter, controller)).get());
       }},
  };
  // And with the local computer's double, then with the real one.
  for (const bool realComputer : {false, true}) {
    for (const SessionKind& kind : kinds) {
      for (const CallerRow& row : rows) {
        const std::string what = std::string(realComputer ? "local computer, " : "") + kind.name + ", " + row.what;
        ResourceWorld world;
        std::unique_ptr<application::service::DO_Repository> facade(
            application::service::DO_Repository::createIsolated_Repository(&world.services));
        const SmartPtr<dm::Session> session = kind.make("S1/Session~4", row, "C2/Supporter~8");
        ASSERT_TRUE(session) << what;
        ASSERT_EQ(session->isOpen(), row.open) << what;
        if (realComputer) {
          ASSERT_TRUE(attendWithLocalComputer(*facade, session, world.main)) << what;
        } else {
          facade->localRepo()->creator().registerType<FakeLocalComputer>();
          const SmartPtr<FakeLocalComputer> computer =
              dm::checkedCast<FakeLocalComputer>(facade->instance<dm::LocalComputer>());
          ASSERT_TRUE(computer);
          attend(*computer, session);
        }

        const SmartPtr<dm::WindowsSessionResourceImpl> owner = ownerIn(world, facade.get());
        expectRunAsServedOrRefused(world, row.caller, row.allowed, what);
        owner->onShutdownBegin();
        world.main.drain();
      }
    }
  }
}

// ---- supporters of the remote host's company --------------------------------

struct SupporterRow {
  const char* what;
  norvale::PrivilegeOfProcess privilege;
  bool remoteAccess;
  const char* company;  // the company this remote host is registered at
  const char* caller;
  bool allowed;
};

TEST(ResourceCallerCheck, InARemoteHostWithRemoteAccessTheHomeOfALoggedInSupporterOfItsCompanyIsServed)
{
  // The supporter of "acme" is logged in from the process "S1".
  const SupporterRow rows[] = {
      {"the company's supporter, started by the service in the session", norvale::STARTED_BY_SERVICE_AS_INTERACTIVE,
       true, "acme", "S1", true},
      {"the company's supporter, started by the service without a session",
       norvale::STARTED_BY_SERVICE_AS_NON_INTERACTIVE, true, "acme", "S1", true},
      {"the company's supporter while remote access is off", norvale::STARTED_BY_SERVICE_AS_INTERACTIVE, false,
       "acme", "S1", false},
      {"a supporter of another company", norvale::STARTED_BY_SERVICE_AS_INTERACTIVE, true, "globex", "S1", false},
      {"the company's supporter in a customer's process", norvale::STARTED_BY_USER_AS_INTERACTIVE, true, "acme", "S1",
       false},
      {"a remote host registered at no company", norvale::STARTED_BY_SERVICE_AS_INTERACTIVE, true, "", "S1", false},
      {"another process than the supporter's", norvale::STARTED_BY_SERVICE_AS_INTERACTIVE, true, "acme", "X9", false},
  };
  for (const SupporterRow& row : rows) {
    ResourceWorld world;
    world.privilege(row.privilege);
    SharedStore shared;
    UserProcess here{shared, "E", tirem::remoteHost};
    UserProcess supporterHome{shared, "S1"};
    const SmartPtr<SupporterKind> supporter = supporterHome.createUser<SupporterKind>("pc-s");
    world.main.drain();
    ASSERT_TRUE(supporter) << row.what;
    Answer answer;
    here.facade->distributedDO_Repo()->find(supporter->getAddr(), answer.onObject(), answer.onError());
    world.main.drain();
    const SmartPtr<SupporterKind> copy = answer.as<SupporterKind>();
    ASSERT_TRUE(copy) << row.what;
    ASSERT_TRUE(dm::inSync(SmartPtr<dm::DistributedDO_Base>(copy.get()))) << row.what;
    ASSERT_EQ(copy->objAddr().endpoint(), "S1") << row.what;
    here.config->setAllowRemoteAccess(row.remoteAccess);
    here.config->setPreferedCompanyAccount(row.company);

    const SmartPtr<dm::WindowsSessionResourceImpl> owner = ownerIn(world, here.facade.get());
    expectRunAsServedOrRefused(world, row.caller, row.allowed, row.what);
    owner->onShutdownBegin();
    world.main.drain();
  }
}

}  // namespace
