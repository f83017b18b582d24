#include "transport/SSH_Network.h"

#include "delegate/ABind.h"
#include "delegate/FunctorBox.h"
#include "log/FullLog.h"
#include "log/LogLevels.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"
#include "time/Clock.h"
#include "transport/HTTP_Tunnel.h"
#include "transport/private/unix/SSH_Tunnel.h"

#include <algorithm>

namespace sl {

namespace {

bool contains(const std::vector<hx::ErrorID>& list, hx::ErrorID error)
{
  return std::find(list.begin(), list.end(), error) != list.end();
}

// The strands of an attempt: its tunnel, and the ssh running through it.
constexpr char cTunnelStrand[] = "EstablishHTTP_Tunnel";
constexpr char cSshStrand[] = "ConnectOverSSH_Tunnel";

}  // namespace

const std::vector<hx::ErrorID> SSH_Network::cErrorMeansNeedUserInputOrDecision = {
    hx::sl_WrongProxyCredentials, hx::sl_NotConnectedToInternet, hx::hx_UserCanceldAction, hx::sl_DisconnectByUser,
    hx::sl_UnknownNetworkProperties};
const std::vector<hx::ErrorID> SSH_Network::cErrorMeansNeedProxyLogin = {hx::sl_WrongProxyCredentials};
const std::vector<hx::ErrorID> SSH_Network::cErrorMeansSSH_ConnectProblem = {
    hx::sl_ConnectionClosedByProxy, hx::sl_UnsupportedProxyAuthType, hx::sl_DisconnectByServer};
const std::vector<hx::ErrorID> SSH_Network::cErrorMeansSSH_AuthProblem = {hx::sl_WrongSSHTunnelCredentials,
                                                                          hx::sl_InvalidServerCertificate};

bool SSH_Network::errorMeansNeedUserInputOrDecision(hx::ErrorID error)
{
  return contains(cErrorMeansNeedUserInputOrDecision, error);
}
bool SSH_Network::errorMeansNeedProxyLogin(hx::ErrorID error) { return contains(cErrorMeansNeedProxyLogin, error); }
bool SSH_Network::errorMeansSSH_ConnectProblem(hx::ErrorID error)
{
  return contains(cErrorMeansSSH_ConnectProblem, error);
}
bool SSH_Network::errorMeansSSH_AuthProblem(hx::ErrorID error) { return contains(cErrorMeansSSH_AuthProblem, error); }

SSH_Network::SSH_Network() : SSH_Network(std::make_unique<SSH_Tunnel>(), std::make_unique<HTTP_Tunnel>()) {}

SSH_Network::SSH_Network(std::unique_ptr<SSH_Tunnel> sshTunnel, std::unique_ptr<HTTP_Tunnel> httpTunnel)
    : mSSH_Tunnel(std::move(sshTunnel)), mHTTP_Tunnel(std::move(httpTunnel))
{
  mTransition.connect(this, &SSH_Network::handleStateTransition, getThreadInfo());
}

SSH_Network::~SSH_Network()
{
  disconnect_all();
  mSSH_Tunnel.reset();
  mHTTP_Tunnel.reset();
}

void SSH_Network::init(ConnectionSettingsManager& manager, const KeepAliveCallback& keepAlive,
                       const ErrorCallback& done)
{
  set(manager);
  set(keepAlive);
  set(DISCONNECTED);
  set(hx::NoError);
  mSSH_Tunnel->init(done);
  mHTTP_Tunnel->init();
}

void SSH_Network::exit(const boost::function<void()>& done)
{
  // Delivered on the owner thread, and dropped once the network is gone.
  const auto next = hx::delegate::bind(this, &SSH_Network::exitHTTP_Tunnel, getThreadInfo());
  mSSH_Tunnel->exit(hx::delegate::ABind1<decltype(next), boost::function<void()>>(next, done));
}

void SSH_Network::exitHTTP_Tunnel(const boost::function<void()>& done) { mHTTP_Tunnel->exit(done); }

void SSH_Network::connect(const Url_w_SSH_Auth& sshServer, const Url& httpGateway, const Url& httpsGateway,
                          const boost::function<void()>& onConnected, const ErrorCallback& onFailed,
                          unsigned int budgetMs)
{
  Attempt attempt(new ConnectionArgsAndState);
  attempt->mSSH_ServerUrl = sshServer;
  attempt->mHTTPS_GatewayUrl = httpsGateway;
  attempt->mHTTP_GatewayUrl = httpGateway;
  attempt->mProxy = appWideProxy();
  attempt->mOnConnected = onConnected;
  attempt->mOnFailed = onFailed;
  attempt->mDeadlineMs = hx::time::time_ms() + budgetMs;
  startConnectStateMachine(attempt);
}

void SSH_Network::startConnectStateMachine(const Attempt& attempt)
{
  if (!isDisconnected()) {
    HX_LOG(hx::LogError) << "SSH_Network is in wrong state for calling connect.";
    return;
  }
  clearDisconnectRequest();
  handleStateTransition(hx::NoError, Idle, ConnectMain, attempt);
}

void SSH_Network::disconnect()
{
  userRequestsDisconnect();
  tryStopDetection();
  tryStopSSH_Tunnel();
  tryStopHTTP_Tunnel(hx::sl_DisconnectByUser);
}

void SSH_Network::tryStopDetection()
{
  if (!mDetectionJob) return;
  // The search runs on the manager given to init, so that is where it stops.
  if (mConnectionSettings) mConnectionSettings->stopIdentification(mDetectionJob);
  mDetectionJob = DetectionJobHandle();
}

void SSH_Network::tryStopSSH_Tunnel() { mSSH_Tunnel->disconnect(); }

void SSH_Network::tryStopHTTP_Tunnel(hx::ErrorID reason) { mHTTP_Tunnel->stop(reason); }

void SSH_Network::addLocalPortForwarding(const Url& target, const ListeningCallback& onListening,
                                         const ErrorCallback& onError)
{
  mSSH_Tunnel->addLocalPortForwarding(target, onListening, onError);
}

void SSH_Network::addRemotePortForwarding(const Url& target, const std::string& remoteAddress,
                                          const ListeningCallback& onListening, const ErrorCallback& onError)
{
  mSSH_Tunnel->addRemotePortForwarding(target, remoteAddress, onListening, onError, 50);
}

void SSH_Network::addDynamicPortForwarding(const ListeningCallback& onListening, const ErrorCallback& onError)
{
  mSSH_Tunnel->addDynamicPortForwarding(onListening, onError);
}

hx::ErrorID SSH_Network::lastError() const
{
  return mLastError != hx::NoError ? mLastError : mSSH_Tunnel->getLastError();
}

hx::ErrorID SSH_Network::lastHTTP_TunnelError() const { return mHTTP_Tunnel->lastError(); }

bool SSH_Network::isSSH_TunnelConnected() const { return mSSH_Tunnel->getState() == CONNECTED; }

ProxyProperty SSH_Network::appWideProxy() const
{
  return mConnectionSettings ? mConnectionSettings->getAppWideProxy() : ProxyProperty();
}

bool SSH_Network::appWideAllowed(CONNECTION_MODI modes) const
{
  return mConnectionSettings && (mConnectionSettings->getAppWideModi() & modes) != 0;
}

void SSH_Network::set(CONNECTION_STATE state)
{
  if (state == mState) return;
  mState = state;
  // Always later on the owner thread: a receiver never runs inside a call of
  // the network.
  const hx::delegate::signal0<> signal = mChangeSignal;
  hx::threading::post2thread(getThreadInfo(),
                             SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap([signal] { signal(); })));
}

