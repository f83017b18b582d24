#pragma once
// One program of an end-to-end test through the local service program: its
// client stack over the service's JSON-RPC port, its repository facade with
// the inquiry's stored types, the local objects every program has and its
// configuration, and what the case holds of its model (its user, its
// inquiry). The suite registers the kinds of user it makes; made, used and
// dropped on the endpoint fixture's owner thread.
#include "command_line/commandLineInterface.h"
#include "domainmodel/computer/LocalWindowsSessionResource.h"
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/log/LogEventService.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "service/DO_Repository.h"
#include "support/ClientStack.h"
#include "support/InquiryDoubles.h"

#include <memory>
#include <string>
#include <vector>

namespace application::testing {

struct ServiceProgram {
  ClientStack stack;
  hx::commandLineInterface commandLine{std::vector<std::string>{"client"}};
  std::unique_ptr<service::DO_Repository> facade;
  SmartPtr<dm::Configuration_w_Qt> config;
  SmartPtr<dm::User> user;
  SmartPtr<dm::Inquiry> inquiry;

  // Os: the program's operating-system service (its log-on session number,
  // host name and rights).
  template <class Os = ::service::testing::FakeOs>
  void make(const SmartPtr<::service::testing::FakeNetwork>& network, const sl::Url& rpcUrl,
            unsigned timeOutMs = 15000)
  {
    stack.make<Os>(network, new ::service::middleware::LocalConnectionFactory(rpcUrl, network),
                   ClientStack::Types(), timeOutMs);
    facade.reset(service::DO_Repository::createConnected_Repository(stack.registry.get()));
    facade->serverDO_Repo()->creator().registerType<dm::Inquiry>();
    facade->serverDO_Repo()->creator().registerType<dm::InquiryDescription>();
    facade->distributedDO_Repo()->creator().registerType<dm::WindowsSessionResourceImpl>();
    service::LocalDO_Repository& local = *facade->localRepo();
    local.creator().registerType<FakeLocalComputer>();
    local.creator().registerType<dm::LogEventService>();
    local.creator().registerType<dm::LocalWindowsSessionResource>();
    local.creator().registerType<dm::Configuration_w_Qt>();
    config = facade->createLocalSingleton<dm::Configuration_w_Qt>(
        &commandLine, dm::UserStorage::create(dm::STORAGE_IN_REGISTRY), dm::GlobalStorage::create(dm::NO_STORAGE));
    local.add(SmartPtr<dm::DomainObject>(config.get()));
  }
  // The model first (shut down), then the facade, then the stack.
  void reset()
  {
    for (dm::DomainObject* object : {static_cast<dm::DomainObject*>(inquiry.get()),
                                     static_cast<dm::DomainObject*>(user.get())})
      if (object) object->onShutdownBegin();
    inquiry.reset();
    user.reset();
    config.reset();
    facade.reset();
    stack.reset();
  }
};

}  // namespace application::testing
