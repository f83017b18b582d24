// The log-on session resource between two homes through the local service
// program: the owner publishes it, the visitor's copy reads the published
// form and calls the functions over JSON-RPC; the owner sees the visitor's
// endpoint name as the caller.
#include "computer/support/ResourceDoubles.h"
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "computer/support/SessionDoubles.h"
#include "computer/support/StoredResourceForms.h"
#include "network/KeyValueService.h"
#include "remote_process/PsServerService.h"
#include "service/DO_Repository.h"
#include "service/StoreFormat.h"
#include "support/StoreClient.h"
#include "support/TwoHomes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using application::dm::ExecutableOptions;
using application::dm::WindowsSessionResource;
using application::dm::WindowsSessionResourceImpl;
using application::service::DistributedDO_Repository;
using application::testing::Answer;
using sl::testing::waitFor;

class SessionResourceEndToEnd : public application::testing::TwoHomes<application::testing::SessionOs> {
protected:
  void registerTypes(service::ServiceRepository&, application::service::DomainObjectCreator& creator) override
  {
    creator.registerType<WindowsSessionResourceImpl>();
  }
  void addOwnerServices() override
  {
    vnc = new application::testing::StubVnc;
    ownerHome.registry->registerType(service::VncServerService::cServiceName, SmartPtr<service::Service>(vnc.get()));
    ownerHome.registry->registerType(service::SFTP_ServerService::cServiceName,
                                     SmartPtr<service::Service>(new application::testing::StubSftp));
    ownerHome.registry->registerType(service::PsServerService::cServiceName,
                                     SmartPtr<service::Service>(new service::PsServerService));
    ownerHome.registry->registerType<service::ExecuteServiceImpl>();
  }
  // The owner's model: the local computer, whose inquiry the test sets.
  application::service::DO_Repository* ownerFacade() override
  {
    facade.reset(application::service::DO_Repository::createIsolated_Repository(ownerHome.registry.get()));
    facade->localRepo()->creator().registerType<application::testing::FakeLocalComputer>();
    computer = application::dm::checkedCast<application::testing::FakeLocalComputer>(
        facade->instance<application::dm::LocalComputer>());
    return facade.get();
  }
  void releaseObjects() override
  {
    resource.reset();
    copy.reset();
    vnc.reset();
  }
  void releaseAfterHomes() override
  {
    computer.reset();
    facade.reset();
  }
  void publishAndFind()
  {
    onOwner([this] {
      vnc->set("vnc://127.0.0.1:5901", "vnc://relay.example:40001");
      resource = ownerHome.repository->create<WindowsSessionResourceImpl>();
    });
    ASSERT_TRUE(on([this] { return static_cast<bool>(resource); }));
    ASSERT_TRUE(stored(ownerHome, SmartPtr<application::dm::DistributedDO_Base>(resource.get())));
    const std::string address = on([this] { return resource->getAddr(); });
    Answer answer;
    onOwner([&] { visitor.repository->find(address, answer.onObject(), answer.onError()); });
    ASSERT_TRUE(waitFor([&] { return on([&] { return answer.calls; }) > 0; }));
    copy = on([&] { return answer.as<WindowsSessionResourceImpl>(); });
    ASSERT_TRUE(copy) << on([&] { return answer.error; });
  }

  // "runAs" through the copy over JSON-RPC; waits for the first answer.
  void runAsFromCopy(const std::string& executable, const std::string& arguments, unsigned waitMs)
  {
    onOwner([&] {
      pids.clear();
      errors.clear();
      ExecutableOptions options;
      options.executable = executable;
      options.arguments = arguments;
      copy->invoke(WindowsSessionResource::cRunAs, &WindowsSessionResource::runAs, options, waitMs,
                   boost::function<void(const long&)>([this](const long& pid) { pids.push_back(pid); }),
                   boost::function<void(hx::ErrorID)>([this](hx::ErrorID code) { errors.push_back(code); }));
    });
    ASSERT_TRUE(waitFor([&] { return on([&] { return pids.size() + errors.size(); }) > 0; })) << executable;
  }
  // Writes the store entry of a resource at `address` as the owner's
  // key/value service does.
  void writeEntry(const std::string& address, const service::KeyValueService::Fields& fields)
  {
    bool done = false;
    hx::ErrorID failure = hx::NoError;
    onOwner([&] {
      ownerHome.registry->instance<service::KeyValueService>()->combine(
          address, fields, [&] { done = true; }, [&](hx::ErrorID error) {
            failure = error;
            done = true;
          });
    });
    ASSERT_TRUE(waitFor([&] { return on([&] { return done; }); }));
    ASSERT_EQ(on([&] { return failure; }), hx::NoError);
  }

  std::unique_ptr<application::service::DO_Repository> facade;
  SmartPtr<application::testing::FakeLocalComputer> computer;
  SmartPtr<application::testing::StubVnc> vnc;
  // What the visitor's calls answered.
  std::vector<long> pids;
  std::vector<hx::ErrorID> errors;
  SmartPtr<WindowsSessionResourceImpl> resource, copy;
};

