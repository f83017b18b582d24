#include "transport/private/unix/SSH_Tunnel.h"

#include "delegate/FunctorBox.h"
#include "log/FullLog.h"
#include "threading/Post.h"
#include "threading/UnixTools.h"
#include "time/Clock.h"
#include "time/TimeOutTimer.h"
#include "transport/ProxyProperty.h"
#include "transport/SSHClientKey.h"
#include "transport/Url_w_SSH_Auth.h"
#include "unix/SSHProcess.h"

#include <cstdlib>

namespace sl {
namespace {

// The highest port findNextIpv4ListeningPort tries is one below this.
constexpr int cPortSearchEnd = 65535;

}  // namespace

SSH_Tunnel::SSH_Tunnel() : mLife(std::make_shared<int>(0)) {}

SSH_Tunnel::~SSH_Tunnel()
{
  disconnect_all();
  mLife.reset();
  if (mMasterCheckTimer != 0) hx::time::TimeOutTimer::stop(mMasterCheckTimer);
  mMaster.reset();
}

void SSH_Tunnel::postResult(const ErrorCallback& callback, hx::ErrorID result) const
{
  if (callback.empty()) return;
  hx::threading::post2thread(getThreadInfo(), SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap(
                                                  [callback, result] { callback(result); })));
}

bool SSH_Tunnel::current(const std::weak_ptr<int>& life, unsigned generation) const
{
  return !life.expired() && generation == mGeneration;
}

void SSH_Tunnel::init(const ErrorCallback& onResult)
{
  const SSHProcess probe;
  if (probe.executableExists()) {
    postResult(onResult, hx::NoError);
    return;
  }
  HX_LOG(hx::LogError) << "Could not find ssh process!";
  postResult(onResult, hx::hx_FileDoesNotExists);
}

void SSH_Tunnel::exit(const boost::function<void()>& onDone)
{
  shutdown(hx::sl_DisconnectByUser);
  if (onDone.empty()) return;
  hx::threading::post2thread(getThreadInfo(), SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap(onDone)));
}

void SSH_Tunnel::disconnect()
{
  hx::merge(&mLastError, hx::sl_DisconnectByUser);
  shutdown(hx::sl_DisconnectByUser);
}

void SSH_Tunnel::setPrivateKey(const std::string& key) { mPrivateKey = key; }

void SSH_Tunnel::connect(const Url_w_SSH_Auth& server, const ProxyProperty& proxy,
                         const boost::function<void()>& onConnected, const ErrorCallback& onEnd,
                         unsigned int timeLimitMs)
{
  mLastError = hx::NoError;
  if (mMaster) {
    HX_LOG(hx::LogError) << "There is already one connection/something is connecting";
    hx::merge(&mLastError, hx::sl_WrongState);
    postResult(onEnd, hx::sl_WrongState);
    return;
  }
  if ((proxy.mBehaviour & HAS_PROXY) && !(proxy.mBehaviour & UNKNOWN_PROPERTIES)) {
    // ssh never runs through a proxy; the HTTP tunnel carries it instead.
    hx::merge(&mLastError, hx::sl_UnsupportedProxyAuthType);
    postResult(onEnd, hx::sl_UnsupportedProxyAuthType);
    return;
  }
  ++mGeneration;
  mMaster = std::make_unique<SSHProcess>();
  mMaster->mClientPrivateKey = mPrivateKey.empty() ? SSHClientKey::get() : mPrivateKey;
  mMaster->mServerPublicKey = server.getServerPublicKey();
  mMaster->mNoHostIpCheck = true;
  mMaster->mControlMaster = true;
  mMaster->mHost = server.getUrl().getServer();
  mMaster->mPort = server.getUrl().getPortAsInt();
  mMaster->mUser = server.getUrl().getLogin();
  const hx::ErrorID started = mMaster->run();
  if (started != hx::NoError) {
    // The master stays: a later connect is refused until the caller ends it.
    hx::merge(&mLastError, started);
    postResult(onEnd, started);
    return;
  }
  mState = CONNECTING;
  mOnEnd = onEnd;
  waitForControlSocketAsync(timeLimitMs, onConnected);
}

void SSH_Tunnel::waitForControlSocketAsync(unsigned int timeLimitMs, const boost::function<void()>& onConnected)
{
  const std::weak_ptr<int> life = mLife;
  const unsigned generation = mGeneration;
  hx::threading::unix_tools::waitUntilNotAsync(
      getThreadInfo(),
      [this, life, generation](hx::ErrorID* status) {
        if (!current(life, generation)) {
          *status = hx::sl_WrongState;
          return;
        }
        controlSocketExists(status);
      },
      hx::hx_FileDoesNotExists, hx::time::time_ms() + timeLimitMs,
      [this, life, generation, onConnected](hx::ErrorID result) {
        if (current(life, generation)) onControlSocketSocketCameToExistance(result, onConnected);
      });
}

