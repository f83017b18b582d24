#pragma once
// sl::ConnectionSettingsManager: finds routes to a server on request and
// remembers what worked. Each request becomes a detection job, queued on
// the one process-wide thread "ConnectionSettings_WorkerThread" that every
// manager shares and processed there, one job at a time in the order they
// came, through a detection object from sl::DetectionInterface's creator
// stack. When the detection asks for a proxy address or login, the manager
// offers the configured sources in the order cached proxy, job proxy,
// app-wide proxy, no proxy, secondary proxy. The result is posted to the
// thread that made the job, never called from inside the request. The
// proxy and the route that worked are kept in memory for the manager's
// life.
//
// Threads: identifyConnectionSettings, stopIdentification(s), the cache
// clearing, the settings setters and getters run on any thread; the
// processing runs on the worker thread. One lock (mCacheLock) guards the
// cached routes, the proxy descriptions, the modes, the default strategy,
// the queue and the current job and detection; the detection itself runs
// without it. The worker thread must exist when a manager is made (the
// serialization library is started). Delete a manager on the thread that
// made it, never on the worker: the destructor drops the queued jobs
// unreported, cancels a running detection and waits until the worker has
// left this manager's processing.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "policies/CallPolicy.h"
#include "threading/Lockable.h"
#include "transport/ConnectionModi.h"
#include "transport/ProxyProperty.h"
#include "transport/Route.h"
#include "transport/Url.h"

#include <boost/function.hpp>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace hx::threading {
class ThreadInfo;
}

namespace sl {

class DetectionInterface;
class DetectionJob;

class ConnectionSettingsManager : public hx::delegate::CallBack {
public:
  // Bits naming the sources of a proxy description a job may try.
  enum DETECTION_STRATEGY : int {
    STRATEGY_NONE = 0,
    STRATEGY_NO_PROXY = 1,
    STRATEGY_APP_WIDE_PROXY = 2,
    STRATEGY_JOB_PROXY = 4,
    STRATEGY_CACHED_PROXY = 8,
    STRATEGY_SECONDARY_PROXY = 16,
    STRATEGY_ALL = 31,
  };

  // The handle callers keep of a job (sl::DetectionJob). The accessors are
  // safe from any thread; the routes are complete once the result has been
  // posted.
  class DetectionJobInterface : public hx::smart_ptr::Obj, public hx::threading::Lockable {
  public:
    ~DetectionJobInterface() override;
    virtual std::string getServerUrl() const = 0;
    virtual ProxyProperty getProxy() const = 0;
    virtual CONNECTION_MODI getAllowedModi() const = 0;
    virtual DETECTION_STRATEGY getStrategy() const = 0;
    virtual Routes2Server getRoutes() const = 0;
    virtual hx::ErrorID getLastError() const = 0;
  };

  using ResultCallback = boost::function<void(const Routes2Server&, hx::ErrorID&)>;
  using RouteMap = std::map<URL_SCHEME, Route>;

  ConnectionSettingsManager();
  ConnectionSettingsManager(const ConnectionSettingsManager&) = delete;
  ConnectionSettingsManager& operator=(const ConnectionSettingsManager&) = delete;
  ~ConnectionSettingsManager() override;

  // Makes a job on the calling thread, queues it on the worker and returns
  // it. `proxy` may be null (the default description). The callback runs
  // once, on this thread, with the routes and the job's error.
  SmartPtr<DetectionJobInterface> identifyConnectionSettings(const ResultCallback& onResult,
                                                             const std::string& serverUrl,
                                                             DETECTION_STRATEGY strategy, const ProxyProperty* proxy,
                                                             CONNECTION_MODI allowedModi);
  // The same with the default strategy.
  SmartPtr<DetectionJobInterface> identifyConnectionSettings(const ResultCallback& onResult,
                                                             const std::string& serverUrl, const ProxyProperty* proxy,
                                                             CONNECTION_MODI allowedModi);
  // A job as identifyConnectionSettings makes it, not queued.
  SmartPtr<DetectionJob> createJob(const ResultCallback& onResult, const std::string& serverUrl,
                                   DETECTION_STRATEGY strategy, const ProxyProperty* proxy,
                                   CONNECTION_MODI allowedModi);

  // Worker thread: queue and process.
  void addJob(const SmartPtr<DetectionJob>& job);
  void processJobsQueue();
  SmartPtr<DetectionJob> getNextJob();
  void processJob(const SmartPtr<DetectionJob>& job);

  // The current job: its detection is cancelled (the job then reports
  // hx_UserCanceldAction); a queued job is marked and reports that error
  // when its turn comes. A job of no manager is only marked.
  void stopIdentification(const SmartPtr<DetectionJobInterface>& job);
  // The current job, then every queued one from the oldest on.
  void stopIdentifications();
  bool isCurrentJob(const SmartPtr<DetectionJobInterface>& job) const;
  void cleanUpCurrentDetection();

