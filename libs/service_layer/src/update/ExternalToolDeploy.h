#pragma once
// service::ExternalToolDeploy, "ExternalToolDeploy": installs the external
// tools that a supporter names by a target path and a download location,
// tells whether one is present, looks tools up in a tool configuration and
// cancels a running deployment by its location. Every operation hands over
// to the one ExternalToolUpdater (see there for results and errors) and
// returns at once; requests are not queued and may run side by side.
//
// Destruction drops the requests still running: they are never answered.
//
// Thread rule: the Qt main thread, with its event loop, like every service.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "service/Service.h"

#include <boost/function.hpp>

#include <string>

namespace hx::io {
class Path;
}
namespace sl {
class Url;
}
namespace tirem {
class ToolPackage;
}

namespace service {

class ExternalToolUpdater;

class ExternalToolDeploy : public Service {
public:
  static constexpr const char* cServiceName = "ExternalToolDeploy";
  using UpdateCallback = boost::function<void(hx::ErrorID)>;
  // Bytes received, bytes in all.
  using ProgressCallback = boost::function<void(long long, long long)>;
  using ToolFoundCallback = boost::function<void(const SmartPtr<tirem::ToolPackage>&)>;

  ExternalToolDeploy();
  ~ExternalToolDeploy() override;

  // Gives the updater the registry, which every transfer needs.
  void onCreationDone() override;

  void updateApps(const hx::io::Path& target, const sl::Url& url, const UpdateCallback& done,
                  const ProgressCallback& progress);
  void findApps(const hx::io::Path& target, const sl::Url& url, const UpdateCallback& done);
  void findToolInfo(const std::string& name, const sl::Url& configuration, const ToolFoundCallback& onFound,
                    const UpdateCallback& onError);
  // Aborts the running download from that location, which then ends with
  // sl_ApplicationCancelsPackage; other deployments go on.
  void cancel(const sl::Url& url);

private:
  SmartPtr<ExternalToolUpdater> mToolUpdater;
};

}  // namespace service