void SSH_Tunnel::controlSocketExists(hx::ErrorID* status) const
{
  if (!mMaster) {
    *status = hx::hx_ProcessDoesNotExists;
    return;
  }
  if (mMaster->wait(true) == hx::hx_ServiceAlreadyRunning) {
    *status = mMaster->controlSocketExists();
    return;
  }
  const hx::ErrorID reason = mMaster->sshError();
  *status = reason != hx::NoError ? reason : hx::hx_ProcessDoesNotExists;
}

void SSH_Tunnel::onControlSocketSocketCameToExistance(hx::ErrorID result, const boost::function<void()>& onConnected)
{
  if (result != hx::NoError) {
    hx::merge(&mLastError, result);
    shutdown(result);
    return;
  }
  mState = CONNECTED;
  startMasterCheck();
  if (!onConnected.empty()) onConnected();
}

void SSH_Tunnel::startMasterCheck()
{
  const std::weak_ptr<int> life = mLife;
  const unsigned generation = mGeneration;
  const SmartPtr<hx::threading::ThreadInfo> thread = getThreadInfo();
  // The timer fires on the layer timer's thread; the check runs on ours.
  mMasterCheckTimer = hx::time::TimeOutTimer::start(
      static_cast<int>(cMasterCheckMs),
      [this, life, generation, thread] {
        hx::threading::post2thread(thread, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap(
                                               [this, life, generation] {
                                                 if (!current(life, generation)) return;
                                                 mMasterCheckTimer = 0;
                                                 checkMasterAlive();
                                               })));
      },
      "SSH_Tunnel master check");
}

void SSH_Tunnel::checkMasterAlive()
{
  if (mState != CONNECTED || !mMaster) return;
  if (mMaster->wait(true) != hx::hx_ServiceAlreadyRunning) {
    mMaster->wait(false);
    shutdown(hx::hx_UnknownOsNetworkError);
    hx::merge(&mLastError, hx::hx_UnknownOsNetworkError);
    return;
  }
  startMasterCheck();
}

void SSH_Tunnel::shutdown(hx::ErrorID reason)
{
  // A running master gets SIGTERM; its key, known-hosts and socket files go.
  mMaster.reset();
  ++mGeneration;
  if (mMasterCheckTimer != 0) {
    hx::time::TimeOutTimer::stop(mMasterCheckTimer);
    mMasterCheckTimer = 0;
  }
  if (!mOnEnd.empty()) {
    postResult(mOnEnd, reason);
    mOnEnd.clear();
  }
  if (!mOnRemoteError.empty()) {
    postResult(mOnRemoteError, reason);
    mOnRemoteError.clear();
    if (const Request latest = mLatestRemote.lock()) latest->mEndReported = true;
  }
  mNextLocalPort = cDefaultLocalListenPort;
  mNextSocksPort = cDefaultLocalSocksPort;
  mState = DISCONNECTED;
}

int SSH_Tunnel::findNextIpv4ListeningPort(int startPort)
{
  return hx::threading::unix_tools::findNextIpv4ListeningPort(startPort, cPortSearchEnd);
}

int SSH_Tunnel::randomRemotePort()
{
  return cLowestRemoteListenPort + std::rand() % (cHighestRemoteListenPort - cLowestRemoteListenPort);
}

SSH_Tunnel::Slave SSH_Tunnel::prepareSlave() const
{
  Slave slave = std::make_shared<SSHProcess>();
  slave->mControlSocketPath = mMaster ? mMaster->mControlSocketPath : std::string();
  slave->mHost = mMaster ? mMaster->mHost : std::string();
  slave->mBackground = true;
  return slave;
}

void SSH_Tunnel::slaveTerminated(const Slave& slave, hx::ErrorID* status) const
{
  *status = mMaster ? slave->wait(true) : hx::sl_WrongState;
}

void SSH_Tunnel::waitForSlaveEnd(const Slave& slave, const ErrorCallback& onEnd)
{
  const std::weak_ptr<int> life = mLife;
  const unsigned generation = mGeneration;
  hx::threading::unix_tools::waitUntilNotAsync(
      getThreadInfo(),
      [this, life, generation, slave](hx::ErrorID* status) {
        // A slave of an ended connection finds no master of its own.
        if (!current(life, generation)) {
          *status = hx::sl_WrongState;
          return;
        }
        slaveTerminated(slave, status);
      },
      hx::hx_ServiceAlreadyRunning, hx::time::time_ms() + cSlaveWaitMs,
      [life, onEnd](hx::ErrorID result) {
        if (!life.expired()) onEnd(result);
      });
}

void SSH_Tunnel::addLocalPortForwarding(const Url& target, const ListeningCallback& onListening,
                                        const ErrorCallback& onError)
{
  addLocalOrDynamicPortForwarding(&target, onListening, onError);
}

void SSH_Tunnel::addDynamicPortForwarding(const ListeningCallback& onListening, const ErrorCallback& onError)
{
  addLocalOrDynamicPortForwarding(nullptr, onListening, onError);
}

