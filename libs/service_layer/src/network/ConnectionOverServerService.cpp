#include "network/ConnectionOverServerService.h"

#include "CooperativeSleep.h"
#include "delegate/FunctorBox.h"
#include "delegate/bind_w_args.h"
#include "log/FullLog.h"
#include "network/KeepAliveService.h"
#include "network/ProxySettingsAdapters.h"
#include "threading/Post.h"
#include "transport/SSH_Net_Interface.h"
#include "transport/SSH_Network.h"
#include "transport/detection/ConnectionSettingsManager.h"

#include <chrono>

namespace service {

namespace {

using Self = std::shared_ptr<ConnectionOverServerService*>;
using Call = SmartPtr<hx::delegate::Foo_w_ArgsBase>;

unsigned int gInitWaitMs = ConnectionOverServerService::cInitWaitMs;
unsigned int gExitWaitMs = ConnectionOverServerService::cExitWaitMs;

// A callback that runs the method where it is called, as long as the
// service exists.
template <class... A, class M>
boost::function<void(const A&...)> direct(const Self& self, M method)
{
  return [self, method](const A&... args) {
    if (*self) ((*self)->*method)(args...);
  };
}

// A callback that queues the method on the service's thread; it runs there
// later, as long as the service exists then.
template <class... A, class M>
boost::function<void(const A&...)> delivered(const Self& self, const SmartPtr<hx::threading::ThreadInfo>& thread,
                                             M method)
{
  return [self, thread, method](const A&... args) {
    const boost::function<void()> call = [self, method, args...] {
      if (*self) ((*self)->*method)(args...);
    };
    hx::threading::post2thread(thread, Call(hx::delegate::bind_w_args(call)));
  };
}

// Waits in steps of 1 ms that keep the thread's work going, until `done`
// or the limit.
template <class F>
void waitUntil(F done, unsigned int limitMs)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done() && std::chrono::steady_clock::now() < end) performSleepEx(1);
}

// The connection strategy's description with the fields the service
// manages taken from `from`; the rest of `to` stays.
void assignManagedFields(sl::ProxyProperty& to, const sl::ProxyProperty& from)
{
  to.mAddress = from.mAddress;
  to.mLogin = from.mLogin;
  to.mUserAgent = from.mUserAgent;
  to.mBehaviour = from.mBehaviour;
  to.mAuthType = from.mAuthType;
  to.mAuthentificationNeedsDomain = from.mAuthentificationNeedsDomain;
}

}  // namespace

void ConnectionOverServerService::teardownWaits(unsigned int initMs, unsigned int exitMs)
{
  gInitWaitMs = initMs;
  gExitWaitMs = exitMs;
}

ConnectionOverServerService::ConnectionOverServerService() : mSelf(std::make_shared<ConnectionOverServerService*>(this))
{
}

ConnectionOverServerService::~ConnectionOverServerService()
{
  disconnect_all();
  if (mSSH_Network != nullptr) destroySSH_Network();
  *mSelf = nullptr;
}

void ConnectionOverServerService::onCreationDone()
{
  Service::onCreationDone();
  set(INITIALIZING, hx::NoError, ProxySettings());
  createSSH_Network();
  mSSH_Network->notifyChangeSignal().connect(this, &ConnectionOverServerService::onNetworkChange, getThreadInfo());
  mSSH_Network->init(*mSettingsManager,
                     delivered<unsigned int>(mSelf, getThreadInfo(), &ConnectionOverServerService::setKeepAliveMs),
                     direct<hx::ErrorID>(mSelf, &ConnectionOverServerService::onSSH_NetworkInitialized));
}

void ConnectionOverServerService::createSSH_Network()
{
  set(static_cast<sl::SSH_Net_Interface*>(new sl::SSH_Network()));
  set(new sl::ConnectionSettingsManager());
}

void ConnectionOverServerService::onShutdownBegin()
{
  Service::onShutdownBegin();
  disconnect_all();
  destroySSH_Network();
}

void ConnectionOverServerService::destroySSH_Network()
{
  waitUntil([this] { return mState != INITIALIZING; }, gInitWaitMs);
  if (mSSH_Network != nullptr) {
    // Shared with the completion callback, which may come after the wait.
    const auto exited = std::make_shared<bool>(false);
    mSSH_Network->exit([exited] { *exited = true; });
    waitUntil([&exited] { return *exited; }, gExitWaitMs);
    if (*exited) {
      delete mSSH_Network;
      delete mSettingsManager;
    } else {
      HX_LOG(hx::LogError) << "could not delete SSH_Network";
    }
  }
  mSSH_Network = nullptr;
  mSettingsManager = nullptr;
}

