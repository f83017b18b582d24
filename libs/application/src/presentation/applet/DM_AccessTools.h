#pragma once
// application::DM_AccessTools: the mix-in through which states, views,
// trays, dialogs, settings pages and factories reach the domain model: the
// repository facade (objects) and the service registry behind it
// (services). Its DO_Binder base binds the holder to the thread that
// constructs it, so that work and callbacks for the holder are posted there.
//
// The facade is not owned and may be set later (setup); until then
// hasObjects is false and objects and services give null.
//
// Thread rule: the constructing thread; no lock.
#include "domainmodel/DO_Binder.h"
#include "domainmodel/DO_Shortcuts.h"

namespace service {
class ServiceRepository;
}

namespace application {
namespace service {
class DO_Repository;
}

class DM_AccessTools : public dm::DO_Binder, public dm::DO_Shortcuts {
public:
  explicit DM_AccessTools(service::DO_Repository* repository = nullptr) : mRepository(repository) {}
  ~DM_AccessTools() override;

  // Sets (or, with null, clears) the facade.
  void setup(service::DO_Repository* repository) { mRepository = repository; }
  bool hasObjects() const { return mRepository != nullptr; }
  service::DO_Repository* objects() const { return mRepository; }
  // The facade's service registry; null without a facade.
  ::service::ServiceRepository* services() const;

private:
  service::DO_Repository* mRepository;
};

}  // namespace application
