#pragma once
// application::service::PeriodicUpdaterFactory: the factory of the periodic
// updaters (the local objects that look for product updates), which the
// repository facade holds in its connected set-up. Here it is only the
// interface the facade keeps; the updaters' unit installs the maker that
// builds the real factory. Without a maker the facade holds none.
//
// The maker is set once at start-up, before any facade is made, and read
// on the facade's thread; no lock.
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

  ~PeriodicUpdaterFactory() override;

  // Replaces the maker; an empty one makes no factory.
  static void setMaker(const Maker& maker);
  // The maker's factory for the facade, or an empty pointer.
  static SmartPtr<PeriodicUpdaterFactory> make(DO_Repository* facade);

  // The local updater for that version range and role, made and cached on
  // first use; the same for this product's current version and role.
  virtual SmartPtr<dm::PeriodicUpdater> instance(const std::pair<tirem::VersionInfo, tirem::VersionInfo>& versions,
                                                 tirem::COMPONENT_ROLE role) = 0;
  virtual SmartPtr<dm::PeriodicUpdater> instanceWithCurrentProperties() = 0;

protected:
  PeriodicUpdaterFactory() = default;
};

}  // namespace application::service
