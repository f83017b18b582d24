#include "transport/HTTP_Tunnel.h"

#include "CooperativeSleep.h"
#include "delegate/FunctorBox.h"
#include "log/FullLog.h"
#include "manager/MakeMSVCLikeFuncAndLine.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"
#include "time/Clock.h"
#include "time/TimeOutTimer.h"
#include "transport/CACertStore.h"

#include "TunnelClientApp.h"

#include <atomic>
#include <mutex>

namespace sl {

const std::map<int, hx::ErrorID> gHTTP_Tunnel2ErrorIDMap = {
    {tx::TunnelClientApp::ExitOk, hx::NoError},
    {tx::TunnelClientApp::ExitBadConfiguration, hx::hx_WrongParameter},
    {tx::TunnelClientApp::ExitListenFailed, hx::sl_AddrInUse},
    {tx::TunnelClientApp::ExitTunnelConnectFailed, hx::sl_HTTP_TunnelConnectError},
    {tx::TunnelClientApp::ExitProxyAuthFailed, hx::sl_WrongProxyCredentials},
    {tx::TunnelClientApp::ExitDestinationFailed, hx::sl_ServerNotFound},
    {tx::TunnelClientApp::ExitStoppedByUser, hx::sl_DisconnectByUser},
};

namespace {

std::atomic<unsigned> gStartWaitMs{HTTP_Tunnel::cDefaultStartWaitMs};

const char* authName(AUTH_TYPE type)
{
  switch (type) {
    case AUTH_BASIC: return "Basic";
    case AUTH_NTLM: return "Ntlm";
    case AUTH_NTLM_SSPI: return "NtlmSSPI";
    case AUTH_DIGEST: return "Digest";
    case AUTH_NONE: return "None";
    default: return "Auto";
  }
}

// The call itself goes into the queued object, so that what it holds is
// released where the call runs.
template <class F>
void postTo(const SmartPtr<hx::threading::ThreadInfo>& thread, F&& call)
{
  hx::threading::post2thread(thread, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap(std::forward<F>(call))));
}

}  // namespace

// The tunnel client the tunnel thread runs, so that a destructor without
// exit can stop it; `abandoned` keeps a client from starting afterwards.
struct HTTP_Tunnel::RunSlot {
  std::mutex lock;
  tx::TunnelClientApp* running = nullptr;
  bool abandoned = false;
};

HTTP_Tunnel::TunnelProperties::TunnelProperties(const Url& gateway, const Url& destination,
                                                const ProxyProperty& proxy)
    : mEntry(std::string("127.0.0.1"), cFirstEntryPort), mGateway(gateway), mDestination(destination), mProxy(proxy)
{
}

HTTP_Tunnel::HTTP_Tunnel() : mLife(std::make_shared<int>(0)) {}

HTTP_Tunnel::~HTTP_Tunnel()
{
  disconnect_all();
  mLife.reset();
  stopTimeOutTimer();
  if (mSlot) {
    std::lock_guard<std::mutex> hold(mSlot->lock);
    mSlot->abandoned = true;
    if (tx::TunnelClientApp* client = mSlot->running)
      client->context().post([client] { client->stop(tx::TunnelClientApp::ExitStoppedByUser); });
  }
  deleteTunnelThread();
}

void HTTP_Tunnel::setStartWaitMs(unsigned ms) { gStartWaitMs = ms == 0 ? cDefaultStartWaitMs : ms; }

void HTTP_Tunnel::init()
{
  mState = 0;
  mSlot = std::make_shared<RunSlot>();
  mThread = std::make_unique<hx::threading::ThreadObj>(cThreadName, false, true);
  mThread->Start();
  mInitialised = true;
}

void HTTP_Tunnel::post2TunnelContext(const boost::function<void()>& call)
{
  if (mThread) mThread->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap(call)));
}

void HTTP_Tunnel::deleteTunnelThread()
{
  if (!mThread) return;
  mThread->FinishThread();
  mThread.reset();
}

const tx::Configuration* HTTP_Tunnel::getTunnelConfiguration() const
{
  return mTunnel ? &mTunnel->configuration() : nullptr;
}