void SSH_Network::configureKeepAlive(unsigned int ms)
{
  if (mKeepAliveCallback) mKeepAliveCallback(ms);
}

boost::function<void()> SSH_Network::onSuccess(ConnectState from, ConnectState to, const Attempt& attempt) const
{
  return hx::delegate::ABind4<TransitionSignal, hx::ErrorID, ConnectState, ConnectState, Attempt>(
      mTransition, hx::NoError, from, to, attempt);
}

SSH_Network::ErrorCallback SSH_Network::onFailure(ConnectState from, ConnectState to, const Attempt& attempt) const
{
  return hx::delegate::ABind3<TransitionSignal, ConnectState, ConnectState, Attempt>(mTransition, from, to, attempt);
}

void SSH_Network::handleStateTransition(hx::ErrorID error, ConnectState from, ConnectState to,
                                        const Attempt& attempt)
{
  if (userRequestedDisconnect()) {
    set(DISCONNECTED);
    error = hx::sl_DisconnectByUser;
    to = OnDisconnected;
  } else {
    deriveAndSetMainState(to);
  }
  determineAndUpdateLastError(error, to);
  updateLastConnectionProperties(attempt);
  logTransition(error, to);
  makeTransition(error, from, to, attempt);
}

void SSH_Network::deriveAndSetMainState(ConnectState to)
{
  switch (to) {
    case Idle:
    case OnConnectFailed:
    case OnDisconnected: set(DISCONNECTED); break;
    case OnConnectSuccess: set(CONNECTED); break;
    default:
      // A lost connection is handled while the main state stays CONNECTED.
      if (mState == DISCONNECTED) set(CONNECTING);
      break;
  }
}

