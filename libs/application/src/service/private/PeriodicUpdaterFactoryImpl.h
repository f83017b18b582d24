#pragma once
// application::service::PeriodicUpdaterFactoryImpl: the real factory of the
// periodic updaters. An updater is named "PeriodicUpdater_" + first version
// + "_" + second version + "_" + role name (createObjName) and kept in the
// facade's local repository under that name: a second request for the same
// range and role finds it there and configures nothing again.
//
// The current properties: versions (major.100000.100000.100000,
// major.minor.build.(revision + 1)) of this build's version, role the setup
// role of the local ProductRole (roleUndefined without one).
//
// Holds the facade without owning it; lives as long as the facade. Called
// on the facade's thread; no locks.
#include "service/PeriodicUpdaterFactory.h"

#include <string>

namespace application::service {

class PeriodicUpdaterFactoryImpl : public PeriodicUpdaterFactory {
public:
  explicit PeriodicUpdaterFactoryImpl(DO_Repository* facade) : mFacade(facade) {}
  ~PeriodicUpdaterFactoryImpl() override;

  // Makes every connected facade from now on hold one of these.
  static void installMaker();

  SmartPtr<dm::PeriodicUpdater> instance(const Versions& versions, tirem::COMPONENT_ROLE role) override;
  SmartPtr<dm::PeriodicUpdater> instanceWithCurrentProperties() override;

  static std::string createObjName(const Versions& versions, tirem::COMPONENT_ROLE role);
  // The range of builds newer than `version` within its major version.
  static Versions newerBuildsOf(const tirem::VersionInfo& version);

private:
  DO_Repository* mFacade;
};

}  // namespace application::service
