#pragma once
// service::UrpConnection: one logical URP connection of a viewer to one peer
// address (server and port). It opens one binary RPC channel, straight to a
// local address or through the SOCKS5 port of the server connection with
// the destination's passphrase as session token, joins it to the viewer's
// URP hub, waits until the viewer's RPC server reports the channel's route,
// and then answers every caller with the channel id. Callers that received
// an id are told once more, with the close reason, when the channel ends.
// A connection is used once: idle, connecting, connected, closed for good.
//
// Thread rule: construct, call and destroy it on one thread with a queue
// (the endpoint's). The factory's results, the channel's closed event and
// the server's changed-route event are delivered there; every result is
// posted there, never given from inside a call. No lock of its own.
//
// Bad input: an empty server text or a port not above 0 gives
// sl_InvalidServerAddress to that caller alone. A raw connect (TCP, SOCKS5
// and token handshakes) that has not finished after rawConnectLimitMs()
// closes the channel and gives every caller sl_TimeOut, so that a silent
// proxy or peer cannot keep callers waiting for good.
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "policies/SingleThreadPolicy.h"
#include "transport/AsioForward.h"
#include "transport/Url.h"

#include <boost/function.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace sl {
class RPC_Server;
class SourceSink2TransportLayerAdapter;
class SourceSinkChannelFactory;
class SourceSinkConnector;
class TypeRepository;
class UrpHub;
enum ConnectorState : int;
}  // namespace sl

namespace service {

class NetworkConnectionService;
class ServiceRepository;

class UrpConnection : public hx::SingleThreadPolicy, public hx::delegate::CallBack, public hx::smart_ptr::Obj {
public:
  enum State : std::uint32_t {
    URP_IDLE = 0,
    URP_RAW_CONNECTING = 1,
    URP_RAW_CONNECTED = 2,
    URP_CONNECTED = 3,
    URP_CLOSED = 4,
  };

  using OnChannelId = boost::function<void(int)>;
  using OnFailure = boost::function<void(hx::ErrorID)>;

  // One caller: the address it asked for and its two callbacks.
  struct ResultHandler {
    ResultHandler(const sl::Url& url, const OnChannelId& onSuccess, const OnFailure& onFailure)
        : mUrl(url), mOnSuccess(onSuccess), mOnFailure(onFailure)
    {
    }
    sl::Url mUrl;
    OnChannelId mOnSuccess;
    OnFailure mOnFailure;
  };
  using Handlers = std::deque<ResultHandler>;

  // The limit of one raw connect: the channel's own reply time-out.
  static constexpr unsigned cRawConnectLimitMs = 15000;
  // The limit connections started from now on use; returns the previous
  // one. Tests shorten it.
  static unsigned setRawConnectLimitMs(unsigned ms);
  static unsigned rawConnectLimitMs();

  // The server connection is taken from `services` (it may be missing; the
  // SOCKS5 route then fails with the factory's error for an empty URL).
  UrpConnection(ServiceRepository& services, sl::RPC_Server& server, sl::UrpHub& hub);
  // Drops both queues without calling anything.
  ~UrpConnection() override;
  UrpConnection(const UrpConnection&) = delete;
  UrpConnection& operator=(const UrpConnection&) = delete;

  // Asks for the logical connection; the channel id or the failure reason
  // arrive later on this thread.
  void connect(const sl::Url& url, const OnChannelId& onSuccess, const OnFailure& onFailure);
  // Closes the bound channel with sl_DisconnectByUser; nothing without one.
  void close();

  bool isClosed() const { return mState == URP_CLOSED; }
  bool is(State state) const { return mState == state; }
  bool atLeast(State state) const { return mState >= state; }
  void set(State state) { mState = state; }
  State state() const { return mState; }

  // The bound channel's id; -2 without one.
  int getConnectorId() const;
  sl::RPC_Server& rpcServer() const { return mServer; }
  const SmartPtr<sl::TypeRepository>& typeRepository() const;

  // Sets finishing, disconnects every signal and deletes the channel
  // factory; queued handlers stay and are never called. Only the first call
  // reaches the RPC server: after it the server may be gone.
  void exit();

  void awaitClose(const ResultHandler& handler);
  void reportChannelID();
  void reportFailure(hx::ErrorID error);
  void reportFailure(const Handlers& handlers, hx::ErrorID error);
  void clearPendingResultHandlers() { clearPendingHandlers(mPending); }
  void clearPendingCloseHandlers() { clearPendingHandlers(mAwaitingClose); }
  static void clearPendingHandlers(Handlers& handlers) { handlers.clear(); }

  std::size_t pendingHandlers() const { return mPending.size(); }
  std::size_t closeHandlers() const { return mAwaitingClose.size(); }

private:
  // The adapter a stack builder made, for the limit to close while the
  // handshakes still run; written on the network thread.
  struct RawAttempt;

  void saveConnectResultHandler(const sl::Url& url, const OnChannelId& onSuccess, const OnFailure& onFailure);
  void rawConnectLocal(const sl::Url& url);
  void rawConnectServerOverSocks5(const sl::Url& url);
  using StackBuilder = boost::function<void(SmartPtr<sl::SourceSink2TransportLayerAdapter>*, sl::TcpSocket*)>;
  void startRaw(const sl::Url& through, const StackBuilder& builder);
  void onRawConnected(const SmartPtr<sl::SourceSinkConnector>& channel);
  void onRawConnectFailed(hx::ErrorID error);
  void onRawConnectClosed(sl::SourceSinkConnector* channel);
  void onRawConnectLimit();
  void bindChannel(const SmartPtr<sl::SourceSinkConnector>& channel);
  void onLogicalConnect(int channelId, const std::string& channelName, sl::ConnectorState state);
  void switchFromAnyStateToClose(hx::ErrorID error);
  // Runs `call` later on this thread.
  void postResult(const boost::function<void()>& call);
  void stopLimit();

  sl::RPC_Server& mServer;
  sl::UrpHub& mHub;
  SmartPtr<NetworkConnectionService> mNetwork;
  SmartPtr<sl::SourceSinkConnector> mChannel;
  SmartPtr<sl::SourceSinkChannelFactory> mFactory;
  Handlers mPending;
  Handlers mAwaitingClose;
  State mState = URP_IDLE;
  bool mInitialized = false;
  bool mFinishing = false;
  bool mExited = false;
  // Shared with the calls posted to this thread; false once the connection goes.
  std::shared_ptr<bool> mAlive;
  std::shared_ptr<RawAttempt> mAttempt;
  long mLimitTimer = 0;
};

}  // namespace service
