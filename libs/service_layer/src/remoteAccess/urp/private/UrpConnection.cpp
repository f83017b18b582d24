#include "remoteAccess/urp/private/UrpConnection.h"

#include "network/NetworkConnectionService.h"
#include "service/ServiceRepository.h"

#include "delegate/FunctorBox.h"
#include "log/FullLog.h"
#include "presentation/RPC_Server.h"
#include "threading/Post.h"
#include "time/TimeOutTimer.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"
#include "transport/SourceSinkChannelFactory.h"
#include "transport/UrpHub.h"

#include <atomic>
#include <cstdint>
#include <ios>
#include <mutex>

namespace service {

namespace {

constexpr const char* kUrpConnectionSource = "libs/service_layer/src/remoteAccess/urp/private/UrpConnection";

std::atomic<unsigned> gRawConnectLimitMs{UrpConnection::cRawConnectLimitMs};

using Adapter = SmartPtr<sl::SourceSink2TransportLayerAdapter>;

}  // namespace

// Written by the stack builder on the network thread, read by the limit on
// the connection's thread.
struct UrpConnection::RawAttempt {
  void store(const Adapter& adapter)
  {
    std::lock_guard<std::mutex> hold(lock);
    made = adapter;
  }
  Adapter take()
  {
    std::lock_guard<std::mutex> hold(lock);
    Adapter taken = made;
    made = Adapter();
    return taken;
  }
  std::mutex lock;
  Adapter made;
};

unsigned UrpConnection::setRawConnectLimitMs(unsigned ms) { return gRawConnectLimitMs.exchange(ms); }

unsigned UrpConnection::rawConnectLimitMs() { return gRawConnectLimitMs.load(); }

UrpConnection::UrpConnection(ServiceRepository& services, sl::RPC_Server& server, sl::UrpHub& hub)
    : mServer(server), mHub(hub), mFactory(new sl::SourceSinkChannelFactory), mAlive(std::make_shared<bool>(true))
{
  mServer.getOnChangedRouteEvent().connect(this, &UrpConnection::onLogicalConnect, getThreadInfo());
  mNetwork = services.instance<NetworkConnectionService>();
  mInitialized = true;
}

UrpConnection::~UrpConnection()
{
  *mAlive = false;
  exit();
  clearPendingResultHandlers();
  clearPendingCloseHandlers();
  mChannel.reset();
  mNetwork.reset();
}

void UrpConnection::connect(const sl::Url& url, const OnChannelId& onSuccess, const OnFailure& onFailure)
{
  if (url.getServer().empty() || url.getPortAsInt() <= 0) {
    postResult([onFailure] {
      if (!onFailure.empty()) onFailure(hx::sl_InvalidServerAddress);
    });
    return;
  }
  saveConnectResultHandler(url, onSuccess, onFailure);
  if (!mInitialized || mFinishing) {
    reportFailure(hx::sl_ObjectIsFinishing);
    return;
  }
  switch (mState) {
    case URP_CLOSED:
      reportFailure(hx::sl_WrongState);
      break;
    case URP_CONNECTED:
      reportChannelID();
      break;
    case URP_RAW_CONNECTING:
    case URP_RAW_CONNECTED:
      break;
    case URP_IDLE:
      if (sl::Url::isLocal(url)) {
        rawConnectLocal(url);
      } else {
        rawConnectServerOverSocks5(url);
      }
      break;
  }
}

void UrpConnection::close()
{
  if (mChannel) mChannel->close(hx::sl_DisconnectByUser);
}

int UrpConnection::getConnectorId() const { return mChannel ? mChannel->getId() : -2; }

const SmartPtr<sl::TypeRepository>& UrpConnection::typeRepository() const { return mServer.getTypeRepository(); }

void UrpConnection::exit()
{
  mFinishing = true;
  // Once only: the owner may end the RPC server right after the first exit,
  // while a queued delivery still holds the connection; the destructor's
  // exit must not reach the server again.
  if (mExited) return;
  mExited = true;
  stopLimit();
  disconnect_all();
  mServer.getOnChangedRouteEvent().disconnect(this);
  if (mChannel) mChannel->mClosedEvent.disconnect(this);
  mFactory.reset();
}

void UrpConnection::awaitClose(const ResultHandler& handler) { mAwaitingClose.push_back(handler); }

void UrpConnection::reportChannelID()
{
  const int id = getConnectorId();
  for (const ResultHandler& handler : mPending) {
    const OnChannelId onSuccess = handler.mOnSuccess;
    postResult([onSuccess, id] {
      if (!onSuccess.empty()) onSuccess(id);
    });
    awaitClose(handler);
  }
  clearPendingResultHandlers();
}

void UrpConnection::reportFailure(hx::ErrorID error)
{
  reportFailure(mPending, error);
  clearPendingResultHandlers();
  reportFailure(mAwaitingClose, error);
  clearPendingCloseHandlers();
}

void UrpConnection::reportFailure(const Handlers& handlers, hx::ErrorID error)
{
  for (const ResultHandler& handler : handlers) {
    const OnFailure onFailure = handler.mOnFailure;
    postResult([onFailure, error] {
      if (!onFailure.empty()) onFailure(error);
    });
  }
}

void UrpConnection::saveConnectResultHandler(const sl::Url& url, const OnChannelId& onSuccess,
                                             const OnFailure& onFailure)
{
  mPending.emplace_back(url, onSuccess, onFailure);
}

void UrpConnection::rawConnectLocal(const sl::Url& url)
{
  mState = URP_RAW_CONNECTING;
  // The TCP connector takes numeric addresses only; the caller's URL keeps
  // its text.
  sl::Url target = url;
  if (target.getServer() == "localhost") target.setServer("127.0.0.1");
  startRaw(target, &sl::SourceSinkChannelFactory::createTcpIpStackwoCompression);
}

void UrpConnection::rawConnectServerOverSocks5(const sl::Url& url)
{
  mState = URP_RAW_CONNECTING;
  const sl::Url socks = mNetwork ? mNetwork->localSocks5_IP() : sl::Url();
  const sl::Url destination = url;
  const std::string login = socks.getLogin();
  const std::string password = socks.getPassphrase();
  const std::string token = url.getPassphrase();
  startRaw(socks, [destination, login, password, token](Adapter* adapter, sl::TcpSocket* socket) {
    sl::SourceSinkChannelFactory::createTcpIpStackOverSocks5WithSessionToken(adapter, socket, destination, login,
                                                                            password, token);
  });
}

void UrpConnection::startRaw(const sl::Url& through, const StackBuilder& builder)
{
  const std::shared_ptr<RawAttempt> attempt = std::make_shared<RawAttempt>();
  mAttempt = attempt;
  const std::shared_ptr<bool> alive = mAlive;
  const SmartPtr<hx::threading::ThreadInfo> home = getThreadInfo();
  UrpConnection* self = this;
  // A result counts only while its attempt is the current one: after the
  // limit, or once the connection is gone, a late channel is closed.
  auto current = [self, alive, attempt] { return *alive && self->mAttempt == attempt; };

  mLimitTimer = hx::time::TimeOutTimer::start(
      static_cast<int>(rawConnectLimitMs()),
      [home, self, current] {
        hx::threading::post2thread(home, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap([self, current] {
                                     if (current()) self->onRawConnectLimit();
                                   })));
      },
      "UrpConnection raw connect");