std::vector<std::string> HTTP_Tunnel::getTunnelStartParams(const SmartPtr<TunnelProperties>& properties)
{
  const TunnelProperties& p = *properties;
  std::vector<std::string> words{"--listen",      p.mEntry.toStringAsIP(),
                                 "--dest",        p.mDestination.toStringAsIP(),
                                 "--backend",     "NrvPost",
                                 "--dtuncon",     "--dtundestcon",
                                 "--portReuse",   "0",
                                 "--gateway",     p.mGateway.toString(),
                                 "--userAgent",   p.mProxy.mUserAgent};
  // The gateway is verified against the authorities the detection trusted,
  // so that a route found working does not fail in the tunnel.
  std::string caFile;
  if (CACertStore::getCAFileName(caFile)) {
    words.push_back("--caFile");
    words.push_back(caFile);
  }
  if (hx::FullLog::IsToFile()) {
    std::string folder = hx::FullLog::gLogDirectory;
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    words.insert(words.end(), {"--logLevel", "0", "--logFile", folder + "/tunnel_" + hx::FullLog::gLogFile,
                               "--curlDebug"});
  }
  const ProxyProperty& proxy = p.mProxy;
  if ((proxy.mBehaviour & HAS_PROXY) && !(proxy.mBehaviour & UNKNOWN_PROPERTIES)) {
    words.push_back("--pauth");
    words.push_back(authName(proxy.mAuthType));
    // The login travels escaped inside the URL, so that "@" or ":" in it
    // cannot be taken for a separator.
    const ProxyLogin& login = proxy.mLogin.mData;
    const Url address(proxy.mAddress.mData.asString(), login.mLogin, login.mPassword, login.mDomain);
    words.push_back("--proxy");
    words.push_back(address.toEscapedString());
  }
  return words;
}

hx::ErrorID HTTP_Tunnel::getTiremErrorId(int returnValue)
{
  const auto found = gHTTP_Tunnel2ErrorIDMap.find(returnValue);
  return found != gHTTP_Tunnel2ErrorIDMap.end() ? found->second : hx::hx_UnknownLibError;
}

void HTTP_Tunnel::setNextEntryPort(const SmartPtr<TunnelProperties>& properties)
{
  properties->mEntry.setPort(static_cast<unsigned>(properties->mEntry.getPortAsInt() + 1));
}

void HTTP_Tunnel::start(const Url& gateway, const Url& destination, const ProxyProperty& proxy,
                        StartedCallback onStarted, ResultCallback onResult)
{
  start(SmartPtr<TunnelProperties>(new TunnelProperties(gateway, destination, proxy)), std::move(onStarted),
        std::move(onResult));
}

void HTTP_Tunnel::start(const SmartPtr<TunnelProperties>& properties, StartedCallback onStarted,
                        ResultCallback onResult)
{
  const std::weak_ptr<int> life = mLife;
  const SmartPtr<hx::threading::ThreadInfo> owner = getThreadInfo();
  hx::ErrorID refused = hx::NoError;
  if (!mInitialised || !mThread) {
    refused = hx::hx_NotInitialized;
  } else if (mState != 0) {
    const bool wasStarting = mState == 1;
    if (!wasStarting) {
      const std::uint64_t deadline = hx::time::time_ms() + gStartWaitMs.load();
      while (mState != 0 && hx::time::time_ms() < deadline) performSleepEx(1);
    }
    if (wasStarting || mState != 0) refused = hx::sl_WrongState;
  }
  if (refused != hx::NoError) {
    // The refusal is this caller's alone: a running tunnel keeps its own
    // last error and reports its own end.
    if (!onResult.empty()) postTo(owner, [life, onResult, refused] {
      if (!life.expired()) onResult(refused);
    });
    return;
  }

  mLastError = hx::NoError;
  mState = 1;
  const boost::function<void(const Client&)> started = [this, life, owner, properties,
                                                        onStarted](const Client& client) {
    postTo(owner, [this, life, client, properties, onStarted] {
      if (!life.expired()) this->onStarted(client, properties, onStarted);
    });
  };
  const boost::function<void(hx::ErrorID, Client&)> stopped =
      [this, life, owner, properties, onStarted, onResult](hx::ErrorID error, Client& ended) {
        postTo(owner, [this, life, error, client = std::move(ended), properties, onStarted, onResult] {
          if (!life.expired()) onStopped(error, client, properties, onStarted, onResult);
        });
      };
  const std::shared_ptr<RunSlot> slot = mSlot;
  post2TunnelContext([slot, properties, started, stopped] { operateHTTP_Tunnel(slot, properties, started, stopped); });
}

