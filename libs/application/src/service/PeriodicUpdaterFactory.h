#pragma once
// application::service::PeriodicUpdaterFactory: the factory of the periodic
// updaters (the local objects that look for product updates), which the
// repository facade holds in its connected set-up: one updater per pair of
// accepted versions and component role, found by its name in the local
// repository or made on the first request. Here it is the interface the
// facade keeps and the maker slot through which the real factory
// (private/PeriodicUpdaterFactoryImpl) is installed. Without a maker the
// facade holds none.
//
// The maker is set once at start-up, before any facade is made, and read
// on the facade's thread; no lock. The factory answers inside the call, on
// the facade's thread.
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "startup/TiremEnums.h"
#include "startup/VersionInfo.h"

#include <boost/function.hpp>

#include <utility>

namespace application::dm {
class PeriodicUpdater;
}

namespace application::service {

class DO_Repository;

class PeriodicUpdaterFactory : public hx::smart_ptr::Obj {
public:
  using Maker = boost::function<SmartPtr<PeriodicUpdaterFactory>(DO_Repository*)>;
  // First the highest, second the lowest accepted version.
  using Versions = std::pair<tirem::VersionInfo, tirem::VersionInfo>;

  ~PeriodicUpdaterFactory() override;

  // Replaces the maker; an empty one makes no factory.
  static void setMaker(const Maker& maker);
  // The maker's factory for the facade, or an empty pointer.
  static SmartPtr<PeriodicUpdaterFactory> make(DO_Repository* facade);

  // The updater of that range and role; empty when the local repository
  // cannot make one.
  virtual SmartPtr<dm::PeriodicUpdater> instance(const Versions& versions, tirem::COMPONENT_ROLE role) = 0;
  // The updater for newer builds of this program's major version and the
  // setup role of its product role.
  virtual SmartPtr<dm::PeriodicUpdater> instanceWithCurrentProperties() = 0;

protected:
  PeriodicUpdaterFactory() = default;
};

}  // namespace application::service
