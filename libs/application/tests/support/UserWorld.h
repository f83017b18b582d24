#pragma once
// Processes of the user tests over one stand-in store: each a registry with
// its key/value and RPC stand-ins and an operating-system double, and a
// connected repository facade with the kinds of user, the local computer
// double, the log-event service and a configuration of its own. Lives on
// the test thread (a MainThreadQueue); what it makes is shut down with it.
#include "command_line/commandLineInterface.h"
#include "domainmodel/computer/LocalWindowsSessionResource.h"
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "domainmodel/log/LogEventService.h"
#include "domainmodel/product/ProductRole.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "support/ConfigurationWorld.h"
#include "support/FakeKeyValueService.h"
#include "support/FakeOsService.h"
#include "support/FakeRpcService.h"
#include "support/InquiryDoubles.h"
#include "support/UserKinds.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace application::testing {

// The remote functions every copy of a user registers, in order.
inline const std::vector<std::string> cBaseFunctions{"joinInquiry",
                                                    "downloadFrom",
                                                    "downloadToDirectory",
                                                    "uploadTo",
                                                    "uploadToDirectory",
                                                    "checkForExistingFiles",
                                                    "checkForExistingFilesInTargetPath",
                                                    "doYouKnowThisUserWithRootRights",
                                                    "startUpdate",
                                                    "installTool"};

// Records the log events of one process, as "<id> <parameter>".
struct LogEventRecorder : hx::delegate::CallBack {
  std::vector<std::string> events;
  ~LogEventRecorder() override { disconnect_all(); }
  void onEvent(const dm::LogEvent& event)
  {
    events.push_back(std::to_string(static_cast<int>(event.id)) + " " +
                     (event.params.empty() ? std::string() : event.params.front()));
  }
};

class UserProcess {
public:
  // With a role the process plays that product role (a remote host reads
  // the remote-host settings); without one it has none. A given store
  // client (one that delays its calls, say) replaces the plain one.
  UserProcess(SharedStore& shared, const std::string& home,
              std::optional<tirem::COMPONENT_ROLE> role = std::nullopt,
              const SmartPtr<FakeKeyValueService>& store = SmartPtr<FakeKeyValueService>())
      : kvs(store ? store : SmartPtr<FakeKeyValueService>(new FakeKeyValueService(shared, home))),
        rpc(new FakeRpcService(home)), os(new FakeOsService)
  {
    ConfigurationWorld::useApplicationNames();
    services.registerType("KeyValueService", SmartPtr<::service::Service>(kvs.get()));
    services.registerType("RpcService", SmartPtr<::service::Service>(rpc.get()));
    services.registerType("OS_AbstractionService", SmartPtr<::service::Service>(os.get()));
    facade.reset(service::DO_Repository::createConnected_Repository(&services));
    service::DistributedDO_Repository& distributed = *facade->distributedDO_Repo();
    distributed.creator().registerType<LoggedOnUserKind>();
    distributed.creator().registerType<ConsoleUserKind>();
    distributed.creator().registerType<SupporterKind>();
    distributed.creator().registerType<dm::WindowsSessionResourceImpl>();
    service::LocalDO_Repository& local = *facade->localRepo();
    local.creator().registerType<FakeLocalComputer>();
    local.creator().registerType<dm::LogEventService>();
    local.creator().registerType<dm::LocalWindowsSessionResource>();
    local.creator().registerType<dm::Configuration_w_Qt>();
    if (role) {
      local.creator().registerType<dm::ProductRole>();
      local.add(SmartPtr<dm::DomainObject>(facade->createLocalSingleton<dm::ProductRole>(*role).get()));
    }
    config = facade->createLocalSingleton<dm::Configuration_w_Qt>(
        &commandLine, dm::UserStorage::create(dm::STORAGE_IN_REGISTRY), dm::GlobalStorage::create(dm::NO_STORAGE));
    local.add(SmartPtr<dm::DomainObject>(config.get()));
    facade->instance<dm::LogEventService>()->mLogEvent.connect(&log, &LogEventRecorder::onEvent);
    computer = facade->instance<FakeLocalComputer>();
  }
  ~UserProcess() { facade.reset(); }

  template <class Kind>
  SmartPtr<Kind> createUser(const std::string& computerName = "pc1")
  {
    return facade->createDistributed<Kind>(dm::ComputerIdentity(computerName));
  }
  // The local computer attends the model's inquiry with `myself`.
  SmartPtr<FakeLocalComputerInquiry> attend(const SmartPtr<dm::InquiryRdModelProjection>& model,
                                            const SmartPtr<dm::User>& myself)
  {
    SmartPtr<FakeLocalComputerInquiry> membership(new FakeLocalComputerInquiry);
    membership->current = model;
    membership->myself = myself;
    computer->membership = SmartPtr<dm::LocalComputerInquiry>(membership.get());
    return membership;
  }

  SmartPtr<FakeKeyValueService> kvs;
  SmartPtr<FakeRpcService> rpc;
  SmartPtr<FakeOsService> os;
  ::service::ServiceRepository services;
  hx::commandLineInterface commandLine{std::vector<std::string>{"client"}};
  std::unique_ptr<service::DO_Repository> facade;
  SmartPtr<dm::Configuration_w_Qt> config;
  SmartPtr<FakeLocalComputer> computer;
  LogEventRecorder log;
};

}  // namespace application::testing