void HTTP_Tunnel::operateHTTP_Tunnel(const std::shared_ptr<RunSlot>& slot,
                                     const SmartPtr<TunnelProperties>& properties,
                                     const boost::function<void(const Client&)>& onStartListening,
                                     const boost::function<void(hx::ErrorID, Client&)>& onStopListening)
{
  Client client = std::make_shared<tx::TunnelClientApp>();
  int result = tx::TunnelClientApp::ExitBadConfiguration;
  if (client->initConfiguration(getTunnelStartParams(properties)).error == tx::error::NoError) {
    bool abandoned = false;
    {
      std::lock_guard<std::mutex> hold(slot->lock);
      abandoned = slot->abandoned;
      if (!abandoned) slot->running = client.get();
    }
    if (abandoned) {
      result = tx::TunnelClientApp::ExitStoppedByUser;
    } else {
      result = client->run([&onStartListening, &client] { onStartListening(client); });
      std::lock_guard<std::mutex> hold(slot->lock);
      slot->running = nullptr;
    }
  }
  // The reference moves into the call posted to the owner; the client goes
  // with that call, its loop long ended.
  onStopListening(getTiremErrorId(result), client);
}

void HTTP_Tunnel::onStarted(const Client& client, const SmartPtr<TunnelProperties>& properties,
                            const StartedCallback& onStarted)
{
  mTunnel = client;
  mState = 2;
  if (!onStarted.empty()) onStarted(properties->mEntry);
}

void HTTP_Tunnel::onStopped(hx::ErrorID error, const Client&, const SmartPtr<TunnelProperties>& properties,
                            const StartedCallback& onStarted, const ResultCallback& onResult)
{
  mState = 0;
  mTunnel.reset();
  // A stop still pending was meant for the run that has just ended.
  stopTimeOutTimer();
  // A busy entry port moves the tunnel one port up, silently, up to the
  // last port there is; a busy last port is reported.
  if (shallTryRestartTunnel(error) && mInitialised &&
      properties->mEntry.getPortAsInt() < static_cast<int>(cLastEntryPort)) {
    setNextEntryPort(properties);
    start(properties, onStarted, onResult);
    return;
  }
  hx::merge(&mLastError, error);
  if (!onResult.empty()) onResult(mLastError);
}

void HTTP_Tunnel::waitWhileStarting()
{
  // A start ends either listening (2) or ended (0).
  while (mState == 1) performSleepEx(1);
}

void HTTP_Tunnel::stop(hx::ErrorID reason)
{
  if (!mInitialised) return;
  waitWhileStarting();
  if (mState == 2) stopTunnelContext(reason);
}

void HTTP_Tunnel::stopTunnelContext(hx::ErrorID reason)
{
  if (mStopTimeOut != -1) return;
  const std::weak_ptr<int> life = mLife;
  const SmartPtr<hx::threading::ThreadInfo> owner = getThreadInfo();
  mStopTimeOut = hx::time::TimeOutTimer::start(
      cStopDelayMs,
      [this, life, owner, reason] {
        postTo(owner, [this, life, reason] {
          if (!life.expired()) onStopTunnelContext(reason);
        });
      },
      MakeMSVCLikeFuncAndLine("void sl::HTTP_Tunnel::stopTunnelContext(hx::ErrorID)", __LINE__));
}

void HTTP_Tunnel::onStopTunnelContext(hx::ErrorID reason)
{
  mStopTimeOut = -1;
  if (mState != 2 || !mTunnel) return;
  const auto value = reason == hx::sl_DisconnectByUser ? tx::TunnelClientApp::ExitStoppedByUser
                                                       : tx::TunnelClientApp::ExitTunnelConnectFailed;
  // Posted into the client's own loop; the loop ends with the client, so
  // the bare pointer never outlives it.
  tx::TunnelClientApp* client = mTunnel.get();
  client->context().post([client, value] { client->stop(value); });
}

void HTTP_Tunnel::stopTimeOutTimer()
{
  if (mStopTimeOut == -1) return;
  hx::time::TimeOutTimer::stop(mStopTimeOut);
  mStopTimeOut = -1;
}

void HTTP_Tunnel::exit(boost::function<void()> done)
{
  const std::weak_ptr<int> life = mLife;
  const SmartPtr<hx::threading::ThreadInfo> owner = getThreadInfo();
  if (!mThread) {
    // Nothing to end (no init, or exit already).
    if (!done.empty()) postTo(owner, [life, done] {
      if (!life.expired()) done();
    });
    return;
  }
  // Queued behind a running tunnel: the hand-back comes after its end.
  post2TunnelContext([this, life, owner, done] {
    postTo(owner, [this, life, done] {
      if (!life.expired()) exitTunnelThread(done);
    });
  });
  if (mInitialised) {
    waitWhileStarting();
    if (mState == 2) stopTunnelContext(hx::sl_DisconnectByUser);
  }
  mInitialised = false;
}

void HTTP_Tunnel::exitTunnelThread(const boost::function<void()>& done)
{
  deleteTunnelThread();
  if (!done.empty()) done();
}

}  // namespace sl