TEST_F(SessionResourceEndToEnd, TheCopyReadsThePublishedFactsAndAStrangerIsRefused)
{
  publishAndFind();
  EXPECT_EQ(on([this] { return copy->ownProcessId(); }), 4242);
  EXPECT_EQ(on([this] { return copy->ownWindowsSessionId(); }), 5);
  EXPECT_EQ(on([this] { return copy->currentLogonName(); }), "anna");
  EXPECT_EQ(on([this] { return copy->vncUrl().remote().getPortAsInt(); }), 40001);
  EXPECT_EQ(on([this] { return copy->appSharingUrl().local().getPortAsInt(); }), 5901);

  // The visitor takes no part in any session of the owner's computer.
  runAsFromCopy("/bin/true", "", 0xFFFFFFFFu);
  EXPECT_TRUE(on([&] { return pids.empty(); }));
  EXPECT_EQ(on([&] { return errors; }), (std::vector<hx::ErrorID>{hx::sl_WrongState}));
}

TEST_F(SessionResourceEndToEnd, TheOwnerOfTheOpenSessionShowingTheOwnersUserStartsProgramsOverRpc)
{
  publishAndFind();
  // The visitor's process opened the session of the computer's inquiry,
  // in which a user of the owner's process presents.
  onOwner([&] {
    application::testing::attendSession(*computer, visitor.rpc->home() + "/Session~4",
                                        ownerHome.rpc->home() + "/LoggedOnUser~1", "");
  });
  runAsFromCopy("/bin/true", "", 0xFFFFFFFFu);
  EXPECT_EQ(on([&] { return errors; }), std::vector<hx::ErrorID>{});
  ASSERT_EQ(on([&] { return pids.size(); }), 1u);
  EXPECT_GT(on([&] { return pids[0]; }), 0);

  runAsFromCopy("/bin/sleep", "5", 50u);
  EXPECT_EQ(on([&] { return errors; }), (std::vector<hx::ErrorID>{hx::sl_TimeOut}));
  EXPECT_TRUE(on([&] { return pids.empty(); }));

  runAsFromCopy("/no/such/program", "", 0xFFFFFFFFu);
  ASSERT_EQ(on([&] { return errors.size(); }), 1u);
  EXPECT_NE(on([&] { return errors[0]; }), hx::NoError);
  EXPECT_NE(on([&] { return errors[0]; }), hx::sl_WrongState) << "refused instead of tried";
  EXPECT_TRUE(on([&] { return pids.empty(); }));
}

// An entry that a writer of an older version left in the store: the copy
// that followed the current form takes the stored version's groups and
// keeps what that version does not hold.
TEST_F(SessionResourceEndToEnd, ACopyReadsTheGroupsOfEachStoredVersionThroughTheStore)
{
  using application::testing::Seen;
  using application::testing::seen;
  using application::testing::storedForm;
  struct Case {
    const char* version;
    bool logonName, pointer, vncRdp, processes;
  };
  int number = 20;
  for (const Case& c : {Case{"1.0", false, false, false, false}, Case{"1.3", true, true, true, false},
                        Case{"1.4", true, true, true, true}}) {
    const std::string address = on([&] { return ownerHome.rpc->home(); }) + "/WindowsSessionResource~" +
                                std::to_string(++number);
    writeEntry(address, {{application::service::cValue, storedForm("1.5", 1, 4)},
                         {application::service::cType, WindowsSessionResource::cTypeName},
                         {application::service::cVersion, "1.5"},
                         {application::service::cState, "HOME_ONLINE"}});
    Answer answer;
    onOwner([&] { visitor.repository->find(address, answer.onObject(), answer.onError()); });
    ASSERT_TRUE(waitFor([&] { return on([&] { return answer.calls; }) > 0; })) << c.version;
    copy = on([&] { return answer.as<WindowsSessionResourceImpl>(); });
    ASSERT_TRUE(copy) << c.version << " " << on([&] { return answer.error; });
    ASSERT_TRUE(on([&] { return seen(*copy, 1).first9 && seen(*copy, 1).processes; })) << c.version;

    writeEntry(address, {{application::service::cValue, storedForm(c.version, 2, 5)},
                         {application::service::cVersion, c.version}});
    ASSERT_TRUE(waitFor([&] { return on([&] { return seen(*copy, 2).first9; }); })) << c.version;
    const Seen now = on([&] { return seen(*copy, 2); });
    const Seen before = on([&] { return seen(*copy, 1); });
    EXPECT_EQ(now.logonName, c.logonName) << c.version;
    EXPECT_EQ(before.logonName, !c.logonName) << c.version;
    EXPECT_EQ(now.pointer, c.pointer) << c.version;
    EXPECT_EQ(before.pointer, !c.pointer) << c.version;
    EXPECT_EQ(now.vncRdp, c.vncRdp) << c.version;
    EXPECT_EQ(before.vncRdp, !c.vncRdp) << c.version;
    EXPECT_EQ(now.processes, c.processes) << c.version;
    EXPECT_EQ(before.processes, !c.processes) << c.version;
    onOwner([&] { copy.reset(); });
  }
}

}  // namespace
