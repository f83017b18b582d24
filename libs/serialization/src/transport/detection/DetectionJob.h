#pragma once
// sl::DetectionJob: one request to the connection settings manager to find
// a route to a server: what to reach, the modes and proxy sources allowed,
// the proxy the caller gave, and, once processed, the routes found and the
// error. The caller keeps it as a sl::ConnectionSettingsManager::
// DetectionJobInterface handle; the manager owns its processing.
//
// Made on the caller's thread (its creator thread, which receives the
// result); processed on the manager's worker thread. The last error may be
// merged from any thread (a stop) and is read and written under the job's
// own lock; the routes are written only on the worker thread and read once
// the result has been posted.
#include "transport/detection/ConnectionSettingsManager.h"

#include <boost/function.hpp>

#include <string>

namespace sl {

class DetectionJob : public ConnectionSettingsManager::DetectionJobInterface {
public:
  using DETECTION_STRATEGY = ConnectionSettingsManager::DETECTION_STRATEGY;
  using ResultCallback = boost::function<void(const Routes2Server&, hx::ErrorID&)>;

  // Records the calling thread as the creator; a null proxy gives the
  // default description.
  DetectionJob(const ResultCallback& onResult, const std::string& serverUrl, DETECTION_STRATEGY strategy,
               const ProxyProperty* proxy, CONNECTION_MODI allowedModi);
  ~DetectionJob() override;

  std::string getServerUrl() const override { return mServerUrl; }
  ProxyProperty getProxy() const override { return mProxy; }
  CONNECTION_MODI getAllowedModi() const override { return mAllowedModi; }
  DETECTION_STRATEGY getStrategy() const override { return mStrategy; }
  Routes2Server getRoutes() const override;
  hx::ErrorID getLastError() const override;

  // The first error stays (hx::merge); returns the stored one.
  hx::ErrorID mergeLastError(hx::ErrorID error);
  // The internal id of the creator thread; -1 when it was no framework
  // thread.
  long creatorThread() const { return mCreatorThread; }
  const ResultCallback& onResult() const { return mOnResult; }
  // The worker's changes of the routes.
  void clearRoutes();
  void appendRoute(const Route& route);
  // The job's proxy without a copy; the fields never change after
  // construction.
  const ProxyProperty& proxy() const { return mProxy; }

private:
  long mCreatorThread = -1;
  ResultCallback mOnResult;
  std::string mServerUrl;
  CONNECTION_MODI mAllowedModi;
  ProxyProperty mProxy;
  DETECTION_STRATEGY mStrategy;
  hx::ErrorID mLastError = hx::NoError;
  Routes2Server mRoutes;
};

}  // namespace sl
