#pragma once
// This machine's local computer in a process of the user tests (UserWorld's
// UserProcess "a", connected or not), with a second process "b" on the same
// stand-in store that can hold the record first, as another program of
// the machine would. The real local computer replaces the process's
// double; beside it stand a device policy that records what it is asked,
// the local computer's inquiry as a double the test sets, a stub SFTP
// server with the transfer signals, the registry's process server, a
// command runner that records the lock and log-off commands (log-in
// session 31), and a liveness rule that takes the processes the test
// hides for running. Test thread only.
#include "computer/support/ResourceDoubles.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/ComputerIODevices.h"
#include "domainmodel/computer/impl/LocalComputerImpl.h"
#include "domainmodel/computer/impl/unix/ProcessLiveness.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/product/ProductRole.h"
#include "domainmodel/product/ProductVersion.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "process/SecurityService.h"
#include "remote_process/PsServerService.h"
#include "support/MainThreadQueue.h"
#include "support/SharedStore.h"
#include "support/StoreClient.h"
#include "support/UserWorld.h"
#include "computer/support/SessionDoubles.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace application::testing {

// The device policy as the local computer drives it: "apply <policy>" and
// "restore", in call order.
class RecordingDevices : public dm::ComputerIODevices {
public:
  void apply(dm::ComputerIODevicesPolicy policy) override { calls.push_back("apply " + std::to_string(policy)); }
  void tryRestore() override { calls.push_back("restore"); }
  std::vector<std::string> calls;
};

// Processes the test hides, as /proc mounted with hidepid hides other
// users' processes: running for the local computer, missing from the
// process list.
class HiddenProcesses : public dm::platform::ProcessLiveness {
public:
  HiddenProcesses() : mPrevious(dm::platform::setProcessLiveness(this)) {}
  ~HiddenProcesses() override { dm::platform::setProcessLiveness(mPrevious); }
  bool isRunning(long pid) override { return hidden.count(pid) != 0 || ProcessLiveness::isRunning(pid); }
  std::set<long> hidden;

private:
  dm::platform::ProcessLiveness* mPrevious;
};

// The SFTP server with a signal of its own for each kind of transfer.
class TransferSftp : public StubSftp {
public:
  hx::delegate::signal1<const std::string&>& downloadSignal() const override { return mDownload; }
  hx::delegate::signal1<const std::string&>& uploadSignal() const override { return mUpload; }

private:
  mutable hx::delegate::signal1<const std::string&> mDownload;
  mutable hx::delegate::signal1<const std::string&> mUpload;
};

// A read model whose session and changes the test announces.
class AnnouncingRdModel : public RdModelWithSession {
public:
  // The session event, as the live read model sends it for a set session.
  void announceSession() { mSessionChanged(session); }
  void announceModel() { mInquiryModelChanged(SmartPtr<dm::InquiryRdModelProjection>(this)); }
};

// The real local computer of `facade`, whose inquiry membership is a
// double, attends an inquiry with `session` assigned.
inline SmartPtr<dm::LocalComputer> attendWithLocalComputer(service::DO_Repository& facade,
                                                           const SmartPtr<dm::Session>& session, MainThreadQueue& main)
{
  facade.localRepo()->creator().registerType<FakeLocalComputerInquiry>();
  facade.localRepo()->creator().registerType<dm::LocalComputerImpl>();
  const SmartPtr<dm::LocalComputer> computer = facade.instance<dm::LocalComputer>();
  EXPECT_TRUE(dm::checkedCast<dm::LocalComputerImpl>(computer));
  const SmartPtr<FakeLocalComputerInquiry> membership =
      computer ? dm::checkedCast<FakeLocalComputerInquiry>(computer->localComputerInquiry())
               : SmartPtr<FakeLocalComputerInquiry>();
  EXPECT_TRUE(membership);
  if (membership) attend(*membership, session);
  main.drain();
  return computer;
}

class LocalComputerWorld {
public:
  static constexpr const char* cLock = "abcde-fghij";

