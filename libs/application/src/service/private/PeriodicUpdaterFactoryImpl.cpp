#include "service/private/PeriodicUpdaterFactoryImpl.h"

#include "TextConversion.h"
#include "domainmodel/DomainObjectCast.h"
#include "domainmodel/computer/PeriodicUpdater.h"
#include "domainmodel/product/ProductRole.h"
#include "domainmodel/product/ProductVersion.h"
#include "service/DO_Repository.h"

#include <vector>

namespace application::service {

PeriodicUpdaterFactoryImpl::~PeriodicUpdaterFactoryImpl() = default;

void PeriodicUpdaterFactoryImpl::installMaker()
{
  setMaker([](DO_Repository* facade) {
    return SmartPtr<PeriodicUpdaterFactory>(new PeriodicUpdaterFactoryImpl(facade));
  });
}

std::string PeriodicUpdaterFactoryImpl::createObjName(const Versions& versions, tirem::COMPONENT_ROLE role)
{
  return "PeriodicUpdater_" + versions.first.asString() + "_" + versions.second.asString() + "_" +
         hx::toString(role);
}

PeriodicUpdaterFactory::Versions PeriodicUpdaterFactoryImpl::newerBuildsOf(const tirem::VersionInfo& version)
{
  std::vector<int> parts;
  version.copy(&parts);
  tirem::VersionInfo highest;
  tirem::VersionInfo lowest;
  const unsigned top[4] = {static_cast<unsigned>(parts[0]), 100000, 100000, 100000};
  const unsigned next[4] = {static_cast<unsigned>(parts[0]), static_cast<unsigned>(parts[1]),
                            static_cast<unsigned>(parts[2]), static_cast<unsigned>(parts[3] + 1)};
  for (unsigned i = 0; i < 4; ++i) {
    highest.set(i, top[i]);
    lowest.set(i, next[i]);
  }
  return {highest, lowest};
}

SmartPtr<dm::PeriodicUpdater> PeriodicUpdaterFactoryImpl::instance(const Versions& versions,
                                                                   tirem::COMPONENT_ROLE role)
{
  const std::string name = createObjName(versions, role);
  LocalDO_Repository* local = mFacade->localRepo();
  if (const SmartPtr<dm::DomainObject> found = local->find(name)) return dm::checkedCast<dm::PeriodicUpdater>(found);
  const SmartPtr<dm::PeriodicUpdater> made = mFacade->createLocal_w_Name<dm::PeriodicUpdater>(name, versions, role);
  if (made) local->add(SmartPtr<dm::DomainObject>(made.get()));
  return made;
}

SmartPtr<dm::PeriodicUpdater> PeriodicUpdaterFactoryImpl::instanceWithCurrentProperties()
{
  const SmartPtr<dm::ProductVersion> version = mFacade->instanceOfProductVersion();
  const SmartPtr<dm::ProductRole> role = mFacade->findLocal<dm::ProductRole>();
  return instance(newerBuildsOf(version ? version->fullVersion() : tirem::VersionInfo()),
                  role ? role->setupRole() : tirem::roleUndefined);
}

}  // namespace application::service