  mFactory->connect(
      through,
      [builder, attempt](Adapter* adapter, sl::TcpSocket* socket) {
        builder(adapter, socket);
        if (adapter != nullptr) attempt->store(*adapter);
      },
      [home, self, current, attempt](const Adapter& adapter) {
        const SmartPtr<sl::SourceSinkConnector> channel(adapter.get());
        attempt->take();
        hx::threading::post2thread(
            home, SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap([self, current, channel] {
              if (current()) {
                self->onRawConnected(channel);
              } else if (channel) {
                channel->close(hx::sl_TimeOut);
              }
            })));
      },
      [home, self, current, attempt](hx::ErrorID error) {
        attempt->take();
        hx::threading::post2thread(home,
                                   SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap([self, current, error] {
                                     if (current()) self->onRawConnectFailed(error);
                                   })));
      });
}

void UrpConnection::onRawConnected(const SmartPtr<sl::SourceSinkConnector>& channel)
{
  stopLimit();
  mAttempt.reset();
  bindChannel(channel);
  if (!channel || !channel->isConnected()) {
    onRawConnectClosed(channel.get());
    return;
  }
  mHub.add(channel);
  mState = URP_RAW_CONNECTED;
}

void UrpConnection::onRawConnectFailed(hx::ErrorID error)
{
  stopLimit();
  mAttempt.reset();
  switchFromAnyStateToClose(error);
}

void UrpConnection::onRawConnectLimit()
{
  mLimitTimer = 0;
  if (mState != URP_RAW_CONNECTING) return;
  const Adapter stalled = mAttempt ? mAttempt->take() : Adapter();
  mAttempt.reset();
  if (stalled) stalled->close(hx::sl_TimeOut);
  switchFromAnyStateToClose(hx::sl_TimeOut);
}

void UrpConnection::onRawConnectClosed(sl::SourceSinkConnector* channel)
{
  // A closed event queued before the channel was unbound changes nothing.
  if (channel != mChannel.get()) return;
  hx::ErrorID reason = mChannel ? mChannel->mCloseError.load() : hx::NoError;
  // A channel that ended without recording why still ended: callers must
  // not take its end for a success.
  if (reason == hx::NoError) reason = hx::sl_ConnectionClosed;
  switchFromAnyStateToClose(reason);
  bindChannel(SmartPtr<sl::SourceSinkConnector>());
}

void UrpConnection::bindChannel(const SmartPtr<sl::SourceSinkConnector>& channel)
{
  if (mChannel) mChannel->mClosedEvent.disconnect(this);
  mChannel = channel;
  if (mChannel) mChannel->mClosedEvent.connect(this, &UrpConnection::onRawConnectClosed, getThreadInfo());
}

void UrpConnection::onLogicalConnect(int channelId, const std::string& channelName, sl::ConnectorState state)
{
  if (hx::FullLog::isLevelEnabled(hx::LogProfile))
    hx::FullLog(hx::LogProfile, kUrpConnectionSource, 218).stream()
        << ", this: $" << std::hex << reinterpret_cast<std::uintptr_t>(this) << std::dec << " onLogicalConnect( "
        << channelId << ", " << channelName << ", " << static_cast<int>(state);
  if (channelId != getConnectorId()) return;
  if (state == sl::CONNECTOR_GRANTED) mState = URP_CONNECTED;
  if (mState == URP_CONNECTED) reportChannelID();
}

void UrpConnection::switchFromAnyStateToClose(hx::ErrorID error)
{
  mState = URP_CLOSED;
  reportFailure(error);
  clearPendingResultHandlers();
}

void UrpConnection::postResult(const boost::function<void()>& call)
{
  hx::threading::post2thread(getThreadInfo(), SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::wrap(call)));
}

void UrpConnection::stopLimit()
{
  if (mLimitTimer != 0) hx::time::TimeOutTimer::stop(mLimitTimer);
  mLimitTimer = 0;
}

}  // namespace service