void SSH_Network::determineAndUpdateLastError(hx::ErrorID error, ConnectState to)
{
  switch (to) {
    // A new route is tried: its errors are reported, not those before.
    case ConnectOverSSH_Tunnel:
    case TryStartHTTPS_Detection:
    case FindAlternativeHTTPS_Route:
    case EstablishHTTPS_Tunnel:
    case FindAlternativeHTTP_Route:
    case EstablishHTTP_Tunnel: set(hx::NoError); break;
    default:
      if (errorMeansNeedUserInputOrDecision(error))
        set(error);
      else
        merge(error);
      break;
  }
}

void SSH_Network::makeTransition(hx::ErrorID error, ConnectState from, ConnectState to, const Attempt& a)
{
  switch (to) {
    case Idle: break;
    case ConnectMain:
      gotoState(appWideAllowed(MODI_FOR_HTTPS) ? ConnectOverSSH_Tunnel : TryEtablishHTTP_Tunnel, error, to, a);
      break;
    case ConnectOverSSH_Tunnel:
      configureKeepAlive(cDirectKeepAliveMs);
      connectOverSSH_Tunnel(a->mSSH_ServerUrl, a->mProxy, onSuccess(to, OnConnectSuccess, a),
                            onFailure(to, OnConnectOverSSH_TunnelFailure, a), static_cast<long>(a->mDeadlineMs),
                            cDirectConnectCapMs);
      break;
    case OnConnectOverSSH_TunnelFailure:
      if (a->mConnectedOnce)
        gotoState(OnDisconnected, error, to, a);
      else if (errorMeansNeedUserInputOrDecision(error))
        gotoState(OnConnectFailed, error, to, a);
      else if (errorMeansSSH_ConnectProblem(error))
        gotoState(TryStartHTTPS_Detection, error, to, a);
      else if (errorMeansSSH_AuthProblem(error))
        gotoState(OnConnectFailed, error, to, a);
      else
        gotoState(TryStartHTTPS_Detection, error, to, a);
      break;
    case TryStartHTTPS_Detection:
      if (a->mHTTPS_DetectionStarted) {
        gotoState(a->mAlternativeHTTPS_RouteFound ? TryEstablishHTTPS_Tunnel : TryEtablishHTTP_Tunnel, error, to, a);
      } else {
        a->mHTTPS_DetectionStarted = 1;
        gotoState(FindAlternativeHTTPS_Route, error, to, a);
      }
      break;
    case FindAlternativeHTTPS_Route:
      findAlternativeRoute(a->mHTTPS_GatewayUrl, &a->mProxy, a->mProxy, MODI_FOR_HTTPS,
                           onSuccess(to, OnFoundAlternativeHTTPS_Route, a),
                           onFailure(to, OnFoundNoAlternativeHTTPS_Route, a));
      break;
    case OnFoundAlternativeHTTPS_Route:
      a->mAlternativeHTTPS_RouteFound = true;
      gotoState(ConnectMain, error, to, a);
      break;
    case OnFoundNoAlternativeHTTPS_Route:
      if (errorMeansNeedProxyLogin(error))
        gotoState(OnConnectFailed, error, to, a);
      else if (errorMeansNeedUserInputOrDecision(error))
        gotoState(TryEtablishHTTP_Tunnel, error, to, a);
      else
        gotoState(TryEstablishHTTPS_Tunnel, error, to, a);
      break;
    case TryEstablishHTTPS_Tunnel:
      gotoState(appWideAllowed(MODI_FOR_HTTPS) ? EstablishHTTPS_Tunnel : TryEtablishHTTP_Tunnel, error, to, a);
      break;
    case EstablishHTTPS_Tunnel:
    case EstablishHTTP_Tunnel: {
      const bool secure = to == EstablishHTTPS_Tunnel;
      a->mStrands.addStrand(cTunnelStrand);
      a->mTunnelStep = to;
      establishHTTP_Tunnel(&a->mTunnelUrl, secure ? a->mHTTPS_GatewayUrl : a->mHTTP_GatewayUrl,
                           Url(cTunnelDestination), a->mProxy, onSuccess(to, OnTunnelStarted, a),
                           onFailure(to, secure ? OnStartHTTPS_TunnelFinallyFailed : OnStartHTTP_TunnelFinallyFailed,
                                     a));
      break;
    }
    case TryEtablishHTTP_Tunnel:
      gotoState(appWideAllowed(MODI_FOR_HTTP) ? FindAlternativeHTTP_Route : OnConnectFailed, error, to, a);
      break;
    case FindAlternativeHTTP_Route:
      findAlternativeRoute(a->mHTTP_GatewayUrl, &a->mProxy, a->mProxy, HTTP_POST,
                           onSuccess(to, OnFoundAlternativeHTTP_Route, a),
                           onFailure(to, OnFoundNoAlternativeHTTP_Route, a));
      break;
    case OnFoundAlternativeHTTP_Route:
    case OnFoundNoAlternativeHTTP_Route:
      gotoState(errorMeansNeedUserInputOrDecision(error) ? OnConnectFailed : EstablishHTTP_Tunnel, error, to, a);
      break;
    case OnTunnelStarted: {
      a->mStrands.addStrand(cSshStrand);
      // ssh reaches the server's SSH service through the tunnel's local end,
      // with the attempt's credentials.
      Url_w_SSH_Auth throughTunnel = a->mSSH_ServerUrl;
      Url url = throughTunnel.getUrl();
      url.set(a->mTunnelUrl.toStringAsIP());
      url.setLogin(a->mSSH_ServerUrl.getUrl().getLogin());
      throughTunnel.setUrl(url);
      configureKeepAlive(cTunnelKeepAliveMs);
      connectOverSSH_Tunnel(throughTunnel, ProxyProperty(), onSuccess(to, OnConnectSuccess, a),
                            onFailure(to, OnStartSSH_TunnelFinallyFailed, a), static_cast<long>(a->mDeadlineMs),
                            cTunnelConnectCapMs);
      break;
    }
    case OnStartSSH_TunnelFinallyFailed:
    case OnStartHTTPS_TunnelFinallyFailed:
    case OnStartHTTP_TunnelFinallyFailed: onFinallyFailed(error, from, to, a); break;
    case RetryConnect: gotoState(ConnectMain, error, to, a); break;
    case OnConnectSuccess:
      a->mConnectedOnce = true;
      logRoute(a);
      dumpTransitionHistory();
      if (a->mOnConnected) a->mOnConnected();
      break;
    case OnConnectFailed:
    case OnDisconnected: onEndState(to, a); break;
  }
}

