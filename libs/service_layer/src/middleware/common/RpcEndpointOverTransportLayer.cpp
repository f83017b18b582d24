#include "middleware/common/RpcEndpointOverTransportLayer.h"

#include "delegate/FunctorBox.h"
#include "delegate/bind_w_args.h"
#include "log/FullLog.h"
#include "manager/MakeMSVCLikeFuncAndLine.h"
#include "network/NetworkConnectionService.h"
#include "presentation/CompactJsonMember.h"
#include "presentation/JsonMessage.h"
#include "threading/Post.h"
#include "time/Clock.h"
#include "transport/Channels/JSON2TransportLayerAdapter.h"

#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

namespace service::middleware {

namespace {

using Call = SmartPtr<hx::delegate::Foo_w_ArgsBase>;

template <class Map>
std::vector<std::uint32_t> numbersOf(const Map& pending)
{
  std::vector<std::uint32_t> numbers;
  numbers.reserve(pending.size());
  for (const auto& entry : pending) numbers.push_back(entry.first);
  return numbers;
}

}  // namespace

RpcEndpointOverTransportLayer::RpcEndpointOverTransportLayer(SmartPtr<service::NetworkConnectionService> network,
                                                             boost::scoped_ptr<JSON_ChannelFactory>& factory,
                                                             unsigned int timeOutMs)
  : mLiveState(new LiveState), mInbox(std::make_shared<Inbox>()), mJsonMsg(new sl::JsonMessage),
    mLastError(new std::atomic<hx::ErrorID>(hx::NoError))
{
  mChannelFactory.swap(factory);
  set(network);
  setTimeOutMs(timeOutMs);
}

RpcEndpointOverTransportLayer::~RpcEndpointOverTransportLayer()
{
  std::vector<Channel> closing;
  for (const auto& entry : mConnections) closing.push_back(entry.second);
  finish();
  mTimeOutTimer.awaitLastCallAndStop();
  // A channel's close takes more than one step on its network thread; the
  // thread must not stop before the last, or the stack is never released.
  const std::uint64_t until = hx::time::time_ms() + cCloseWaitMs;
  for (const Channel& channel : closing)
    while (channel->state() != sl::CLOSED && hx::time::time_ms() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  closing.clear();
  // Joins the factory's network thread while the endpoint is still whole, so
  // no attempt outcome is made from a half-destroyed endpoint.
  mChannelFactory.reset();
  mNetwork.reset();
  mJsonMsg.reset();
}

void RpcEndpointOverTransportLayer::set(SmartPtr<service::NetworkConnectionService> network)
{
  if (mNetwork) mNetwork->changeSignal().disconnect(this);
  mNetwork = network;
  if (!mNetwork) return;
  mNetwork->changeSignal().connect(this, &RpcEndpointOverTransportLayer::onNetworkConnectionChanged, getThreadInfo());
  mNetwork->notifyChange();
}

void RpcEndpointOverTransportLayer::onShutdownBegin()
{
  RpcEndpoint::onShutdownBegin();
  finish();
}

void RpcEndpointOverTransportLayer::finish()
{
  closeAllConnections();
  mLiveState->mDead = true;
  mTimeOutTimer.stopTimer();
  disconnect_all();
  {
    // A call to take them, if one was queued, has just been cut off with
    // the rest; what it would have taken is dropped, as it was, and the
    // next text posts a call of its own again.
    std::lock_guard<std::mutex> hold(mInbox->mLock);
    mInbox->mEntries.clear();
    mInbox->mTakerQueued = false;
  }
  replyFailureToAllPendingCalls(hx::sl_ObjectIsFinishing);
  if (mNetwork && mChannelFactory && !mChannelFactory->listens())
    mNetwork->onFollowerSession(service::NetworkConnectionService::FollowerSession::Finished);
}

void RpcEndpointOverTransportLayer::reportSession()
{
  if (!mNetwork || !mChannelFactory || mChannelFactory->listens()) return;
  using Session = service::NetworkConnectionService::FollowerSession;
  mNetwork->onFollowerSession(isConnected() ? Session::Connected
                              : isConnecting() ? Session::Connecting
                                               : Session::Down);
}

// ---- calls ---------------------------------------------------------------

void RpcEndpointOverTransportLayer::rpc(const Addr& addr, const std::string& params, const ResultCallback& onResult,
                                        const ErrorCallback& onError)
{
  call(mPendingRpc, addr, params, onResult, onError);
}

void RpcEndpointOverTransportLayer::res(const Addr& addr, const std::string& params, const ResultCallback& onResult,
                                        const ErrorCallback& onError)
{
  call(mPendingRes, addr, params, onResult, onError);
}

void RpcEndpointOverTransportLayer::call(Pending& pending, const Addr& addr, const std::string& params,
                                         const ResultCallback& onResult, const ErrorCallback& onError)
{
  if (mConnections.size() != 1) {
    const hx::ErrorID code = mConnections.empty() ? hx::sl_NotConnectedToServer : hx::sl_ToManyConcurrentConnections;
    if (onError) hx::threading::post2current(Call(hx::delegate::bind_w_args(onError, code)));
    return;
  }
  // After the numbers wrap, one still held by a pending call (a
  // long-lived subscription) would route both calls' replies to one entry.
  while (mPendingRpc.count(mMsgFactory.nextSeq()) != 0 || mPendingRes.count(mMsgFactory.nextSeq()) != 0)
    mMsgFactory.skipSeq();
  const SmartPtr<RpcMsg> msg = mMsgFactory.createOutgoingRpcMsg(addr, params);
  pending.emplace(msg->mId, PendingCall{onResult, onError, hx::time::time_ms()});
  writeJson(msg->asCompactJson());
}

void RpcEndpointOverTransportLayer::writeJson(const Text& text)
{
  text->push_back('\n');
  mConnections.begin()->second->writeJson(text);
  ++mSentMsgs;
}

// ---- following the network -------------------------------------------------

void RpcEndpointOverTransportLayer::onNetworkConnectionChanged()
{
  const bool up = mNetwork && mNetwork->isConnected();
  if (up == mNetworkUp) return;
  closeAllConnections();
  updateSessionState();
  updateConnectAttempt();
  const unsigned int n = mConnectAttempt;
  if (!up || !mChannelFactory) return reportSession();
  RpcEndpointOverTransportLayer* self = this;
  const SmartPtr<hx::threading::ThreadInfo> home = getThreadInfo();
  // Both outcomes come from the factory's network thread; a queued call of
  // an endpoint that disconnected (shutdown) or is being destroyed is
  // dropped.
  (*mChannelFactory)(
      [self, home, n](const Channel& channel) {
        hx::threading::post2thread(home, Call(hx::delegate::bind_w_args(
                                             self, &RpcEndpointOverTransportLayer::onJSONChannelEtablished, channel,
                                             n, home, nullptr)));
      },
      [self, home, n](hx::ErrorID error) {
        hx::threading::post2thread(home, Call(hx::delegate::bind_w_args(
                                             self, &RpcEndpointOverTransportLayer::onJSONChannelFailed, error, n,
                                             home, nullptr)));
      });
  reportSession();
}

void RpcEndpointOverTransportLayer::onJSONChannelEtablished(Channel channel, unsigned int n)
{
  if (n != mConnectAttempt) return;
  addConnection(channel);
  updateProcessedConnectAttempt(n);
  reportSession();
}

void RpcEndpointOverTransportLayer::onJSONChannelFailed(hx::ErrorID, unsigned int n)
{
  if (n != mConnectAttempt) return;
  updateSessionState();
  updateProcessedConnectAttempt(n);
  reportSession();
}

// ---- channels ----------------------------------------------------------------

void RpcEndpointOverTransportLayer::addConnection(const Channel& channel)
{
  if (!channel) return;
  sl::JSON2TransportLayerAdapter* key = channel.get();
  RpcEndpointOverTransportLayer* self = this;
  const SmartPtr<hx::threading::ThreadInfo> home = getThreadInfo();
  const std::shared_ptr<Inbox> inbox = mInbox;
  // The channel is named by its pointer only: a reference here would keep
  // the channel alive through its own receiver. Every receiver is removed
  // (tryCloseConnection) before the endpoint goes.
  channel->registerReceiver([self, home, key, inbox](hx::ErrorID error, Text text) {
    bool post = false;
    {
      std::lock_guard<std::mutex> hold(inbox->mLock);
      inbox->mEntries.push_back(Inbox::Entry{error, std::move(text), key});
      // Texts that come while a call to take them is queued ride on it.
      post = !inbox->mTakerQueued;
      inbox->mTakerQueued = true;
    }
    if (post) self->postTaker(home);
  });
  mConnections[key] = channel;
  postSessionChange();
}

void RpcEndpointOverTransportLayer::tryCloseConnection(sl::JSON2TransportLayerAdapter* channel)
{
  const auto found = mConnections.find(channel);
  if (found == mConnections.end()) return;
  const Channel held = found->second;
  mConnections.erase(found);
  held->resetReceiver();
  held->close(hx::sl_DisconnectByUser);
}

void RpcEndpointOverTransportLayer::closeAllConnections()
{
  std::vector<sl::JSON2TransportLayerAdapter*> keys;
  for (const auto& entry : mConnections) keys.push_back(entry.first);
  for (sl::JSON2TransportLayerAdapter* key : keys) tryCloseConnection(key);
}

void RpcEndpointOverTransportLayer::resetConnection(sl::JSON2TransportLayerAdapter* channel)
{
  tryCloseConnection(channel);
  updateSessionState();
}

void RpcEndpointOverTransportLayer::resetConnections()
{
  closeAllConnections();
  updateSessionState();
}

void RpcEndpointOverTransportLayer::updateSessionState()
{
  mNetworkUp = mNetwork && mNetwork->isConnected();
  if (mConnections.empty()) replyFailureToAllPendingCalls(hx::sl_ConnectionClosed);
  postSessionChange();
}

void RpcEndpointOverTransportLayer::postSessionChange()
{
  const hx::delegate::signal<void()> signal = mSessionChangeEvent;
  hx::threading::post2current(Call(hx::delegate::wrap([signal] { signal(); })));
}

// ---- receiving -------------------------------------------------------------

namespace {

// What a text that could not be dispatched was, for its log line: the
// method it calls when it reads as an object naming one, never any of its
// values. Read afresh, since the endpoint's reused message may still hold
// the text before.
std::string whatIsIn(const std::string& text)
{
  try {
    sl::JsonMessage probe;
    probe.reset(text);
    if (probe.hasRdValue("method")) {
      std::string method;
      probe.ReadStringFromObj("method", method);
      return "a call of " + method;
    }
  } catch (...) {
  }
  return "a message";
}

}  // namespace

void RpcEndpointOverTransportLayer::postTaker(const SmartPtr<hx::threading::ThreadInfo>& home)
{
  hx::threading::post2thread(
      home, Call(hx::delegate::bind_w_args(this, &RpcEndpointOverTransportLayer::takeInbox, home, nullptr)));
}

void RpcEndpointOverTransportLayer::takeInbox()
{
  const boost::shared_ptr<LiveState> live = mLiveState;
  {
    std::lock_guard<std::mutex> hold(mInbox->mLock);
    mInbox->mTakerQueued = false;
  }
  // One text at a time, in order. While one is handled a taker is queued
  // if more wait: an event loop run inside the handling takes them there,
  // in their order, and this loop then finds the inbox emptied.
  while (!live->mDead) {
    Inbox::Entry entry;
    bool post = false;
    {
      std::lock_guard<std::mutex> hold(mInbox->mLock);
      if (mInbox->mEntries.empty()) return;
      entry = std::move(mInbox->mEntries.front());
      mInbox->mEntries.pop_front();
      post = !mInbox->mEntries.empty() && !mInbox->mTakerQueued;
      if (post) mInbox->mTakerQueued = true;
    }
    if (post) postTaker(getThreadInfo());
    // A text may end the endpoint (its callback shuts it down); the entries
    // after it are then dropped, as their own calls would have been.
    onJSON_Msg(entry.mError, std::move(entry.mText), entry.mChannel);
  }
}

void RpcEndpointOverTransportLayer::onJSON_Msg(hx::ErrorID error, Text text, sl::JSON2TransportLayerAdapter* channel)
{
  const auto found = mConnections.find(channel);
  if (found == mConnections.end()) return;
  if (error != hx::NoError || !text) {
    tryCloseConnection(channel);
    updateSessionState();
    return reportSession();
  }
  const Channel held = found->second;
  processReceivedMsg(*text, held);
}

void RpcEndpointOverTransportLayer::processReceivedMsg(const std::string& text, const Channel& channel)
{
  try {
    // A result already in compact form is taken as it came and left out
    // of the parse (an empty array stands in its place): it is read once,
    // not built into a tree that would only be written back into the same
    // text.
    const std::optional<std::string_view> result = sl::CompactJsonMember::find(text, "result");
    if (result) {
      const auto at = static_cast<std::size_t>(result->data() - text.data());
      std::string rest;
      rest.reserve(text.size() - result->size() + 2);
      rest.append(text, 0, at).append("[]").append(text, at + result->size(), std::string::npos);
      mJsonMsg->reset(rest);
    } else {
      mJsonMsg->reset(text);
    }
    if (mJsonMsg->hasRdValue("error"))
      processRpcFailure();
    else if (mJsonMsg->hasRdValue("method"))
      processReceivedRpc(text, channel);
    else if (mJsonMsg->hasRdValue("result"))
      processRpcSuccess(result);
  } catch (...) {
    HX_LOG(hx::LogError) << "could not decode the " << text.size() << " bytes of " << whatIsIn(text);
  }
  ++mRecMsgs;
}

void RpcEndpointOverTransportLayer::processRpcFailure()
{
  RpcErrorMsg msg;
  msg.fromJson(*mJsonMsg);
  if (mPendingRpc.count(msg.mId) != 0)
    replyRpcFailure(msg.mValue, msg.mId);
  else
    replyResFailure(msg.mValue, msg.mId);
}

void RpcEndpointOverTransportLayer::processRpcSuccess(std::optional<std::string_view> result)
{
  RpcSuccessMsg msg;
  msg.fromJson(*mJsonMsg, result);
  if (mPendingRpc.count(msg.mId) != 0)
    replyRpcSuccess(msg.mValue, msg.mId);
  else
    replyResSuccess(msg.mValue, msg.mId);
}

void RpcEndpointOverTransportLayer::processReceivedRpc(const std::string& text, const Channel& channel)
{
  RpcMsg msg;
  msg.fromJson(*mJsonMsg, text);
  const SmartPtr<RpcSuccessMsg> success = MsgFactory::createRpcSuccessMsg(msg.mSender, msg.mId);
  const SmartPtr<RpcErrorMsg> failure = MsgFactory::createRpcFailureMsg(msg.mSender, msg.mId, hx::NoError);
  const boost::shared_ptr<std::atomic<hx::ErrorID>> lastError = mLastError;
  // The answers hold only the reply, the channel and the shared cell, so
  // they may run anywhere and after the endpoint is gone.
  const ResultCallback onResult = [success, lastError, channel](const std::string& result) {
    forewardRpcSuccess(result, success, lastError, channel);
  };
  const ErrorCallback onError = [failure, lastError, channel](hx::ErrorID code) {
    forewardRpcFailure(code, failure, lastError, channel);
  };
  mReceiver.invoke(msg.mAddr.memberMethod(), msg.mSender, msg.mParams, onResult, onError);
}

namespace {

// Writes one answer with the request's id to the channel it came on, or
// drops it when that channel has left CONNECTED; the cell tells which.
template <class Reply, class Value>
void writeAnswer(const SmartPtr<Reply>& reply, const Value& value,
                 const boost::shared_ptr<std::atomic<hx::ErrorID>>& lastError,
                 const RpcEndpointOverTransportLayer::Channel& channel)
{
  if (!channel || channel->state() != sl::CONNECTED) {
    *lastError = hx::sl_ConnectionClosed;
    return;
  }
  const RpcEndpointOverTransportLayer::Text text = reply->asCompactJsonOf(value);
  text->push_back('\n');
  channel->writeJson(text);
  *lastError = hx::NoError;
}

}  // namespace

void RpcEndpointOverTransportLayer::forewardRpcSuccess(const std::string& result, const SmartPtr<RpcSuccessMsg>& reply,
                                                       const boost::shared_ptr<std::atomic<hx::ErrorID>>& lastError,
                                                       const Channel& channel)
{
  writeAnswer(reply, result, lastError, channel);
}

void RpcEndpointOverTransportLayer::forewardRpcFailure(hx::ErrorID code, const SmartPtr<RpcErrorMsg>& reply,
                                                       const boost::shared_ptr<std::atomic<hx::ErrorID>>& lastError,
                                                       const Channel& channel)
{
  writeAnswer(reply, code, lastError, channel);
}

// ---- pending calls ---------------------------------------------------------

namespace {

// Calls one entry's callback (an empty one is skipped) and then, unless
// `keep`, removes the entry; the entry may have gone meanwhile.
template <class Map, class Member, class Value>
void answer(Map& pending, std::uint32_t n, Member member, const Value& value, bool keep)
{
  const auto found = pending.find(n);
  if (found == pending.end()) return;
  const auto callback = found->second.*member;
  if (callback) callback(value);
  if (!keep) pending.erase(n);
}

}  // namespace

void RpcEndpointOverTransportLayer::replyRpcSuccess(const std::string& result, std::uint32_t n)
{
  answer(mPendingRpc, n, &PendingCall::mOnResult, result, false);
}

void RpcEndpointOverTransportLayer::replyRpcFailure(hx::ErrorID code, std::uint32_t n)
{
  answer(mPendingRpc, n, &PendingCall::mOnError, code, false);
}

void RpcEndpointOverTransportLayer::replyResSuccess(const std::string& result, std::uint32_t n)
{
  answer(mPendingRes, n, &PendingCall::mOnResult, result, true);
}

void RpcEndpointOverTransportLayer::replyResFailure(hx::ErrorID code, std::uint32_t n)
{
  answer(mPendingRes, n, &PendingCall::mOnError, code, false);
}

void RpcEndpointOverTransportLayer::replyFailureToAllPendingRpcCalls(hx::ErrorID code)
{
  // The numbers first: a callback may make new calls or end others.
  for (const std::uint32_t n : numbersOf(mPendingRpc)) replyRpcFailure(code, n);
}

void RpcEndpointOverTransportLayer::replyFailureToAllPendingResCalls(hx::ErrorID code)
{
  for (const std::uint32_t n : numbersOf(mPendingRes)) replyResFailure(code, n);
}

void RpcEndpointOverTransportLayer::replyFailureToAllPendingCalls(hx::ErrorID code)
{
  replyFailureToAllPendingRpcCalls(code);
  replyFailureToAllPendingResCalls(code);
}

void RpcEndpointOverTransportLayer::replyFailureToPendingRpcCallsOlderAs(std::uint64_t ms)
{
  const std::uint64_t now = hx::time::time_ms();
  while (const auto n = oldestExpired(mPendingRpc, mMsgFactory.nextSeq(), now, ms))
    replyRpcFailure(hx::sl_TimeOut, *n);
}

void RpcEndpointOverTransportLayer::dropChannelsWithTextsUnfinishedFor(std::uint64_t ms)
{
  const std::uint64_t now = hx::time::time_ms();
  std::vector<sl::JSON2TransportLayerAdapter*> stale;
  for (const auto& entry : mConnections) {
    const std::uint64_t since = entry.second->unfinishedSinceMs();
    if (since == sl::JSON2TransportLayerAdapter::cNoValueOpen || now <= since || now - since <= ms) continue;
    HX_LOG(hx::LogError) << "closing a JSON channel: a text begun " << now - since
                         << " ms ago is still unfinished";
    stale.push_back(entry.first);
  }
  if (stale.empty()) return;
  for (sl::JSON2TransportLayerAdapter* channel : stale) tryCloseConnection(channel);
  updateSessionState();
  reportSession();
}

std::optional<std::uint32_t> RpcEndpointOverTransportLayer::oldestExpired(
    const std::map<std::uint32_t, PendingCall>& pending, std::uint32_t nextSeq, std::uint64_t now, std::uint64_t ms)
{
  if (pending.empty()) return std::nullopt;
  auto oldest = pending.lower_bound(nextSeq);
  if (oldest == pending.end()) oldest = pending.begin();
  if (now - oldest->second.mCreated <= ms) return std::nullopt;
  return oldest->first;
}

// ---- time-out --------------------------------------------------------------

void RpcEndpointOverTransportLayer::setTimeOutMs(unsigned int ms)
{
  if (ms == mTimeOutMs) return;
  mTimeOutMs = ms;
  mTimeOutTimer.awaitLastCallAndStop();
  if (mLiveState->mDead) return;
  mTimeOutTimer.start(
      Call(hx::delegate::bind_w_args(&RpcEndpointOverTransportLayer::invokeReplyFailureToPendingRpcCallsOlderAs, this,
                                     ms, mLiveState, getThreadInfo(), nullptr)),
      ms / 10 + 10, MakeMSVCLikeFuncAndLine(__PRETTY_FUNCTION__, __LINE__), hx::time::LayerTimer::QUEUE_NORMAL);
}

void RpcEndpointOverTransportLayer::invokeReplyFailureToPendingRpcCallsOlderAs(RpcEndpointOverTransportLayer* endpoint,
                                                                            unsigned int ms,
                                                                            boost::shared_ptr<LiveState> live)
{
  if (live->mDead) return;
  endpoint->replyFailureToPendingRpcCallsOlderAs(ms);
  endpoint->dropChannelsWithTextsUnfinishedFor(ms);
}

}  // namespace service::middleware
