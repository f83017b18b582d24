// Who may make the owner's log-on session resource act: the callers of an
// open session of the local computer's inquiry, the process itself, and
// nobody else. Each row calls "runAs" of /bin/true as the RPC receiver
// delivers it; a refused call answers sl_WrongState after the call and
// starts nothing.
#include "computer/support/ResourceWorld.h"
#include "domainmodel/computer/ExecutableOptions.h"
#include "domainmodel/session/Session.h"
#include "presentation/ArgCoder.h"
#include "service/DO_Repository.h"
#include "support/InquiryDoubles.h"
#include "support/TransportTesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace application::testing;
namespace dm = application::dm;

class FakeSession : public dm::Session {
public:
  bool open = true;
  dm::UserIdentity presenter, controller;
  bool isOpen() const override { return open; }
  dm::UserIdentity currentPresentingParticipantIdentity() const override { return presenter; }
  dm::UserIdentity currentControlingParticipantIdentity() const override { return controller; }
  void serialize(sl::Message&) const override {}
};

class RdModelWithSession : public FakeRdModel {
public:
  SmartPtr<dm::Session> session;
  SmartPtr<dm::Session> assignedSession() const override { return session; }
};

struct Row {
  const char* what;
  const char* caller;
  bool open;
  const char* presenter;
  bool allowed;
};

TEST(ResourceCallerCheck, OnlyTheActorsOfAnOpenSessionShowingThisProcessAndTheProcessItselfAreServed)
{
  // The session belongs to the supporter's process "S1"; "C2" controls.
  const Row rows[] = {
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
  for (const Row& row : rows) {
    ResourceWorld world;
    std::unique_ptr<application::service::DO_Repository> facade(
        application::service::DO_Repository::createIsolated_Repository(&world.services));
    facade->localRepo()->creator().registerType<FakeLocalComputer>();
    const SmartPtr<FakeLocalComputer> computer =
        dm::checkedCast<FakeLocalComputer>(facade->instance<dm::LocalComputer>());
    ASSERT_TRUE(computer);
    const SmartPtr<FakeSession> session(new FakeSession);
    session->setForeign(true);
    session->setObjAddr("S1/Session~4");
    session->open = row.open;
    session->presenter = dm::UserIdentity(row.presenter);
    session->controller = dm::UserIdentity("C2/Supporter~8");
    const SmartPtr<RdModelWithSession> inquiry(new RdModelWithSession);
    inquiry->session = session;
    const SmartPtr<FakeLocalComputerInquiry> membership(new FakeLocalComputerInquiry);
    membership->current = inquiry;
    computer->membership = membership;

    SmartPtr<dm::WindowsSessionResourceImpl> owner(new dm::WindowsSessionResourceImpl);
    owner->setServiceRepository(&world.services);
    owner->setRepository(facade.get());
    owner->setSyncState(dm::DistributedDO_Base::cInSync);
    owner->setHomeIdentity(ResourceWorld::cIdentity);
    owner->onCreationDone();
    world.main.drain();

    dm::ExecutableOptions options;
    options.executable = "/bin/true";
    std::vector<std::string> results;
    std::vector<hx::ErrorID> errors;
    world.rpc->rcv()->invoke(std::string(ResourceWorld::cIdentity) + "::runAs", row.caller,
                             sl::Args(options, 0xFFFFFFFFu),
                             [&](const std::string& text) { results.push_back(text); },
                             [&](hx::ErrorID code) { errors.push_back(code); });
    EXPECT_TRUE(results.empty() && errors.empty()) << row.what << ": answered inside the call";
    ASSERT_TRUE(sl::testing::waitFor([&] {
      world.main.drain();
      return results.size() + errors.size() > 0;
    })) << row.what;
    if (row.allowed) {
      EXPECT_EQ(results.size(), 1u) << row.what;
      EXPECT_TRUE(errors.empty()) << row.what;
    } else {
      EXPECT_EQ(errors, (std::vector<hx::ErrorID>{hx::sl_WrongState})) << row.what;
      EXPECT_TRUE(results.empty()) << row.what;
      EXPECT_EQ(world.execute->starts, 0) << row.what << ": nothing may start";
    }
    owner->onShutdownBegin();
    world.main.drain();
  }
}

}  // namespace
