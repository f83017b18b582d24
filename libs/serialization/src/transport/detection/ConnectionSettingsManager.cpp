#include "transport/detection/ConnectionSettingsManager.h"

#include "CooperativeSleep.h"
#include "delegate/FunctorBox.h"
#include "delegate/bind_w_args.h"
#include "log/FullLog.h"
#include "threading/Post.h"
#include "threading/ThreadInfo.h"
#include "threading/ThreadObj.h"
#include "transport/UrlParser.h"
#include "transport/WorkerThread.h"
#include "transport/detection/DetectionInterface.h"
#include "transport/detection/DetectionJob.h"

#include <mutex>
#include <shared_mutex>

namespace sl {

namespace {

using Strategy = ConnectionSettingsManager::DETECTION_STRATEGY;
using Lock = std::lock_guard<const hx::threading::Lockable>;

// The order in which the sources are offered.
constexpr Strategy cSourceOrder[] = {
    ConnectionSettingsManager::STRATEGY_CACHED_PROXY, ConnectionSettingsManager::STRATEGY_JOB_PROXY,
    ConnectionSettingsManager::STRATEGY_APP_WIDE_PROXY, ConnectionSettingsManager::STRATEGY_NO_PROXY,
    ConnectionSettingsManager::STRATEGY_SECONDARY_PROXY};

// The "no proxy" source: nothing is known, so it never completes an address
// or a login on its own.
const ProxyProperty& noProxy()
{
  static const ProxyProperty none;
  return none;
}

Strategy without(Strategy strategy, Strategy bit) { return static_cast<Strategy>(strategy & ~bit); }

bool sameAddress(const ProxyProperty& a, const ProxyProperty& b)
{
  return a.mAddress.mData.mProxyAddress == b.mAddress.mData.mProxyAddress &&
         a.mAddress.mData.mProxyPort == b.mAddress.mData.mProxyPort;
}

hx::threading::ThreadObj* workerThreadObj()
{
  return ConnectionSettingsWorkerThread::getSingleton();
}

}  // namespace

struct ConnectionSettingsManager::Life {
  std::shared_mutex hold;
  bool alive = true;
};

ConnectionSettingsManager::ConnectionSettingsManager()
    : mCallPolicy(hx::CallPolicy::BOUND_THREAD,
                  workerThreadObj() ? workerThreadObj()->getNativeId() : static_cast<pthread_t>(-1)),
      mLife(std::make_shared<Life>())
{
  if (hx::threading::ThreadObj* worker = workerThreadObj()) mWorker = worker->getHandle();
}

ConnectionSettingsManager::~ConnectionSettingsManager()
{
  disconnect_all();
  mClosing = true;
  SmartPtr<DetectionInterface> running;
  {
    Lock hold(mCacheLock);
    mJobQueue.clear();
    running = mCurrentDetection;
  }
  if (running) running->cancel();
  // The worker may still be inside this manager's processing; it leaves it
  // once the running detection returns.
  if (!onWorkerThread()) {
    while (mProcessingDepth.load() != 0) performSleepEx(1);
  }
  while (mEmitting.load() != 0) performSleepEx(1);
  // A posted call past the signal set's check would still reach this
  // manager; after this hold none runs. Taken only after the running
  // detection was cancelled, which a call in progress may be waiting for.
  std::unique_lock<std::shared_mutex> gone(mLife->hold);
  mLife->alive = false;
}

SmartPtr<hx::delegate::Foo_w_ArgsBase> ConnectionSettingsManager::guarded(void (ConnectionSettingsManager::*method)())
{
  auto run = [life = mLife, self = this, method] {
    std::shared_lock<std::shared_mutex> hold(life->hold);
    if (life->alive) (self->*method)();
  };
  using Box = hx::delegate::FunctorBox<decltype(run)>;
  return SmartPtr<hx::delegate::Foo_w_ArgsBase>(new Box(run));
}

SmartPtr<ConnectionSettingsManager::DetectionJobInterface> ConnectionSettingsManager::identifyConnectionSettings(
    const ResultCallback& onResult, const std::string& serverUrl, DETECTION_STRATEGY strategy,
    const ProxyProperty* proxy, CONNECTION_MODI allowedModi)
{
  SmartPtr<DetectionJob> job = createJob(onResult, serverUrl, strategy, proxy, allowedModi);
  if (!postToWorker(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
          hx::delegate::bind_w_args(this, &ConnectionSettingsManager::addJob, job, nullptr, nullptr)))) {
    HX_LOG(hx::LogError)
        << "no ConnectionSettings_WorkerThread takes the detection job for " << serverUrl;
  }
  return SmartPtr<DetectionJobInterface>(job.get());
}