  // Worker thread: the steps of a job.
  bool tryUseCachedRoutes(const SmartPtr<DetectionJob>& job);
  // Completes the proxy's address from the first usable source of
  // `strategy`, removing every bit tried; the accepted bit, or 0.
  DETECTION_STRATEGY autoCompleteServer(ProxyProperty& proxy, DETECTION_STRATEGY& strategy) const;
  // Completes the proxy's login likewise.
  DETECTION_STRATEGY autoCompleteLogin(ProxyProperty& proxy, DETECTION_STRATEGY& strategy) const;
  // Nobody is asked on this platform: the current job ends with
  // sl_UnknownNetworkProperties (unless it has an error); its error.
  hx::ErrorID askUserForProxySettings(ProxyProperty* proxy);
  // sl_DisconnectByUser for a stopped job, else sl_WrongProxyCredentials.
  hx::ErrorID askUserForLoginSettings(ProxyProperty* proxy);
  void evualateJobResult(const SmartPtr<DetectionJob>& job);
  // Posts the callback with copies of the routes and the error to the
  // job's creator thread; a creator thread that takes no more work gets
  // nothing (one LogError line).
  void invokeOnResult(const SmartPtr<DetectionJob>& job);

  // The first bit of `strategy` in the order 8, 4, 2, 1, 16; 0 when none.
  static DETECTION_STRATEGY getDefaultStrategy(DETECTION_STRATEGY strategy);
  // A copy of the description of the source of `bit` (the job proxy is that
  // of the current job; the default description without one).
  ProxyProperty getProxyFromStrategy(DETECTION_STRATEGY bit) const;

  void setCachedProxyFromRoutes(const Routes2Server& routes);
  void setAndSaveCachedRouteFromRoutes(const Routes2Server& routes);
  void setCachedRoute(const Route& route);
  // On the worker thread at once; from any other thread posted there.
  void clearCachedRoutes();
  void clearCachedProxy();
  void clearCache();
  // Emits mCachedRouteChanged later on the calling thread (at once on a
  // thread without a queue).
  void postChangeConfiguration();
  void triggerChangeCachedRoute();
  RouteMap* getSchemeSpecificRoutes(RouteMap* out) const;

  static CONNECTION_MODI getAbstractModi(const std::string& url);

  void setDynamicForwardAddress(Url address);
  // A copy: the address may be replaced by another thread meanwhile.
  Url getDynamicForwardAddress() const;
  void setSessionServerIP(const std::string& address);
  std::string getSessionServerIP() const;

  // The configured settings, read and written under the lock.
  void setAppWideProxy(const ProxyProperty& proxy);
  ProxyProperty getAppWideProxy() const;
  void setAppWideModi(CONNECTION_MODI modi);
  CONNECTION_MODI getAppWideModi() const;
  void setSecondaryProxy(const ProxyProperty& proxy);
  ProxyProperty getSecondaryProxy() const;
  void setDefaultStrategy(DETECTION_STRATEGY strategy);
  DETECTION_STRATEGY getDefaultStrategy() const;
  ProxyProperty getCachedProxy() const;

  // Emitted (through postChangeConfiguration) after a proxy description of
  // the manager changed.
  hx::delegate::signal0<> mCachedRouteChanged;

private:
  // Whether the manager still lives, shared with every call it posts: a
  // posted call runs under the shared hold and only while alive, and the
  // destructor marks it gone under the exclusive hold, so no call that was
  // already past its check can run on after the manager has gone.
  struct Life;
  // `method` of this manager as a posted call under the life's hold.
  SmartPtr<hx::delegate::Foo_w_ArgsBase> guarded(void (ConnectionSettingsManager::*method)());
  // Posts a call of a method of this manager to the worker thread.
  bool postToWorker(const SmartPtr<hx::delegate::Foo_w_ArgsBase>& call);
  bool onWorkerThread() const;

  SmartPtr<DetectionJob> mCurrentJob;
  SmartPtr<DetectionInterface> mCurrentDetection;
  std::deque<SmartPtr<DetectionJob>> mJobQueue;
  std::atomic<int> mProcessingDepth{0};
  DETECTION_STRATEGY mDefaultStrategy = STRATEGY_ALL;
  ProxyProperty mAppWideProxy;
  CONNECTION_MODI mAppWideModi = ALL_CONNECTION_MODI;
  ProxyProperty mCachedProxy;
  ProxyProperty mSecondaryProxy;
  RouteMap mCachedRoutes;
  SmartPtr<hx::threading::ThreadInfo> mWorker;
  hx::CallPolicy mCallPolicy;
  hx::threading::Lockable mCacheLock;
  Url mDynamicForwardAddress;
  std::string mSessionServerIP;
  // Set by the destructor: the worker leaves the queue alone and no change
  // is emitted any more.
  std::atomic<bool> mClosing{false};
  // Emissions of mCachedRouteChanged under way; the destructor waits for
  // them (a receiver must not delete the manager from inside one).
  std::atomic<int> mEmitting{0};
  std::shared_ptr<Life> mLife;
};

}  // namespace sl
