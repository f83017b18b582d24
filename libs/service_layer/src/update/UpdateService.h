#pragma once
// service::UpdateService: the service through which the program finds and
// updates its own components: the installed packages of a component role,
// and the first package of that role and version range in the update
// description. Registered as "UpdateService"; the registry makes
// UpdateServiceImpl on the first request.
//
// Requests run one after another in arrival order; every result arrives
// later, posted to the service's thread, never inside the call that made
// the request. A request made before onCreationDone is ignored, and one
// still running or waiting when the service is destroyed gets no result.
//
// Thread rule: the Qt main thread, with its event loop, like every service.
#include "ErrorID.h"
#include "service/Service.h"
#include "startup/TiremEnums.h"
#include "startup/VersionInfo.h"
#include "update/IUpdateComponent.h"

#include <boost/function.hpp>

#include <utility>
#include <vector>

namespace sl {
class Url;
}

namespace service {

class UpdateService : public Service {
public:
  static constexpr const char* cServiceName = "UpdateService";

  // `first` the highest, `second` the lowest accepted version; "*" accepts
  // any.
  using Range = std::pair<tirem::VersionInfo, tirem::VersionInfo>;
  using ResultCallback = boost::function<void(hx::ErrorID, const std::vector<IUpdateComponent::EntryPoint>&)>;
  // Bytes received, bytes in all; may be empty.
  using ProgressCallback = boost::function<void(long long, long long)>;

  ~UpdateService() override;

  // Locates the installed packages: NoError with one entry point per
  // installed matching package, or the first error with none.
  virtual void findApps(tirem::COMPONENT_ROLE role, const Range& range, const sl::Url& description,
                        const ResultCallback& result) = 0;
  // Brings the first matching package into place: NoError with exactly one
  // entry point, or the error with none.
  virtual void updateApps(tirem::COMPONENT_ROLE role, const Range& range, const sl::Url& description,
                          const ResultCallback& result, const ProgressCallback& progress) = 0;
  // Aborts the running request's downloads (it then ends with
  // sl_ApplicationCancelsPackage); waiting requests run afterwards. Nothing
  // without a running download.
  virtual void cancelUpdates() = 0;
};

}  // namespace service