void SSH_Network::onFinallyFailed(hx::ErrorID error, ConnectState from, ConnectState to, const Attempt& a)
{
  if (from == EstablishHTTPS_Tunnel || from == EstablishHTTP_Tunnel) {
    a->mStrands.removeStrand(cTunnelStrand);
  } else if (from == OnTunnelStarted) {
    tryStopHTTP_Tunnel(error);
    a->mStrands.removeStrand(cSshStrand);
  }
  // The other of the pair still runs; its own end decides.
  if (a->mStrands.hasActiveStrands()) return;
  // A proxy that refused the tunnel's login needs the user: no other tunnel
  // and no retry helps.
  if (errorMeansNeedProxyLogin(error)) {
    gotoState(OnConnectFailed, error, to, a);
    return;
  }
  // A failed HTTPS tunnel leads to the HTTP tunnel also when its ssh is the
  // second of the pair to end (the tunnel broke down by itself): a retry
  // would only go back to the same HTTPS tunnel.
  if (from == EstablishHTTPS_Tunnel || (from == OnTunnelStarted && a->mTunnelStep == EstablishHTTPS_Tunnel)) {
    gotoState(TryEtablishHTTP_Tunnel, error, to, a);
    return;
  }
  if (a->mConnectedOnce) {
    gotoState(OnDisconnected, error, to, a);
    return;
  }
  ++a->mRetryCount;
  if (lastHTTP_TunnelError() == hx::sl_HTTP_TunnelConnectError && a->mRetryCount <= cMaxRetries)
    gotoState(RetryConnect, error, to, a);
  else
    gotoState(OnConnectFailed, error, to, a);
}