SmartPtr<ConnectionSettingsManager::DetectionJobInterface> ConnectionSettingsManager::identifyConnectionSettings(
    const ResultCallback& onResult, const std::string& serverUrl, const ProxyProperty* proxy,
    CONNECTION_MODI allowedModi)
{
  return identifyConnectionSettings(onResult, serverUrl, getDefaultStrategy(), proxy, allowedModi);
}

SmartPtr<DetectionJob> ConnectionSettingsManager::createJob(const ResultCallback& onResult,
                                                            const std::string& serverUrl, DETECTION_STRATEGY strategy,
                                                            const ProxyProperty* proxy, CONNECTION_MODI allowedModi)
{
  return SmartPtr<DetectionJob>(new DetectionJob(onResult, serverUrl, strategy, proxy, allowedModi));
}

void ConnectionSettingsManager::addJob(const SmartPtr<DetectionJob>& job)
{
  {
    Lock hold(mCacheLock);
    mJobQueue.push_back(job);
  }
  processJobsQueue();
}

void ConnectionSettingsManager::processJobsQueue()
{
  if (mProcessingDepth.fetch_add(1) + 1 == 1) {
    while (!mClosing.load()) {
      SmartPtr<DetectionJob> job = getNextJob();
      if (!job) break;
      processJob(job);
    }
  }
  mProcessingDepth.fetch_sub(1);
}

SmartPtr<DetectionJob> ConnectionSettingsManager::getNextJob()
{
  Lock hold(mCacheLock);
  if (mJobQueue.empty()) return SmartPtr<DetectionJob>();
  SmartPtr<DetectionJob> job = mJobQueue.front();
  mJobQueue.pop_front();
  return job;
}

void ConnectionSettingsManager::processJob(const SmartPtr<DetectionJob>& job)
{
  job->clearRoutes();
  SmartPtr<DetectionInterface> detection = DetectionInterface::createDetection();
  {
    Lock hold(mCacheLock);
    mCurrentJob = job;
    mCurrentDetection = detection;
  }
  if (!detection) job->mergeLastError(hx::hx_NotInitialized);

  const Strategy jobStrategy = job->getStrategy();
  if (detection && !((jobStrategy & STRATEGY_CACHED_PROXY) && tryUseCachedRoutes(job))) {
    Strategy serverStrategy = jobStrategy;
    Strategy loginStrategy = jobStrategy;
    ProxyProperty working;
    working.mUserAgent = job->proxy().mUserAgent;
    autoCompleteServer(working, serverStrategy);

    while (job->getLastError() == hx::NoError) {
      working.mIgnoreSSLServerCert = getAppWideProxy().mIgnoreSSLServerCert;
      Route request;
      request.mUrl = Url(job->getServerUrl());
      request.mMode = job->getAllowedModi();
      request.mProxy = working;
      const Route result = detection->detect(request);
      working = result.mProxy;

      if (result.mLastError == hx::NoError) {
        job->appendRoute(result);
        break;
      }
      if (result.mLastError == hx::sl_WrongProxyCredentials) {
        if (autoCompleteLogin(working, loginStrategy) != STRATEGY_NONE) continue;
        job->mergeLastError(hx::sl_WrongProxyCredentials);
        {
          Lock hold(mCacheLock);
          mCachedProxy = working;
        }
        postChangeConfiguration();
      } else if (result.mLastError == hx::sl_UnknownNetworkProperties) {
        if (autoCompleteServer(working, serverStrategy) == STRATEGY_NONE) askUserForProxySettings(&working);
        // Every new address gets all the login sources again.
        loginStrategy = jobStrategy;
      } else {
        loginStrategy = jobStrategy;
        job->mergeLastError(result.mLastError);
      }
    }
  }

  evualateJobResult(job);
  cleanUpCurrentDetection();
}