  // With a role the process plays it (a remote host keeps the access
  // settings).
  explicit LocalComputerWorld(bool online = true, std::optional<tirem::COMPONENT_ROLE> role = std::nullopt)
      : a(shared, "home-a", role)
  {
    service::DO_Repository& facade = *a.facade;
    facade.serverDO_Repo()->creator().registerType<dm::Computer>();
    b.facade->serverDO_Repo()->creator().registerType<dm::Computer>();
    facade.distributedDO_Repo()->creator().registerType<dm::LoggedOnUser>();
    facade.distributedDO_Repo()->creator().registerType<dm::ConsoleUser>();
    service::LocalDO_Repository& local = *facade.localRepo();
    local.creator().registerType<dm::ProductVersion>();
    local.creator().registerType<dm::ProductRole>();
    local.creator().registerType<RecordingDevices>();
    local.creator().registerType<FakeLocalComputerInquiry>();
    // The process's double goes; the real class answers from now on.
    local.remove(SmartPtr<dm::DomainObject>(a.computer.get()));
    a.computer.reset();
    local.creator().registerType<dm::LocalComputerImpl>();
    a.services.registerType(::service::SFTP_ServerService::cServiceName, SmartPtr<::service::Service>(sftp.get()));
    a.services.registerType<::service::PsServerService>();
    a.services.registerType<::service::SecurityService>();
    // A logged-on user at the console.
    a.os->desktops = 3;
    a.config->setComputerIdentity(dm::ComputerIdentity("pc1"), cLock);
    a.rpc->setConnected(online);
    main.drain();
  }
  ~LocalComputerWorld()
  {
    main.drain();
    if (computer && !computer->isShutdownBegun()) computer->onShutdownBegin();
    computer.reset();
    main.drain();
  }

  // The record under "Computer~pc1", made by the other process first.
  SmartPtr<dm::Computer> recordOfTheOtherProcess()
  {
    Answer answer;
    b.facade->serverDO_Repo()->create(dm::Identity("Computer~pc1"), cLock, answer.onObject(), answer.onError());
    main.drain();
    EXPECT_FALSE(answer.failed) << answer.error;
    return answer.as<dm::Computer>();
  }

  void start()
  {
    computer = dm::checkedCast<dm::LocalComputerImpl>(a.facade->instance<dm::LocalComputer>());
    ASSERT_TRUE(computer);
    main.drain();
    membership = dm::checkedCast<FakeLocalComputerInquiry>(computer->localComputerInquiry());
    ASSERT_TRUE(membership);
    devices = a.facade->instance<RecordingDevices>();
    ASSERT_TRUE(devices);
  }
  // One tick of the once-a-second check.
  void tick()
  {
    computer->onTimer();
    main.drain();
  }
  static std::set<std::string> userKeys(const dm::Computer& record)
  {
    std::set<std::string> keys;
    for (const auto& [key, description] : record.allUserDescriptions()) keys.insert(key);
    return keys;
  }
  // The lock and log-off commands run so far.
  std::vector<std::string> sessionCommands() const
  {
    std::vector<std::string> found;
    for (const auto& words : commands.run())
      if (words.size() == 3 && words[0] == "loginctl") found.push_back(words[1] + " " + words[2]);
    return found;
  }

  // The local computer attends an inquiry whose showing user's policies are
  // `io` and `end` (absent when negative), with a session presented by
  // `presenter` (the local logged-on user when empty), in sync.
  SmartPtr<AnnouncingRdModel> attend(int io, int end, const std::string& presenter = std::string())
  {
    const SmartPtr<FakeInquiry> inquiry(new FakeInquiry);
    if (io >= 0) inquiry->setPersistantKey(dm::Inquiry::cIODevicesPolicyKey, std::to_string(io));
    if (end >= 0) inquiry->setPersistantKey(dm::Inquiry::cShowingUserEndPolicyKey, std::to_string(end));
    const SmartPtr<AnnouncingRdModel> model(new AnnouncingRdModel);
    model->live = inquiry;
    model->session = session(presenter);
    membership->current = model;
    membership->myself = computer->loggedOnUserPtr();
    membership->notifyChange();
    main.drain();
    return model;
  }
  SmartPtr<FakeSession> session(const std::string& presenter)
  {
    const std::string who =
        presenter.empty() && computer->loggedOnUserPtr() ? std::string(computer->loggedOnUserPtr()->userIdentity())
                                                         : presenter;
    const SmartPtr<FakeSession> made = fakeSession("E9/Session~" + std::to_string(++mSessions), who, "");
    made->setSyncState(dm::DistributedDO_Base::cInSync);
    return made;
  }
  void leave()
  {
    membership->current.reset();
    membership->notifyChange();
    main.drain();
  }

  MainThreadQueue main;
  SharedStore shared;
  UserProcess a;
  UserProcess b{shared, "home-b"};
  SmartPtr<TransferSftp> sftp{new TransferSftp};
  RecordingCommands commands;
  LoggedInSession logIn;
  HiddenProcesses liveness;
  SmartPtr<dm::LocalComputerImpl> computer;
  SmartPtr<FakeLocalComputerInquiry> membership;
  SmartPtr<RecordingDevices> devices;

private:
  int mSessions = 0;
};

}  // namespace application::testing