void SSH_Tunnel::addLocalOrDynamicPortForwarding(const Url* target, const ListeningCallback& onListening,
                                                 const ErrorCallback& onError)
{
  if (mState != CONNECTED) {
    postResult(onError, hx::sl_WrongState);
    return;
  }
  const bool dynamic = target == nullptr;
  const int port = findNextIpv4ListeningPort(dynamic ? mNextSocksPort : mNextLocalPort);
  if (port < 0) {
    HX_LOG(hx::LogError) << "Cannot allocate a new free port";
    postResult(onError, hx::sl_AddrInUse);
    return;
  }
  const Slave slave = prepareSlave();
  if (dynamic) {
    slave->mDynamicForwarding = {cLoopback, port};
  } else {
    slave->mLocalForwarding = {{cLoopback, port}, target->getServer(), target->getPortAsInt()};
  }
  if (slave->run() != hx::NoError) {
    postResult(onError, hx::hx_CouldNotExecuteProcess);
    return;
  }
  const Url local = Url::createFromServerAndPort(cLoopback, static_cast<unsigned>(port));
  waitForSlaveEnd(slave, [this, slave, local, onListening, onError, dynamic](hx::ErrorID result) {
    onAddLocalOrDynamicPortForwardingChildExecuted(result, slave, local, onListening, onError, dynamic);
  });
}

void SSH_Tunnel::onAddLocalOrDynamicPortForwardingChildExecuted(hx::ErrorID result, const Slave& slave,
                                                                 const Url& local,
                                                                 const ListeningCallback& onListening,
                                                                 const ErrorCallback& onError, bool dynamic)
{
  if (result != hx::NoError) {
    if (!onError.empty()) onError(result);
    return;
  }
  if (slave->exitCode() >= 2) {
    const hx::ErrorID reason = slave->sshError();
    if (!onError.empty()) onError(reason != hx::NoError ? reason : hx::hx_UnknownOsNetworkError);
    return;
  }
  HX_LOG(hx::LogProfile) << "Local or Dynamic port forwarding ready " << local.getPort();
  (dynamic ? mNextSocksPort : mNextLocalPort) = local.getPortAsInt() + 1;
  if (!onListening.empty()) onListening(local);
}

void SSH_Tunnel::addRemotePortForwarding(const Url& target, const std::string& bindAddress,
                                         const ListeningCallback& onListening, const ErrorCallback& onError,
                                         int attempts)
{
  if (mState != CONNECTED) {
    postResult(onError, hx::sl_WrongState);
    return;
  }
  const auto known = mRemotePorts.find(target.toString());
  const int port = known != mRemotePorts.end() ? known->second : randomRemotePort();
  if (port < 0) {
    HX_LOG(hx::LogError) << "Do not have a remote port";
    postResult(onError, hx::sl_AddrInUse);
    return;
  }
  const Slave slave = prepareSlave();
  slave->mRemoteForwarding = {{bindAddress, port}, target.getServer(), target.getPortAsInt()};
  if (slave->run() != hx::NoError) {
    postResult(onError, hx::hx_CouldNotExecuteProcess);
    return;
  }
  const Request request = std::make_shared<AddRemotePortForwaringCall>();
  request->mTarget = target;
  request->mRemote = target;
  request->mRemote.setServer(bindAddress);
  request->mRemote.setPort(static_cast<unsigned>(port));
  request->mOnListening = onListening;
  request->mOnError = onError;
  request->mAttempts = attempts;
  mOnRemoteError = onError;
  mLatestRemote = request;
  waitForSlaveEnd(slave, [this, slave, request](hx::ErrorID result) {
    onAddRemotePortForwardingChildExecuted(result, slave, request);
  });
}

void SSH_Tunnel::onAddRemotePortForwardingChildExecuted(hx::ErrorID result, const Slave& slave,
                                                        const Request& request)
{
  if (result != hx::NoError) {
    // The connection's end may have told this request already.
    if (!request->mEndReported && !request->mOnError.empty()) request->mOnError(result);
    return;
  }
  const std::string key = request->mTarget.toString();
  if (slave->exitCode() <= 1) {
    mRemotePorts[key] = request->mRemote.getPortAsInt();
    if (!request->mOnListening.empty()) request->mOnListening(request->mRemote);
    return;
  }
  mRemotePorts.erase(key);
  hx::ErrorID reason = slave->sshError();
  if (reason == hx::NoError) reason = hx::hx_UnknownOsNetworkError;
  if (request->mAttempts > 1) {
    HX_LOG(hx::LogProfile) << "Remote failed with " << reason << " trying again, attempts=" << request->mAttempts;
    addRemotePortForwarding(request->mTarget, request->mRemote.getServer(), request->mOnListening, request->mOnError,
                            request->mAttempts - 1);
    return;
  }
  HX_LOG(hx::LogProfile) << "Remote failed with " << reason << " too often, will fail now";
  // Reported here; the end of the connection does not report it again.
  if (mLatestRemote.lock() == request) mOnRemoteError.clear();
  if (!request->mOnError.empty()) request->mOnError(reason);
}

}  // namespace sl