void ConnectionSettingsManager::stopIdentification(const SmartPtr<DetectionJobInterface>& job)
{
  if (!job) return;
  SmartPtr<DetectionInterface> running;
  {
    Lock hold(mCacheLock);
    if (mCurrentJob && job.get() == static_cast<DetectionJobInterface*>(mCurrentJob.get())) running = mCurrentDetection;
  }
  // Also the current job is marked: a stop that comes before its detection
  // has begun would otherwise be forgotten when detect starts afresh.
  if (auto* own = dynamic_cast<DetectionJob*>(job.get())) own->mergeLastError(hx::hx_UserCanceldAction);
  if (running) running->cancel();
}

void ConnectionSettingsManager::stopIdentifications()
{
  std::vector<SmartPtr<DetectionJobInterface>> jobs;
  {
    Lock hold(mCacheLock);
    if (mCurrentJob) jobs.emplace_back(mCurrentJob.get());
    for (const SmartPtr<DetectionJob>& queued : mJobQueue) jobs.emplace_back(queued.get());
  }
  for (const SmartPtr<DetectionJobInterface>& job : jobs) stopIdentification(job);
}

bool ConnectionSettingsManager::isCurrentJob(const SmartPtr<DetectionJobInterface>& job) const
{
  Lock hold(mCacheLock);
  return mCurrentJob && job.get() == static_cast<DetectionJobInterface*>(mCurrentJob.get());
}

void ConnectionSettingsManager::cleanUpCurrentDetection()
{
  SmartPtr<DetectionInterface> detection;
  SmartPtr<DetectionJob> job;
  {
    Lock hold(mCacheLock);
    detection.swap(mCurrentDetection);
    job.swap(mCurrentJob);
  }
}

bool ConnectionSettingsManager::tryUseCachedRoutes(const SmartPtr<DetectionJob>& job)
{
  const URL_SCHEME scheme = UrlParser::getScheme(job->getServerUrl());
  Route cached;
  SmartPtr<DetectionInterface> detection;
  {
    Lock hold(mCacheLock);
    const auto entry = mCachedRoutes.find(scheme);
    if (entry == mCachedRoutes.end() || entry->second.mLastError != hx::NoError) return false;
    cached = entry->second;
    detection = mCurrentDetection;
  }
  Route route;
  route.mUrl = Url(job->getServerUrl());
  route.mMode = cached.mMode;
  route.mProxy = cached.mProxy;
  if (detection) detection->checkRoute(route);
  job->appendRoute(route);
  return true;
}

ConnectionSettingsManager::DETECTION_STRATEGY ConnectionSettingsManager::autoCompleteServer(
    ProxyProperty& proxy, DETECTION_STRATEGY& strategy) const
{
  for (const Strategy bit : cSourceOrder) {
    if (!(strategy & bit)) continue;
    const ProxyProperty candidate = getProxyFromStrategy(bit);
    strategy = without(strategy, bit);
    const bool accepted = candidate.mBehaviour == NO_PROXY ||
                          (candidate.mBehaviour != UNKNOWN_PROPERTIES && !sameAddress(candidate, proxy));
    if (!accepted) continue;
    proxy.mAddress = candidate.mAddress;
    proxy.mAuthType = candidate.mAuthType;
    proxy.mUserAgent = candidate.mUserAgent;
    proxy.mBehaviour = candidate.mBehaviour;
    if (proxy.mLogin.mData.mLogin.empty()) proxy.mLogin = candidate.mLogin;
    return bit;
  }
  return STRATEGY_NONE;
}

ConnectionSettingsManager::DETECTION_STRATEGY ConnectionSettingsManager::autoCompleteLogin(
    ProxyProperty& proxy, DETECTION_STRATEGY& strategy) const
{
  for (const Strategy bit : cSourceOrder) {
    if (!(strategy & bit)) continue;
    const ProxyProperty candidate = getProxyFromStrategy(bit);
    strategy = without(strategy, bit);
    if (candidate.mLogin.mData.mLogin.empty() || candidate.mLogin.mData.equals(proxy.mLogin.mData)) continue;
    proxy.mLogin = candidate.mLogin;
    return bit;
  }
  return STRATEGY_NONE;
}

