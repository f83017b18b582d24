#pragma once
// service::middleware::RpcEndpointOverTransportLayer: the JSON-RPC endpoint
// over one JSON channel of the transport layers, one compact JSON text per
// line.
//
// It follows a network connection service: when that reports connected,
// the endpoint asks its channel factory for a channel (one attempt per
// change; outcomes of outdated attempts are dropped); when it reports a
// loss, the endpoint closes its channels and fails what is pending with
// sl_ConnectionClosed. It never retries on its own: after each change of
// its session it tells the network connection service (onFollowerSession:
// connected, connecting, down; finished at shutdown), which may go down and
// up to have it ask again. An endpoint whose factory listens tells nothing.
//
// Calls are written only while exactly one channel is open; otherwise they
// fail with sl_NotConnectedToServer (none) or sl_ToManyConcurrentConnections
// (more, a listening owner added them), posted to the calling thread and
// using no sequence number. Replies are matched by sequence number alone.
// One-shot calls older than the reply time-out fail with sl_TimeOut, checked
// every time-out / 10 + 10 ms on the monotonic clock (hx::time::time_ms), so
// setting the wall clock neither stops nor hastens time-outs.
// Subscriptions never time out. After the numbers wrap, a number still held
// by a pending call is passed over. The same check ends a channel on which a
// text has been begun and not completed for longer than the reply time-out
// (one error line), as if the channel had been lost: no reply could come on
// it any more.
//
// Received texts: an object with "error" is an error reply (also when it has
// "result"), else with "method" a call for the handlers, else with "result"
// a success reply; anything else is ignored. A text that cannot be read or
// dispatched (no JSON object, wrong shape, an exception from a callback or
// handler) is dropped with one error line, "could not decode the <n> bytes
// of a call of <method>" when the text names a method, else "... of a
// message": the text may carry a password in positional params, so the line
// never shows it. Every text counts in recMsgs(). A received call for an unknown member text is
// answered sl_UnknownMethod; the endpoint part of its address is not looked
// at. Handlers get the request's sender; their answer callbacks may run on
// any thread, any number of times, after the endpoint is gone: an answer
// whose channel has left CONNECTED is dropped and lastError() then reads
// sl_ConnectionClosed.
//
// Shutdown (onShutdownBegin) and destruction close every channel
// (sl_DisconnectByUser), stop the time-outs, stop following the network and
// fail every pending one-shot call, then every subscription, with
// sl_ObjectIsFinishing, lowest number first.
//
// Thread rule: bound to the thread that creates it, which must have a
// queue; network changes, attempt outcomes, received texts and time-out
// checks reach it as queued calls there. The endpoint's own state has no
// locks. Received texts are handed over through one small inbox under a
// lock of its own: a channel's network thread appends each text and posts
// one call to take them only when the inbox was empty, so that a stream
// of replies costs a queued call or two per read, not one per text. The
// texts are handled one by one in their order, and while one is handled a
// call to take the next is queued, so that an event loop run inside its
// handling still gets the texts behind it, as their own calls would have.
#include "delegate/SmartPtr.h"
#include "middleware/common/JSON_ChannelFactory.h"
#include "middleware/common/MsgFactory.h"
#include "middleware/common/RpcEndpoint.h"
#include "time/PeriodicTimer.h"

#include <boost/scoped_ptr.hpp>
#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace sl {
class JSON2TransportLayerAdapter;
class JsonMessage;
}  // namespace sl

namespace service {
class NetworkConnectionService;
}

namespace service::middleware {

class RpcEndpointOverTransportLayer : public RpcEndpoint {
public:
  using Channel = SmartPtr<sl::JSON2TransportLayerAdapter>;
  using Text = boost::shared_ptr<std::string>;

  // How long destruction waits for its channels to finish closing.
  static constexpr std::uint64_t cCloseWaitMs = 2000;

  struct PendingCall {
    ResultCallback mOnResult;
    ErrorCallback mOnError;
    // hx::time::time_ms() when the call was recorded.
    std::uint64_t mCreated = 0;
  };
  // Shared with queued time-out checks, which do nothing once it is set.
  struct LiveState {
    bool mDead = false;
  };
  // What the channels received and the endpoint has not taken yet, oldest
  // first; shared with the channels' receivers.
  struct Inbox {
    struct Entry {
      hx::ErrorID mError;
      Text mText;
      sl::JSON2TransportLayerAdapter* mChannel;
    };
    std::mutex mLock;
    std::deque<Entry> mEntries;
    // A call to take entries is queued and has not begun.
    bool mTakerQueued = false;
  };

  // Takes the factory over (the caller's pointer is left empty), follows
  // `network` and sets the reply time-out.
  RpcEndpointOverTransportLayer(SmartPtr<service::NetworkConnectionService> network,
                                boost::scoped_ptr<JSON_ChannelFactory>& factory, unsigned int timeOutMs);
  ~RpcEndpointOverTransportLayer() override;

  // Follows `network` (its change signal, on this endpoint's thread) and
  // has it notify, so that its current state is evaluated.
  void set(SmartPtr<service::NetworkConnectionService> network);

  void onShutdownBegin() override;
  void rpc(const Addr& addr, const std::string& params, const ResultCallback& onResult,
           const ErrorCallback& onError) override;
  void res(const Addr& addr, const std::string& params, const ResultCallback& onResult,
           const ErrorCallback& onError) override;
  hx::delegate::signal<void()>& sessionChangeEvent() override { return mSessionChangeEvent; }
  bool isConnecting() const override { return mConnectAttempt != mProcessedConnectAttempt; }
  bool isConnected() const override { return !mConnections.empty(); }
  const std::string& home() const override { return mMsgFactory.home(); }
  void home(const std::string& name) override { mMsgFactory.setHome(name); }
  unsigned int sentMsgs() const override { return mSentMsgs; }
  unsigned int recMsgs() const override { return mRecMsgs; }
  hx::ErrorID lastError() const override { return *mLastError; }
  void lastError(hx::ErrorID code) { *mLastError = code; }
  // The same value again changes nothing; otherwise the check restarts
  // with the new period and runs once at once.
  void setTimeOutMs(unsigned int ms) override;
  unsigned int timeOutMs() const { return mTimeOutMs; }

