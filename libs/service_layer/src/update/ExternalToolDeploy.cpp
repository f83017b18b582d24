#include "update/ExternalToolDeploy.h"

#include "io/Path.h"
#include "startup/ToolPackage.h"
#include "transport/Url.h"
#include "update/ExternalToolUpdater.h"

namespace service {

ExternalToolDeploy::ExternalToolDeploy() : mToolUpdater(new ExternalToolUpdater) {}

ExternalToolDeploy::~ExternalToolDeploy()
{
  disconnect_all();
  mToolUpdater.reset();
}

void ExternalToolDeploy::onCreationDone()
{
  mToolUpdater->set(serviceRepository());
  Service::onCreationDone();
}

void ExternalToolDeploy::updateApps(const hx::io::Path& target, const sl::Url& url, const UpdateCallback& done,
                                    const ProgressCallback& progress)
{
  mToolUpdater->updateApps(target, url, done, progress);
}

void ExternalToolDeploy::findApps(const hx::io::Path& target, const sl::Url& url, const UpdateCallback& done)
{
  mToolUpdater->findApps(target, url, done);
}

void ExternalToolDeploy::findToolInfo(const std::string& name, const sl::Url& configuration,
                                      const ToolFoundCallback& onFound, const UpdateCallback& onError)
{
  mToolUpdater->findToolInfo(name, configuration, onFound, onError);
}

void ExternalToolDeploy::cancel(const sl::Url& url)
{
  mToolUpdater->cancelUpdate(url);
}

}  // namespace service