void ConnectionOverServerService::set(STATE state, hx::ErrorID error, const ProxySettings& proxy)
{
  if (state == mState && error == lastError() && proxy == lastUsedProxy()) return;
  mState = state;
  mLastError = error;
  mLastUsedProxy = proxy;
  notifyChange();
}

void ConnectionOverServerService::onSSH_NetworkInitialized(hx::ErrorID error)
{
  if (error != hx::NoError) {
    set(UNINITIALIZED, error, ProxySettings());
    reportFailure();
    return;
  }
  set(CLOSED, hx::NoError, ProxySettings());
  processPendingConnect();
}

void ConnectionOverServerService::connect(const sl::Url_w_SSH_Auth& server, const ProxySettings& proxy,
                                          const ProxySettings& secondaryProxy, const OnConnected& onConnected,
                                          const OnError& onFailed)
{
  if (server.getUrl().getServer().empty() || server.getUrl().getPortAsInt() <= 0) {
    post(onFailed, hx::sl_InvalidServerAddress);
    return;
  }
  if (mHasPendingConnect) {
    post(onFailed, hx::sl_WrongState);
    return;
  }
  switch (mState) {
    case CONNECTED:
      post(onConnected);
      return;
    case CLOSED:
      setPendingConnect(server, proxy, secondaryProxy, onConnected, onFailed);
      connectSSH_Network();
      return;
    case INITIALIZING:
      setPendingConnect(server, proxy, secondaryProxy, onConnected, onFailed);
      return;
    case UNINITIALIZED: {
      // Without a usable network no attempt can start; the caller hears why
      // instead of waiting for ever.
      const hx::ErrorID error = lastError();
      post(onFailed, error != hx::NoError ? error : hx::hx_NotInitialized);
      return;
    }
    case CONNECTING:
      // Never without a waiting connect, which the test above answers.
      post(onFailed, hx::sl_WrongState);
      return;
  }
}

void ConnectionOverServerService::setPendingConnect(const sl::Url_w_SSH_Auth& server, const ProxySettings& proxy,
                                                    const ProxySettings& secondaryProxy,
                                                    const OnConnected& onConnected, const OnError& onFailed)
{
  const sl::Url& given = server.getUrl();
  const std::string& host = given.getServer();
  const std::string login = given.getLogin().empty() ? std::string(cDefaultLogin) : given.getLogin();
  const sl::Url ssh("https://" + host + ":" + given.getPort(), login, given.getPassphrase(), "");
  mSSHServerUrl =
      sl::Url_w_SSH_Auth(ssh, server.getFingerprint(), server.getServerPublicKey(), server.getClientPrivateKey());
  mHTTPServerUrl = sl::Url("http://" + host + ":80");
  mHTTPSServerUrl = sl::Url("https://" + host + ":443");
  mPendingProxy = proxy;
  mPendingSecondaryProxy = secondaryProxy;
  mPendingOnConnected = onConnected;
  mPendingOnFailed = onFailed;
  mHasPendingConnect = true;
}

void ConnectionOverServerService::processPendingConnect()
{
  if (mHasPendingConnect) connectSSH_Network();
}

void ConnectionOverServerService::connectSSH_Network()
{
  set(CONNECTING, hx::NoError, mLastUsedProxy);
  set(mPendingProxy.mAddr, mPendingProxy.mBehaviour, mPendingProxy.mAutodetect, mPendingSecondaryProxy);
  set(mPendingProxy.mLogin);
  if (!mSSH_Network->isDisconnected()) {
    // The network refuses a connect (and never answers it) until the end
    // of its last connection is through.
    mAwaitNetworkDown = true;
    return;
  }
  startAttempt();
}

void ConnectionOverServerService::startAttempt()
{
  mAwaitNetworkDown = false;
  const unsigned int attempt = ++mAttempt;
  const Self self = mSelf;
  mSSH_Network->connect(
      mSSHServerUrl, mHTTPServerUrl, mHTTPSServerUrl,
      [self, attempt] {
        if (*self && (*self)->mAttempt == attempt) (*self)->onSSH_Connected();
      },
      [self, attempt](hx::ErrorID error) {
        if (*self && (*self)->mAttempt == attempt) (*self)->onSSH_FinallyFailed(error);
      },
      cConnectBudgetMs);
}

void ConnectionOverServerService::onNetworkChange()
{
  if (mAwaitNetworkDown && mSSH_Network != nullptr && mSSH_Network->isDisconnected() && mHasPendingConnect)
    startAttempt();
}

