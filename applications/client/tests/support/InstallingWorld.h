// The case world of the installation requests: the in-session view of a
// case whose supporter is assigned and in sync, and, where the installation
// runs on, the configuration it reads with the remote-host installation's
// creator.
#pragma once

#include "support/CaseWorld.h"

#pragma push_macro("emit")
#undef emit
#include "command_line/commandLineInterface.h"
#include "domainmodel/computer/InstallRemoteHostService.h"
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "support/ConfigurationWorld.h"
#pragma pop_macro("emit")
#include "presentation/UI/InRemoteAccessView.h"

#include <memory>
#include <string>
#include <vector>

namespace application::testing {

struct InstallingWorld : CaseWorld {
  ~InstallingWorld()
  {
    view.reset();
    letRun();
  }

  // The configuration singleton beside the case's objects, as the
  // installation service finds it.
  void useConfiguration()
  {
    ConfigurationWorld::useApplicationNames();
    repository->localRepo()->creator().registerType<dm::Configuration_w_Qt>();
    repository->localRepo()->creator().registerType<dm::InstallRemoteHostService>();
    config = repository->createLocalSingleton<dm::Configuration_w_Qt>(
        &commandLine, dm::UserStorage::create(dm::STORAGE_IN_REGISTRY), dm::GlobalStorage::create(dm::NO_STORAGE));
    repository->localRepo()->add(SmartPtr<dm::DomainObject>(config.get()));
  }

  void makeView()
  {
    view = std::make_unique<InRemoteAccessView>(*repository, bus, SmartPtr<dm::LoggedOnUser>(user.get()),
                                                SmartPtr<dm::InquiryRdModelProjection>(model.get()));
  }

  // The view of a case whose supporter is assigned and in sync, shown.
  void showViewWithSupporter()
  {
    supporter->setSyncState(dm::DistributedDO_Base::cInSync);
    model->assigned = true;
    model->hasSupporter = true;
    makeView();
    view->show();
    letRun();
  }

  hx::commandLineInterface commandLine{std::vector<std::string>{"client"}};
  SmartPtr<dm::Configuration_w_Qt> config;
  std::unique_ptr<InRemoteAccessView> view;
};

}  // namespace application::testing