  // Channels (also for owners of listening endpoints).
  void addConnection(const Channel& channel);
  void tryCloseConnection(sl::JSON2TransportLayerAdapter* channel);
  void closeAllConnections();
  void resetConnection(sl::JSON2TransportLayerAdapter* channel);
  void resetConnections();
  void updateSessionState();
  void updateConnectAttempt() { ++mConnectAttempt; }
  void updateProcessedConnectAttempt(unsigned int n) { mProcessedConnectAttempt = n; }

  // Pending calls; a number in neither map is ignored.
  void replyRpcSuccess(const std::string& result, std::uint32_t n);
  void replyRpcFailure(hx::ErrorID code, std::uint32_t n);
  void replyResSuccess(const std::string& result, std::uint32_t n);
  void replyResFailure(hx::ErrorID code, std::uint32_t n);
  void eraseRpc(std::uint32_t n) { mPendingRpc.erase(n); }
  void eraseRes(std::uint32_t n) { mPendingRes.erase(n); }
  void replyFailureToAllPendingRpcCalls(hx::ErrorID code);
  void replyFailureToAllPendingResCalls(hx::ErrorID code);
  void replyFailureToAllPendingCalls(hx::ErrorID code);
  // Fails the one-shot calls older than `ms`, oldest first, stopping at the
  // first that is young enough.
  void replyFailureToPendingRpcCallsOlderAs(std::uint64_t ms);
  // Closes the channels whose open text began more than `ms` ago, then
  // tells the session's change as after a loss.
  void dropChannelsWithTextsUnfinishedFor(std::uint64_t ms);

  // The number of the oldest one-shot call in `pending` older than `ms` at
  // `now`, if there is one. Until the numbers wrap the oldest call has the
  // lowest number; after it, those from `nextSeq` on (sent before the
  // wrap) are older than the rest. Looks at one entry.
  static std::optional<std::uint32_t> oldestExpired(const std::map<std::uint32_t, PendingCall>& pending,
                                                    std::uint32_t nextSeq, std::uint64_t now, std::uint64_t ms);

  // The received-text path (a channel's text on this thread).
  void processReceivedMsg(const std::string& text, const Channel& channel);

  MsgFactory& msgFactory() { return mMsgFactory; }
  std::size_t pendingRpcCount() const { return mPendingRpc.size(); }
  std::size_t pendingResCount() const { return mPendingRes.size(); }
  unsigned int connectAttempt() const { return mConnectAttempt; }

private:
  using Pending = std::map<std::uint32_t, PendingCall>;

  void call(Pending& pending, const Addr& addr, const std::string& params, const ResultCallback& onResult,
            const ErrorCallback& onError);
  void writeJson(const Text& text);
  void onNetworkConnectionChanged();
  void onJSONChannelEtablished(Channel channel, unsigned int n);
  void onJSONChannelFailed(hx::ErrorID error, unsigned int n);
  void onJSON_Msg(hx::ErrorID error, Text text, sl::JSON2TransportLayerAdapter* channel);
  // Takes what the inbox holds and hands each entry to onJSON_Msg in order.
  void takeInbox();
  void postTaker(const SmartPtr<hx::threading::ThreadInfo>& home);
  // `text` is the received text; `result` the compact result found in it,
  // which mJsonMsg holds as an empty array.
  void processRpcFailure();
  void processRpcSuccess(std::optional<std::string_view> result);
  void processReceivedRpc(const std::string& text, const Channel& channel);
  void postSessionChange();
  void reportSession();
  void finish();

  static void invokeReplyFailureToPendingRpcCallsOlderAs(RpcEndpointOverTransportLayer* endpoint, unsigned int ms,
                                                         boost::shared_ptr<LiveState> live);
  static void forewardRpcSuccess(const std::string& result, const SmartPtr<RpcSuccessMsg>& reply,
                                 const boost::shared_ptr<std::atomic<hx::ErrorID>>& lastError, const Channel& channel);
  static void forewardRpcFailure(hx::ErrorID code, const SmartPtr<RpcErrorMsg>& reply,
                                 const boost::shared_ptr<std::atomic<hx::ErrorID>>& lastError, const Channel& channel);

  MsgFactory mMsgFactory;
  Pending mPendingRpc;
  Pending mPendingRes;
  hx::time::PeriodicTimer mTimeOutTimer;
  unsigned int mTimeOutMs = 0xFFFFFFFFu;
  unsigned int mSentMsgs = 0;
  unsigned int mRecMsgs = 0;
  boost::shared_ptr<LiveState> mLiveState;
  std::shared_ptr<Inbox> mInbox;
  hx::delegate::signal<void()> mSessionChangeEvent;
  SmartPtr<service::NetworkConnectionService> mNetwork;
  bool mNetworkUp = false;
  unsigned int mConnectAttempt = 0;
  unsigned int mProcessedConnectAttempt = 0;
  boost::scoped_ptr<JSON_ChannelFactory> mChannelFactory;
  std::map<sl::JSON2TransportLayerAdapter*, Channel> mConnections;
  SmartPtr<sl::JsonMessage> mJsonMsg;
  boost::shared_ptr<std::atomic<hx::ErrorID>> mLastError;
};

}  // namespace service::middleware
