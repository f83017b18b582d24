#include "domainmodel/online/impl/DesiredConnectionImpl.h"

#include "delegate/ReceiverWatch.h"
#include "delegate/bind_w_args.h"
#include "domainmodel/Configuration.h"
#include "log/FullLog.h"
#include "network/NetworkConnectionService.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"
#include "transport/Url_w_SSH_Auth.h"

#include <algorithm>

namespace application::dm {

namespace {

constexpr char kLogSource[] = "DesiredConnectionImpl.cpp";

bool contains(const std::vector<hx::ErrorID>& table, hx::ErrorID error)
{
  return std::find(table.begin(), table.end(), error) != table.end();
}

}  // namespace

const std::vector<hx::ErrorID> DesiredConnectionImpl::cErrorMeansNeedUserInputOrDecision = {
    hx::sl_WrongProxyCredentials, hx::sl_WrongCredentials, hx::sl_UnknownNetworkProperties,
    hx::sl_WrongSSHTunnelCredentials};
const std::vector<hx::ErrorID> DesiredConnectionImpl::cErrorMeansNoReconnect = {
    hx::sl_ServerVersionMismatch, hx::NoError, hx::sl_WrongCredentials};

DesiredConnectionImpl::DesiredConnectionImpl() = default;

DesiredConnectionImpl::~DesiredConnectionImpl()
{
  disconnect_all();
  stopReconnectService();
}

void DesiredConnectionImpl::onCreationDone()
{
  DesiredConnection::onCreationDone();
  if (repository()) mConfiguration = repository()->instance<Configuration>();
  if (serviceRepository()) {
    mServerConnection = serviceRepository()->instance<::service::NetworkConnectionService>();
    mRpcLink = serviceRepository()->instance<::service::RpcService>();
  }
  if (mConfiguration) mConfiguration->onChangesNotify(this, &DesiredConnectionImpl::onConfigurationChanged);
  if (mServerConnection) mServerConnection->onChangesNotify(this, &DesiredConnectionImpl::onConnectionChanged);
  if (mRpcLink) mRpcLink->onChangesNotify(this, &DesiredConnectionImpl::onRpcServiceChanged);
}

void DesiredConnectionImpl::onShutdownBegin()
{
  disconnect_all();
  stopReconnectService();
  DesiredConnection::onShutdownBegin();
}

void DesiredConnectionImpl::onConfigurationChanged()
{
  if (!mConfiguration) return;
  setDesiredConnectionState(mConfiguration->getDesiredOnlineState());
}

void DesiredConnectionImpl::connect()
{
  setCurrentConnectionState(CONNECTING, hx::NoError);
  if (!mConfiguration || !mServerConnection) return;
  loadCurrentConnectParamsFromConfig();
  // Both answers are evaluated like a change of the server connection, on
  // this object's thread and never inside the call. The success answer
  // matters: a server connection that is already up answers only through
  // it and changes no state, so no change signal would follow.
  const SmartPtr<hx::threading::ThreadInfo> home = SingleThreadPolicy::getThreadInfo();
  const auto watch = std::make_shared<hx::delegate::comfort::ReceiverWatch>(this, this);
  DesiredConnectionImpl* self = this;
  const ::service::NetworkConnectionService::OnConnected onConnected = [self, home, watch] {
    if (!watch->isLive()) return;
    hx::threading::post2thread(home, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                         self, &DesiredConnectionImpl::onConnectionChanged, home, nullptr)));
  };
  const ::service::NetworkConnectionService::OnError onFailed = [self, home, watch](hx::ErrorID error) {
    if (!watch->isLive()) return;
    hx::threading::post2thread(home, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                         self, &DesiredConnectionImpl::onConnectFinallyFailed, error, home, nullptr)));
  };
  mServerConnection->connect(mConfiguration->getServerAddress().get(), mConfiguration->networkSettings(),
                             mConfiguration->cachedNetworkSettings(), onConnected, onFailed);
}

void DesiredConnectionImpl::disconnect()
{
  setCurrentConnectionState(OFFLINE, hx::NoError);
  stopReconnectService();
  if (mServerConnection) mServerConnection->disconnect();
}

bool DesiredConnectionImpl::reconnectIfSettingsChanged()
{
  if (!connectParamsHasChanged() || getDesiredConnectionState() != ONLINE) return false;
  reconnect();
  return true;
}

void DesiredConnectionImpl::onConnectFinallyFailed(hx::ErrorID)
{
  // The error is read from the server connection, which may have moved on.
  onConnectionChanged();
}