void SSH_Network::onEndState(ConnectState, const Attempt& a)
{
  logRoute(a);
  dumpTransitionHistory();
  if (!a->mOnFailed) return;
  if (lastError() == hx::sl_HTTP_TunnelConnectError) set(hx::sl_UnknownNetworkProperties);
  a->mOnFailed(lastError());
}

void SSH_Network::connectOverSSH_Tunnel(const Url_w_SSH_Auth& sshServer, const ProxyProperty& proxy,
                                        const boost::function<void()>& onConnected, const ErrorCallback& onError,
                                        long deadlineMs, unsigned int capMs)
{
  const long now = static_cast<long>(hx::time::time_ms());
  const long remaining = deadlineMs > now ? deadlineMs - now : 0;
  const unsigned limit = static_cast<unsigned>(std::min<long>(capMs, remaining));
  mSSH_Tunnel->connect(sshServer, proxy, onConnected, onError, limit);
}

void SSH_Network::findAlternativeRoute(const Url& server, ProxyProperty* target, const ProxyProperty& current,
                                       CONNECTION_MODI modes, const boost::function<void()>& onFound,
                                       const ErrorCallback& onNotFound)
{
  const auto interpret = hx::delegate::bind(this, &SSH_Network::interpretResultProxySearch, getThreadInfo());
  const ConnectionSettingsManager::ResultCallback onResult =
      hx::delegate::ABind4<decltype(interpret), ProxyProperty*, ProxyProperty, boost::function<void()>, ErrorCallback>(
          interpret, target, current, onFound, onNotFound);
  mDetectionJob = mConnectionSettings->identifyConnectionSettings(onResult, server.toString(), &current, modes);
}

void SSH_Network::interpretResultProxySearch(const Routes2Server& routes, hx::ErrorID error, ProxyProperty* target,
                                             const ProxyProperty& current, const boost::function<void()>& onFound,
                                             const ErrorCallback& onNotFound)
{
  if (error == hx::NoError && !routes.empty() && !routes.front().mProxy.equals(current)) {
    *target = routes.front().mProxy;
    if (onFound) onFound();
    return;
  }
  if (onNotFound) onNotFound(error);
}

void SSH_Network::establishHTTP_Tunnel(Url* tunnelUrl, const Url& gateway, const Url& destination,
                                       const ProxyProperty& proxy, const boost::function<void()>& onStarted,
                                       const ErrorCallback& onFailed)
{
  mHTTP_Tunnel->start(
      gateway, destination, proxy,
      [tunnelUrl, onStarted](const Url& localAddress) { copyAndForewardUrlEvent(localAddress, tunnelUrl, onStarted); },
      onFailed);
}

void SSH_Network::copyAndForewardUrlEvent(const Url& localAddress, Url* tunnelUrl,
                                          const boost::function<void()>& onStarted)
{
  *tunnelUrl = localAddress;
  if (onStarted) onStarted();
}

}  // namespace sl