void ConnectionOverServerService::onSSH_Connected() { createSOCKS5Port(); }

void ConnectionOverServerService::createSOCKS5Port()
{
  mSSH_Network->addDynamicPortForwarding(
      delivered<sl::Url>(mSelf, getThreadInfo(), &ConnectionOverServerService::onSOCKS5PortSuccess),
      delivered<hx::ErrorID>(mSelf, getThreadInfo(), &ConnectionOverServerService::onSOCKS5PortFailure));
}

void ConnectionOverServerService::onSOCKS5PortSuccess(const sl::Url& url)
{
  mLocalSocks5Url = url;
  set(CONNECTED, hx::NoError, queryLastUsedProxy());
  reportSuccess();
}

void ConnectionOverServerService::onSOCKS5PortFailure(hx::ErrorID error)
{
  onFailure(error);
  // Without its SOCKS5 port the connection is of no use, and a network left
  // connected would refuse every later attempt without a word. The end
  // report that follows the disconnect belongs to this finished attempt and
  // must not replace the port's error.
  ++mAttempt;
  if (mSSH_Network != nullptr) mSSH_Network->disconnect();
}

void ConnectionOverServerService::onSSH_FinallyFailed(hx::ErrorID error) { onFailure(error); }

void ConnectionOverServerService::onFailure(hx::ErrorID error)
{
  set(CLOSED, error, queryLastUsedProxy());
  reportFailure();
}

void ConnectionOverServerService::reportSuccess()
{
  if (!mHasPendingConnect) return;
  // Cleared first: the callback may connect again.
  const OnConnected callback = mPendingOnConnected;
  mHasPendingConnect = false;
  if (callback) callback();
}

void ConnectionOverServerService::reportFailure()
{
  if (!mHasPendingConnect) return;
  const OnError callback = mPendingOnFailed;
  mHasPendingConnect = false;
  if (callback) callback(lastError());
}

void ConnectionOverServerService::post(const OnConnected& callback)
{
  if (callback) hx::threading::post2thread(getThreadInfo(), Call(hx::delegate::bind_w_args(callback)));
}

void ConnectionOverServerService::post(const OnError& callback, hx::ErrorID error)
{
  if (callback) hx::threading::post2thread(getThreadInfo(), Call(hx::delegate::bind_w_args(callback, error)));
}

void ConnectionOverServerService::disconnect()
{
  if (mSSH_Network != nullptr) mSSH_Network->disconnect();
}

void ConnectionOverServerService::addLocalPortForwarding(const sl::Url& target, const OnListening& onListening,
                                                         const OnError& onError)
{
  if (mSSH_Network == nullptr) return post(onError, hx::hx_NotInitialized);
  mSSH_Network->addLocalPortForwarding(target, onListening, onError);
}

void ConnectionOverServerService::addRemotePortForwarding(const sl::Url& target, const std::string& remoteAddress,
                                                          const OnListening& onListening, const OnError& onError)
{
  if (mSSH_Network == nullptr) return post(onError, hx::hx_NotInitialized);
  mSSH_Network->addRemotePortForwarding(target, remoteAddress, onListening, onError);
}

void ConnectionOverServerService::setSSHServerUrl(const sl::Url_w_SSH_Auth& url) { mSSHServerUrl = url; }
void ConnectionOverServerService::setHTTPServerUrl(const sl::Url& url) { mHTTPServerUrl = url; }
void ConnectionOverServerService::setHTTPSServerUrl(const sl::Url& url) { mHTTPSServerUrl = url; }

void ConnectionOverServerService::clearRoutingCache()
{
  if (mSettingsManager != nullptr) mSettingsManager->clearCache();
}

sl::Url ConnectionOverServerService::localSocks5_IP() const { return mLocalSocks5Url; }
sl::Url ConnectionOverServerService::getS3BucketUrl() const { return sl::Url(); }
std::string ConnectionOverServerService::getS3BucketName() const { return std::string(); }
sl::Url ConnectionOverServerService::getPortalBaseUrl() const { return sl::Url(); }
sl::Url ConnectionOverServerService::getJumpLinkBaseUrl() const { return sl::Url(); }
bool ConnectionOverServerService::isConnected() const { return mState == CONNECTED; }
bool ConnectionOverServerService::isConnecting() const { return mState == CONNECTING; }
bool ConnectionOverServerService::isClosed() const { return mState < CONNECTING; }
hx::ErrorID ConnectionOverServerService::lastError() const { return mLastError; }
ProxySettings ConnectionOverServerService::lastUsedProxy() const { return mLastUsedProxy; }