void DesiredConnectionImpl::onConnectionChanged()
{
  if (!mServerConnection) return;
  const hx::ErrorID error = mServerConnection->lastError();
  HX_LOG(hx::LogProfile) << "onConnectionChanged - desired state: " << getDesiredConnectionState()
                         << " error: " << error;
  switch (getDesiredConnectionState()) {
  case OFFLINE:
    setCurrentConnectionState(OFFLINE, hx::NoError);
    stopReconnectService();
    return;
  case ONLINE:
    break;
  default:
    return;
  }
  if (mServerConnection->isConnecting()) {
    setCurrentConnectionState(CONNECTING, error);
  } else if (mServerConnection->isConnected()) {
    // Before ONLINE shows, so that whoever reacts to it finds the proxy
    // that worked.
    cacheLastUsedProxy();
    setCurrentConnectionState(ONLINE, hx::NoError);
    stopReconnectService();
  } else if (errorMeansNeedUserInputOrDecision(error)) {
    setCurrentConnectionState(NEED_USER_INPUT, error);
    if (usingAutoDetect() && reconnectDespiteNeedingUserInput(error)) startReconnectService();
  } else {
    setCurrentConnectionState(OFFLINE, error);
    if (errorMeansNeedReconnect(error)) startReconnectService();
  }
}

void DesiredConnectionImpl::onRpcServiceChanged()
{
  if (!mRpcLink) return;
  const bool alive = mRpcLink->isConnected() || mRpcLink->isConnecting();
  if (alive == mLastRpcAlive) return;
  mLastRpcAlive = alive;
  if (!alive && getDesiredConnectionState() == ONLINE && getCurrentConnectionState() == ONLINE) reconnect();
}

void DesiredConnectionImpl::reconnectAfterOffline(ConnectionReconnectService::RECONNECT_ADVICE advice)
{
  if (advice == ConnectionReconnectService::CLEAR_CACHE_AND_RECONNECT && mServerConnection)
    mServerConnection->clearRoutingCache();
  connect();
}

void DesiredConnectionImpl::loadCurrentConnectParamsFromConfig()
{
  mCurrentConnectUrl = static_cast<const sl::Url&>(mConfiguration->getServerAddress());
  mCurrentProxySettings = mConfiguration->networkSettings();
}

bool DesiredConnectionImpl::connectParamsHasChanged() const
{
  if (!mConfiguration) return false;
  if (!static_cast<const sl::Url&>(mConfiguration->getServerAddress()).equals(mCurrentConnectUrl)) return true;
  return mConfiguration->networkSettings() != mCurrentProxySettings;
}

void DesiredConnectionImpl::cacheLastUsedProxy()
{
  if (mConfiguration && mServerConnection) mConfiguration->cachedNetworkSettings(mServerConnection->lastUsedProxy());
}

bool DesiredConnectionImpl::usingAutoDetect() const
{
  return mConfiguration && mConfiguration->networkSettings().mAutodetect;
}

bool DesiredConnectionImpl::errorMeansNeedUserInputOrDecision(hx::ErrorID error) const
{
  return contains(cErrorMeansNeedUserInputOrDecision, error);
}

bool DesiredConnectionImpl::reconnectDespiteNeedingUserInput(hx::ErrorID error) const
{
  return error == hx::sl_UnknownNetworkProperties;
}

bool DesiredConnectionImpl::errorMeansNeedReconnect(hx::ErrorID error) const
{
  return !contains(cErrorMeansNoReconnect, error);
}

void DesiredConnectionImpl::startReconnectService()
{
  // Posted again, so that the retry never runs inside the reconnect
  // service's own call (the retry may end the service).
  const SmartPtr<hx::threading::ThreadInfo> home = SingleThreadPolicy::getThreadInfo();
  DesiredConnectionImpl* self = this;
  getReconnectService().start([self, home](ConnectionReconnectService::RECONNECT_ADVICE advice) {
    hx::threading::post2thread(home, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
                                         self, &DesiredConnectionImpl::reconnectAfterOffline, advice, home, nullptr)));
  });
}

void DesiredConnectionImpl::stopReconnectService()
{
  mReconnectService.reset();
}

ConnectionReconnectService& DesiredConnectionImpl::getReconnectService()
{
  if (!mReconnectService) mReconnectService = std::make_unique<ConnectionReconnectService>();
  return *mReconnectService;
}

void DesiredConnectionImpl::reconnect()
{
  disconnect();
  connect();
}

}  // namespace application::dm
