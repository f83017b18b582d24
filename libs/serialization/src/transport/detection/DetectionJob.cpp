#include "transport/detection/DetectionJob.h"

#include "threading/Thread.h"

#include <mutex>

namespace sl {

ConnectionSettingsManager::DetectionJobInterface::~DetectionJobInterface() = default;

DetectionJob::DetectionJob(const ResultCallback& onResult, const std::string& serverUrl, DETECTION_STRATEGY strategy,
                           const ProxyProperty* proxy, CONNECTION_MODI allowedModi)
    : mOnResult(onResult),
      mServerUrl(serverUrl),
      mAllowedModi(allowedModi),
      mProxy(proxy ? *proxy : ProxyProperty()),
      mStrategy(strategy)
{
  if (const hx::threading::Thread* creator = hx::threading::Thread::currentThread())
    mCreatorThread = creator->getInternalId();
}

DetectionJob::~DetectionJob() = default;

Routes2Server DetectionJob::getRoutes() const
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  return mRoutes;
}

hx::ErrorID DetectionJob::getLastError() const
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  return mLastError;
}

void DetectionJob::clearRoutes()
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  mRoutes.clear();
}

void DetectionJob::appendRoute(const Route& route)
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  mRoutes.push_back(route);
}

hx::ErrorID DetectionJob::mergeLastError(hx::ErrorID error)
{
  std::lock_guard<const hx::threading::Lockable> hold(*this);
  return hx::merge(&mLastError, error);
}

}  // namespace sl
