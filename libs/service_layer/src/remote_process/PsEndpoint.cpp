#include "remote_process/PsEndpoint.h"

#include "log/FullLog.h"
#include "middleware/common/Addr.h"
#include "middleware/common/ConnectionOverSocks5Factory.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "middleware/ipc/IPC_ClientFactory.h"
#include "middleware/ipc/LocalConnectionService.h"
#include "network/NetworkConnectionService.h"
#include "presentation/ArgCoder.h"
#include "rpc/ResultDecoding.h"
#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"

#include <boost/scoped_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <iomanip>
#include <random>
#include <sstream>
#include <utility>

namespace service {

namespace {

// The key of this process's client ends while the server link has no home
// name yet: random, so that two processes do not share one.
const std::string& processKey()
{
  static const std::string key = [] {
    std::random_device source;
    std::ostringstream text;
    text << "ps-client-" << std::hex << std::setfill('0');
    for (int i = 0; i < 4; ++i) text << std::setw(8) << source();
    return text.str();
  }();
  return key;
}

}  // namespace

boost::shared_ptr<PsEndpoint> PsEndpoint::create(ServiceRepository* registry, const std::string& uid)
{
  return boost::shared_ptr<PsEndpoint>(new PsEndpoint(registry, uid));
}

boost::shared_ptr<PsEndpoint> PsEndpoint::createAndConnect(ServiceRepository* registry, const std::string& uid,
                                                           const sl::Url& url)
{
  boost::shared_ptr<PsEndpoint> endpoint = create(registry, uid);
  endpoint->tryReconnect(url);
  return endpoint;
}

PsEndpoint::PsEndpoint(ServiceRepository* registry, const std::string& uid)
    : mRegistry(registry), mUid(uid), mSelf(new PsEndpoint*(this))
{
}

PsEndpoint::~PsEndpoint()
{
  disconnect_all();
  mSelf.reset();
  if (mEndpoint) {
    mEndpoint->sessionChangeEvent().disconnect(this);
    mEndpoint->onShutdownBegin();
  }
  mEndpoint.reset();
}

void PsEndpoint::tryReconnect(const sl::Url& url)
{
  if (url.equals(mUrl)) return;
  mLastConnectionState = 0;
  mUrl = url;
  if (mEndpoint) {
    mEndpoint->sessionChangeEvent().disconnect(this);
    mEndpoint->onShutdownBegin();
    mEndpoint.reset();
  }
  if (url.getServer().empty() || url.getPortAsInt() <= 0) return;
  // The passphrase is the instance's token; the destination is named
  // without it.
  const std::string token = url.getPassphrase();
  sl::Url destination = url;
  destination.setLogin(std::string());
  destination.setPassphrase(std::string());
  boost::scoped_ptr<middleware::JSON_ChannelFactory> factory;
  SmartPtr<NetworkConnectionService> connection;
  if (sl::Url::isLocal(url)) {
    connection = new LocalConnectionService;
    factory.reset(new IPC_ClientFactory(destination, token));
  } else {
    connection = mRegistry ? mRegistry->instance<NetworkConnectionService>() : SmartPtr<NetworkConnectionService>();
    if (!connection) {
      HX_LOG(hx::LogError) << "remote process " << mUid << ": no server connection, its URL is not reachable";
      return;
    }
    factory.reset(new middleware::ConnectionOverSocks5Factory(destination, connection, token));
  }
  mEndpoint = new middleware::RpcEndpointOverTransportLayer(connection, factory, cReplyTimeOutMs);
  tryConfigureEndpoint();
}

void PsEndpoint::tryConfigureEndpoint()
{
  if (!mEndpoint) return;
  mEndpoint->onCreationDone();
  mEndpoint->sessionChangeEvent().connect(this, &PsEndpoint::onSessionChange, getThreadInfo());
  mEndpoint->home(ownUID());
}

std::string PsEndpoint::ownUID() const
{
  const SmartPtr<RpcService> link = mRegistry ? mRegistry->instance<RpcService>() : SmartPtr<RpcService>();
  if (link && !link->home().empty()) return link->home();
  return processKey();
}

bool PsEndpoint::isConnected() const { return mRemoteStateInitialized && mEndpoint && mEndpoint->isConnected(); }

void PsEndpoint::onSessionChange()
{
  updateRemoteSubscription();
  notifyChange();
}

void PsEndpoint::updateRemoteSubscription()
{
  if (!mEndpoint) return;
  if (mEndpoint->isConnected()) {
    if (mLastConnectionState != 2) subscribeRemoteApi();
    mLastConnectionState = 2;
  } else {
    mLastConnectionState = mEndpoint->isConnecting() ? 1 : 3;
  }
}

void PsEndpoint::subscribeRemoteApi()
{
  const boost::weak_ptr<PsEndpoint*> self = mSelf;
  const std::uint32_t next = mOutput.mLines.empty() ? 0 : mOutput.current() + 1;
  mEndpoint->res(middleware::Addr(cSubscribeOutputChannels), sl::Args(next, ownUID()),
                 results::everyResult<Output>([self](Output&& batch) {
                   if (const boost::shared_ptr<PsEndpoint*> alive = self.lock())
                     (*alive)->onPsOutput(std::move(batch));
                 }),
                 bindLogError("QProcess::onPsOutput"));
  mEndpoint->res(middleware::Addr(cSubscribeProcessState), sl::Args(ownUID()),
                 results::everyResult<PsState>([self](const PsState& state) {
                   if (const boost::shared_ptr<PsEndpoint*> alive = self.lock()) (*alive)->onPsStateChange(state);
                 }),
                 bindLogError("QProcess::onPsStateChange"));
}

void PsEndpoint::onPsOutput(Output&& batch)
{
  // The batch's texts move into the kept copy instead of being copied.
  for (auto& entry : batch.mLines) mOutput.mLines.emplace(entry.first, std::move(entry.second));
  notifyChange();
}

void PsEndpoint::onPsStateChange(const PsState& state)
{
  mState = state;
  mRemoteStateInitialized = true;
  notifyChange();
}

void PsEndpoint::oneShot(const char* method, const std::string& params)
{
  if (!mEndpoint) return;
  mEndpoint->rpc(middleware::Addr(method), params, [](const std::string&) {}, bindLogError(method));
}

void PsEndpoint::writeChannel(const std::string& text) { oneShot(cWriteChannel, sl::Args(text)); }

void PsEndpoint::terminate() { oneShot(cTerminate, sl::Args()); }

void PsEndpoint::kill() { oneShot(cKill, sl::Args()); }

void PsEndpoint::setTextCodec(std::string name, const boost::function<void()>& onSuccess,
                              const boost::function<void(hx::ErrorID)>& onFailure)
{
  // A caller waiting for one of its callbacks gets an answer also without
  // an endpoint.
  if (!mEndpoint) return results::postError(onFailure, hx::sl_NotConnectedToServer);
  mEndpoint->rpc(middleware::Addr(cSetTextCodec), sl::Args(name),
                 [onSuccess](const std::string&) { forewardSuccess(onSuccess); }, onFailure);
}

boost::function<void(hx::ErrorID)> PsEndpoint::bindLogError(const std::string& label)
{
  return [label](hx::ErrorID error) { logError(error, label); };
}

void PsEndpoint::logError(hx::ErrorID error, const std::string& label)
{
  if (error == hx::sl_ObjectIsFinishing || error == hx::sl_ConnectionClosed) return;
  HX_LOG(hx::LogError) << "problem while " << label << " due to: " << error;
}

void PsEndpoint::forewardSuccess(const boost::function<void()>& onSuccess)
{
  if (onSuccess) onSuccess();
}

}  // namespace service