ProxySettings ConnectionOverServerService::queryLastUsedProxy() const
{
  sl::Route route;
  if (mSettingsManager != nullptr) {
    const sl::ProxyProperty cached = mSettingsManager->getCachedProxy();
    const sl::ProxyAddress& address = cached.mAddress.mData;
    if (!address.mProxyAddress.empty() && !address.mProxyPort.empty()) {
      assignManagedFields(route.mProxy, cached);
      route.mProxy.mIgnoreSSLServerCert = cached.mIgnoreSSLServerCert;
    }
  }
  return Route2ProxyAdapter(route);
}

ProxySettings ConnectionOverServerService::queryConfiguredConnectionSettings() const
{
  sl::Route route;
  if (mSettingsManager != nullptr) {
    route.mMode = mSettingsManager->getAppWideModi();
    const sl::ProxyProperty configured = mSettingsManager->getAppWideProxy();
    assignManagedFields(route.mProxy, configured);
    route.mProxy.mIgnoreSSLServerCert = configured.mIgnoreSSLServerCert;
  }
  return Route2ProxyAdapter(route);
}

void ConnectionOverServerService::set(const ProxySettings::Addr& addr, const ProxySettings::Behaviour& behaviour,
                                      bool autodetect, const ProxySettings& secondaryProxy)
{
  if (mSettingsManager == nullptr) return;
  const ProxySettings current = queryConfiguredConnectionSettings();
  ProxySettings wanted = current;
  wanted.mAddr = addr;
  wanted.mBehaviour = behaviour;
  wanted.mAutodetect = autodetect;
  if (wanted != current) {
    sl::ProxyProperty appWide = mSettingsManager->getAppWideProxy();
    assignManagedFields(appWide, Proxy2ProxyPropertyAdapter(wanted));
    mSettingsManager->setAppWideProxy(appWide);
    mSettingsManager->setAppWideModi(RugwiseFlag2ConnectionMode(wanted.mBehaviour.mRugwise));
    mSettingsManager->postChangeConfiguration();
    mSettingsManager->setDefaultStrategy(autodetect && !wanted.mBehaviour.mRugwise
                                             ? sl::ConnectionSettingsManager::STRATEGY_ALL
                                             : static_cast<sl::ConnectionSettingsManager::DETECTION_STRATEGY>(
                                                   sl::ConnectionSettingsManager::STRATEGY_NO_PROXY |
                                                   sl::ConnectionSettingsManager::STRATEGY_APP_WIDE_PROXY |
                                                   sl::ConnectionSettingsManager::STRATEGY_JOB_PROXY));
  }
  if (autodetect && (!secondaryProxy.mAddr.mHost.empty() || secondaryProxy.mAddr.mPort != 0)) {
    const sl::ProxyProperty converted = Proxy2ProxyPropertyAdapter(secondaryProxy);
    sl::ProxyProperty secondary = mSettingsManager->getSecondaryProxy();
    assignManagedFields(secondary, converted);
    secondary.mIgnoreSSLServerCert = converted.mIgnoreSSLServerCert;
    mSettingsManager->setSecondaryProxy(secondary);
    mSettingsManager->postChangeConfiguration();
  }
}

void ConnectionOverServerService::set(const ProxySettings::Login& login)
{
  if (mSettingsManager == nullptr) return;
  const ProxySettings current = queryConfiguredConnectionSettings();
  ProxySettings wanted = current;
  wanted.mLogin = login;
  if (wanted == current) return;
  sl::ProxyProperty appWide = mSettingsManager->getAppWideProxy();
  assignManagedFields(appWide, Proxy2ProxyPropertyAdapter(wanted));
  mSettingsManager->setAppWideProxy(appWide);
  mSettingsManager->setAppWideModi(RugwiseFlag2ConnectionMode(wanted.mBehaviour.mRugwise));
  mSettingsManager->postChangeConfiguration();
}

void ConnectionOverServerService::set(const ProxySettings& proxy, const ProxySettings& secondaryProxy)
{
  set(proxy.mAddr, proxy.mBehaviour, proxy.mAutodetect, secondaryProxy);
  set(proxy.mLogin);
}

void ConnectionOverServerService::setKeepAliveMs(unsigned int ms)
{
  const SmartPtr<Service> found = instance(KeepAliveService::cServiceName);
  if (auto* keepAlive = dynamic_cast<KeepAliveService*>(found.get())) keepAlive->enable(ms);
}

}  // namespace service