hx::ErrorID ConnectionSettingsManager::askUserForProxySettings(ProxyProperty*)
{
  SmartPtr<DetectionJob> job;
  {
    Lock hold(mCacheLock);
    job = mCurrentJob;
  }
  if (!job) return hx::sl_UnknownNetworkProperties;
  return job->mergeLastError(hx::sl_UnknownNetworkProperties);
}

hx::ErrorID ConnectionSettingsManager::askUserForLoginSettings(ProxyProperty*)
{
  SmartPtr<DetectionJob> job;
  {
    Lock hold(mCacheLock);
    job = mCurrentJob;
  }
  if (job && job->getLastError() == hx::hx_UserCanceldAction) return hx::sl_DisconnectByUser;
  return hx::sl_WrongProxyCredentials;
}

void ConnectionSettingsManager::evualateJobResult(const SmartPtr<DetectionJob>& job)
{
  const hx::ErrorID error = job->getLastError();
  if (error == hx::NoError) {
    const Routes2Server routes = job->getRoutes();
    setCachedProxyFromRoutes(routes);
    setAndSaveCachedRouteFromRoutes(routes);
  } else if (error != hx::hx_UserCanceldAction && error != hx::sl_WrongProxyCredentials) {
    // A proxy that led nowhere is not offered to the next job again.
    if (getCachedProxy().equals(job->proxy())) clearCachedProxy();
  }
  invokeOnResult(job);
}

void ConnectionSettingsManager::invokeOnResult(const SmartPtr<DetectionJob>& job)
{
  const ResultCallback callback = job->onResult();
  const Routes2Server routes = job->getRoutes();
  const hx::ErrorID error = job->getLastError();
  hx::threading::ThreadObj* creator = hx::threading::ThreadObj::getThreadObjByInternalId(job->creatorThread());
  auto deliver = [callback, routes, error] {
    hx::ErrorID result = error;
    if (!callback.empty()) callback(routes, result);
  };
  using Box = hx::delegate::FunctorBox<decltype(deliver)>;
  if (creator == nullptr || !creator->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(new Box(deliver))).second) {
    HX_LOG(hx::LogError)
        << "the thread that asked for the connection settings of " << job->getServerUrl()
        << " takes no more work; its result is dropped";
  }
}

ConnectionSettingsManager::DETECTION_STRATEGY ConnectionSettingsManager::getDefaultStrategy(
    DETECTION_STRATEGY strategy)
{
  for (const Strategy bit : cSourceOrder)
    if (strategy & bit) return bit;
  return STRATEGY_NONE;
}

ProxyProperty ConnectionSettingsManager::getProxyFromStrategy(DETECTION_STRATEGY bit) const
{
  Lock hold(mCacheLock);
  if (bit & STRATEGY_CACHED_PROXY) return mCachedProxy;
  if (bit & STRATEGY_JOB_PROXY) return mCurrentJob ? mCurrentJob->proxy() : noProxy();
  if (bit & STRATEGY_APP_WIDE_PROXY) return mAppWideProxy;
  if ((bit & (STRATEGY_SECONDARY_PROXY | STRATEGY_NO_PROXY)) == STRATEGY_SECONDARY_PROXY) return mSecondaryProxy;
  return noProxy();
}

void ConnectionSettingsManager::setCachedProxyFromRoutes(const Routes2Server& routes)
{
  for (const Route& route : routes) {
    const int behaviour = route.mProxy.mBehaviour;
    if (route.mLastError != hx::NoError || !(behaviour & HAS_PROXY) || (behaviour & UNKNOWN_PROPERTIES)) continue;
    {
      Lock hold(mCacheLock);
      mCachedProxy = route.mProxy;
    }
    postChangeConfiguration();
    return;
  }
}

void ConnectionSettingsManager::setAndSaveCachedRouteFromRoutes(const Routes2Server& routes)
{
  for (const Route& route : routes) {
    if (route.mLastError != hx::NoError) continue;
    setCachedRoute(route);
    return;
  }
}

void ConnectionSettingsManager::setCachedRoute(const Route& route)
{
  Lock hold(mCacheLock);
  mCachedRoutes[route.mUrl.getScheme()] = route;
}

void ConnectionSettingsManager::clearCachedRoutes()
{
  if (onWorkerThread()) {
    Lock hold(mCacheLock);
    mCachedRoutes.clear();
    return;
  }
  postToWorker(guarded(&ConnectionSettingsManager::clearCachedRoutes));
}

void ConnectionSettingsManager::clearCachedProxy()
{
  {
    Lock hold(mCacheLock);
    mCachedProxy = ProxyProperty();
  }
  postChangeConfiguration();
}

void ConnectionSettingsManager::clearCache()
{
  clearCachedRoutes();
  clearCachedProxy();
}

void ConnectionSettingsManager::postChangeConfiguration()
{
  const SmartPtr<hx::delegate::Foo_w_ArgsBase> call = guarded(&ConnectionSettingsManager::triggerChangeCachedRoute);
  // A thread without a queue cannot take the call; its receivers hear of
  // the change at once instead of never.
  if (!hx::threading::post2current(call).second) triggerChangeCachedRoute();
}

void ConnectionSettingsManager::triggerChangeCachedRoute()
{
  // The posted call may already run when the destructor cuts it: counted
  // first, so that the destructor either waits for the emission or sees it
  // skipped.
  mEmitting.fetch_add(1);
  if (!mClosing.load()) mCachedRouteChanged();
  mEmitting.fetch_sub(1);
}

ConnectionSettingsManager::RouteMap* ConnectionSettingsManager::getSchemeSpecificRoutes(RouteMap* out) const
{
  Lock hold(mCacheLock);
  *out = mCachedRoutes;
  return out;
}

CONNECTION_MODI ConnectionSettingsManager::getAbstractModi(const std::string& url)
{
  switch (UrlParser::getScheme(url)) {
    case URL_SCHEME_HTTP:
      return MODI_FOR_HTTP;
    case URL_SCHEME_HTTPS:
      return MODI_FOR_HTTPS;
    case URL_SCHEME_URP:
      return MODI_FOR_URP;
    default:
      return UNDEFINED_MODE;
  }
}

void ConnectionSettingsManager::setDynamicForwardAddress(Url address)
{
  Lock hold(mCacheLock);
  mDynamicForwardAddress = std::move(address);
}

Url ConnectionSettingsManager::getDynamicForwardAddress() const
{
  Lock hold(mCacheLock);
  return mDynamicForwardAddress;
}

void ConnectionSettingsManager::setSessionServerIP(const std::string& address)
{
  Lock hold(mCacheLock);
  mSessionServerIP = address;
}

std::string ConnectionSettingsManager::getSessionServerIP() const
{
  Lock hold(mCacheLock);
  return mSessionServerIP;
}

void ConnectionSettingsManager::setAppWideProxy(const ProxyProperty& proxy)
{
  Lock hold(mCacheLock);
  mAppWideProxy = proxy;
}

ProxyProperty ConnectionSettingsManager::getAppWideProxy() const
{
  Lock hold(mCacheLock);
  return mAppWideProxy;
}

void ConnectionSettingsManager::setAppWideModi(CONNECTION_MODI modi)
{
  Lock hold(mCacheLock);
  mAppWideModi = modi;
}

CONNECTION_MODI ConnectionSettingsManager::getAppWideModi() const
{
  Lock hold(mCacheLock);
  return mAppWideModi;
}

void ConnectionSettingsManager::setSecondaryProxy(const ProxyProperty& proxy)
{
  Lock hold(mCacheLock);
  mSecondaryProxy = proxy;
}

ProxyProperty ConnectionSettingsManager::getSecondaryProxy() const
{
  Lock hold(mCacheLock);
  return mSecondaryProxy;
}

void ConnectionSettingsManager::setDefaultStrategy(DETECTION_STRATEGY strategy)
{
  Lock hold(mCacheLock);
  mDefaultStrategy = strategy;
}

ConnectionSettingsManager::DETECTION_STRATEGY ConnectionSettingsManager::getDefaultStrategy() const
{
  Lock hold(mCacheLock);
  return mDefaultStrategy;
}

ProxyProperty ConnectionSettingsManager::getCachedProxy() const
{
  Lock hold(mCacheLock);
  return mCachedProxy;
}

bool ConnectionSettingsManager::postToWorker(const SmartPtr<hx::delegate::Foo_w_ArgsBase>& call)
{
  if (!mWorker) return false;
  return hx::threading::post2thread(mWorker, call);
}

bool ConnectionSettingsManager::onWorkerThread() const { return mCallPolicy.isValid(); }

}  // namespace sl
