#include "transport/Channels/SourceSink2TransportLayerAdapter.h"

#include "delegate/bind_w_args.h"
#include "log/FullLog.h"
#include "presentation/AddressLabel.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/TransportProperties.h"
#include "threading/ThreadInfo.h"
#include "time/Clock.h"
#include "transport/Channels/BinaryChannelCommands.h"
#include "transport/Channels/BinaryWireFormat.h"
#include "transport/Channels/FlowControl.h"
#include "transport/TransportLayerContext.h"

#include <zlib.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace sl {
namespace {

using Wire = BinaryWireFormat;
using Call = SmartPtr<hx::delegate::Foo_w_ArgsBase>;

constexpr int cWindowBits = 14;
constexpr int cMemoryLevel = 7;

PriorityLevel clampPriority(PriorityLevel level) { return std::clamp(level, 0, 8); }

PriorityLevel priorityOf(const SerialScatterGather& message)
{
  PriorityLevel level = message.mPriorityLevel;
  std::lock_guard<hx::threading::Lockable> hold(TransportProperties::g_lock);
  if (message.mApplicationProperties) level = std::max(level, message.mApplicationProperties->mPriority);
  if (message.mStackProperties) level = std::max(level, message.mStackProperties->mPriority);
  return clampPriority(level);
}

}  // namespace

SourceSink2TransportLayerAdapter* SourceSink2TransportLayerAdapter::create_wCompression(ConnectorBehaviour behaviour,
                                                                                      COMPRESSION_LEVEL level,
                                                                                      ProtocolVersion version)
{
  auto* adapter = new SourceSink2TransportLayerAdapter(behaviour, version);
  adapter->enableCompression(level);
  return adapter;
}

SourceSink2TransportLayerAdapter* SourceSink2TransportLayerAdapter::create_woCompression(ConnectorBehaviour behaviour,
                                                                                       ProtocolVersion version)
{
  auto* adapter = new SourceSink2TransportLayerAdapter(behaviour, version);
  adapter->disableCompression();
  return adapter;
}

SourceSink2TransportLayerAdapter::SourceSink2TransportLayerAdapter(ConnectorBehaviour behaviour,
                                                                   ProtocolVersion version)
    : SourceSinkConnector(ChannelAttributes{behaviour, "SourceSink2TransportLayerAdapter",
                                            SmartPtr<hx::threading::ThreadInfo>()}),
      mProtocolVersion(version),
      mMaxMessageBytes(Wire::cMaxMessageBytes)
{
  setWorkThread(mContext->workerThread());
  mLastActivityMs = hx::time::time_ms();
  mFlowControl = std::make_unique<FlowControl>();
  installTimoutCheck();
}

SourceSink2TransportLayerAdapter::~SourceSink2TransportLayerAdapter()
{
  releaseTimoutCheck();
  hx::delegate::CallBack::disconnect_all();
  releaseCompressionObjects();
  mFlowControl.reset();
}

// ---- compression

void SourceSink2TransportLayerAdapter::enableCompression(COMPRESSION_LEVEL level)
{
  releaseCompressionObjects();
  mCompressionDisabled = false;
  mCompressionLevel = level;
  createCompressionObjects();
}

void SourceSink2TransportLayerAdapter::disableCompression()
{
  releaseCompressionObjects();
  mCompressionDisabled = true;
  mCompressionLevel = 0;
}

void SourceSink2TransportLayerAdapter::createCompressionObjects()
{
  mCompressionState.fill(0);
  for (auto& stream : mDeflateStreams) stream = std::make_unique<z_stream>();
  for (auto& stream : mInflateStreams) stream = std::make_unique<z_stream>();
}

void SourceSink2TransportLayerAdapter::releaseCompressionObjects()
{
  releaseCompressionStates();
  for (auto& stream : mDeflateStreams) stream.reset();
  for (auto& stream : mInflateStreams) stream.reset();
}

void SourceSink2TransportLayerAdapter::releaseCompressionStates()
{
  for (PriorityLevel p = 0; p < Wire::cPriorities; ++p) releaseCompressionStates(p);
}

void SourceSink2TransportLayerAdapter::releaseCompressionStates(PriorityLevel priority)
{
  const auto p = static_cast<std::size_t>(priority);
  if (mCompressionState[p] == 2) {
    inflateEnd(mInflateStreams[p].get());
    deflateEnd(mDeflateStreams[p].get());
  }
  mCompressionState[p] = 0;
}

bool SourceSink2TransportLayerAdapter::initializeCompressionState(PriorityLevel priority)
{
  const auto p = static_cast<std::size_t>(priority);
  if (mCompressionState[p] == 2) return true;
  if (mCompressionState[p] == 1 || !mDeflateStreams[p]) return false;
  mCompressionState[p] = 1;
  z_stream* deflater = mDeflateStreams[p].get();
  *deflater = z_stream{};
  const int r = deflateInit2(deflater, mCompressionLevel, Z_DEFLATED, cWindowBits, cMemoryLevel, Z_DEFAULT_STRATEGY);
  if (r != Z_OK) {
    HX_LOG(hx::LogError) << "deflateInit2 returned error: " << r << (deflater->msg ? deflater->msg : "")
                         << ", close the stack!";
    return false;
  }
  z_stream* inflater = mInflateStreams[p].get();
  *inflater = z_stream{};
  if (inflateInit2(inflater, cWindowBits) != Z_OK) {
    HX_LOG(hx::LogError) << "inflateInit2 returned error, close the stack!";
    deflateEnd(deflater);
    return false;
  }
  mCompressionState[p] = 2;
  return true;
}

// ---- opening and closing

void SourceSink2TransportLayerAdapter::accept(const SuccessCallback& onSuccess, const ErrorCallback& onError)
{
  open(Opening::Accept, onSuccess, onError);
}

void SourceSink2TransportLayerAdapter::connect(const SuccessCallback& onSuccess, const ErrorCallback& onError)
{
  open(Opening::Connect, onSuccess, onError);
}

void SourceSink2TransportLayerAdapter::open(Opening how, const SuccessCallback& onSuccess, const ErrorCallback& onError)
{
  if (!withinWorkerThread()) {
    mContext->postCall(Call(hx::delegate::bind_w_args(this, &SourceSink2TransportLayerAdapter::open, how, onSuccess,
                                                      onError, mContext->workerThread(), nullptr)));
    return;
  }
  // Each connection starts both ends with fresh streams.
  releaseCompressionStates();
  Call connected(hx::delegate::bind_w_args(this, &SourceSink2TransportLayerAdapter::onConnected, onSuccess, nullptr,
                                           nullptr));
  const SuccessCallback continuation = [connected] { connected->deliver(); };
  if (how == Opening::Connect)
    mLower->connect(continuation, onError);
  else
    mLower->accept(continuation, onError);
}

void SourceSink2TransportLayerAdapter::onConnected(const SuccessCallback& onSuccess)
{
  mLastActivityMs = hx::time::time_ms();
  mAdapterState.store(CONNECTED);
  if (mProtocolVersion > PROTOCOL_VERSION_0) addFrontAndProcess(Command::createGreetingRequest(*this));
  if (!onSuccess.empty()) onSuccess();
}

void SourceSink2TransportLayerAdapter::close(hx::ErrorID reason)
{
  if (!withinWorkerThread()) {
    mContext->postCall(Call(hx::delegate::bind_w_args(this, &SourceSink2TransportLayerAdapter::closeOnWorker, reason,
                                                      mContext->workerThread(), nullptr)));
    return;
  }
  closeOnWorker(reason);
}

void SourceSink2TransportLayerAdapter::closeOnWorker(hx::ErrorID reason)
{
  if (mLower) mLower->close(reason);
}

void SourceSink2TransportLayerAdapter::onClose(hx::ErrorID reason)
{
  mLastActivityMs = hx::time::time_ms();
  // Only the worker writes the close error, so merging a copy is safe.
  hx::ErrorID error = mCloseError.load();
  hx::merge(&error, reason);
  mCloseError.store(error);
  mAdapterState.store(CLOSED);
  mClosedEvent(this);
}

bool SourceSink2TransportLayerAdapter::isConnected() const { return mAdapterState.load() == CONNECTED; }

bool SourceSink2TransportLayerAdapter::isClosed() const { return mAdapterState.load() == CLOSED; }

void SourceSink2TransportLayerAdapter::failProtocol(hx::ErrorID reason, const char* what)
{
  if (mRefused) return;
  HX_LOG(hx::LogError) << "closing a binary channel: " << what << " (" << reason << ")";
  mRefused = true;
  mReadBuffer = hx::mem::MemoryAtomList();
  mIncomingCmd = SmartPtr<Command>();
  mIncomingMsg = hx::mem::MemoryAtomList();
  mHasIncomingMsg = false;
  mReceiveQueue.clear();
  mReceiveQueueBytes = 0;
  mSendQueue.clear();
  closeOnWorker(reason);
}

// ---- sending

void SourceSink2TransportLayerAdapter::onWriteEvent(SmartPtr<SerialScatterGather>& message)
{
  if (!withinWorkerThread()) {
    const SmartPtr<SerialScatterGather> held = message;
    mContext->postCall(Call(hx::delegate::bind_w_args(this, &SourceSink2TransportLayerAdapter::sendMessage, held,
                                                      mContext->workerThread(), nullptr)));
    return;
  }
  sendMessage(message);
}

void SourceSink2TransportLayerAdapter::sendMessage(const SmartPtr<SerialScatterGather>& message)
{
  if (!message || mRefused || mAdapterState.load() != CONNECTED) return;
  const PriorityLevel priority = priorityOf(*message);
  hx::mem::MemoryAtomList body;
  if (!appendMsgBody(*message, priority, body)) return;
  if (mProtocolVersion == PROTOCOL_VERSION_1)
    handleWriteEvent_v_1(body, priority);
  else if (mProtocolVersion == PROTOCOL_VERSION_0)
    handleWriteEvent_v_0(body, priority);
}

bool SourceSink2TransportLayerAdapter::appendMsgBody(const SerialScatterGather& message, PriorityLevel priority,
                                                     hx::mem::MemoryAtomList& body)
{
  hx::mem::MemoryAtomList xml(message.mXml);
  const std::uint32_t xmlSize = xml.size();
  if (!mCompressionDisabled && Wire::compressionPaysOff(xmlSize)) {
    // A stream out of step with the peer's would corrupt every later
    // message of this priority: the channel ends instead.
    if (!initializeCompressionState(priority)) {
      failProtocol(hx::sl_DataContentError, "no compression stream");
      return false;
    }
    if (xml.compress(mDeflateStreams[static_cast<std::size_t>(priority)].get(), Z_SYNC_FLUSH) != hx::NoError) {
      failProtocol(hx::sl_DataContentError, "a deflate failure");
      return false;
    }
  }
  Wire::BodyHeader header;
  header.xmlSize = xmlSize;
  header.storedSize = xml.size();
  header.priority = priority;
  Wire::appendBodyHeader(body, header);
  body.push_back(xml);
  // A view of the binary part straight into the body (its blocks shared).
  message.mBinary.peek_front(body, message.mBinary.size());
  return true;
}

bool SourceSink2TransportLayerAdapter::handleWriteEvent_v_0(hx::mem::MemoryAtomList& body, PriorityLevel priority)
{
  if (body.size() > Wire::cMaxVersion0Payload) {
    // Its header cannot announce it; a wrong one would garble the stream.
    failProtocol(hx::sl_DataContentError, "a message too large for protocol version 0");
    return false;
  }
  addBack(Command::createFullMessage(*this, body, priority));
  processSendQueue();
  return true;
}

void SourceSink2TransportLayerAdapter::handleWriteEvent_v_1(hx::mem::MemoryAtomList& body, PriorityLevel priority)
{
  while (!body.empty()) addBack(Command::createMessagePart(*this, body, priority));
  processSendQueue();
}

void SourceSink2TransportLayerAdapter::addBack(const SmartPtr<Command>& command) { mSendQueue.push_back(command); }

void SourceSink2TransportLayerAdapter::addFrontAndProcess(const SmartPtr<Command>& command)
{
  mSendQueue.push_front(command);
  processSendQueue();
}

void SourceSink2TransportLayerAdapter::processSendQueue()
{
  while (!mSendQueue.empty()) {
    const SmartPtr<Command> command = mSendQueue.front();
    mSendQueue.pop_front();
    command->send();
  }
}

void SourceSink2TransportLayerAdapter::write(PriorityLevel priority, std::uint16_t packageId,
                                             hx::mem::MemoryAtomList& package)
{
  if (!mLower) return;
  const std::uint32_t size = package.size();
  mFlowControl->recordOutgoingPackage(priority, packageId, size);
  // The layer beneath lives no longer than this adapter, which owns it.
  mLower->write(package, [priority, size](hx::ErrorID result) { onWritten(result, priority, size); });
}

void SourceSink2TransportLayerAdapter::onWritten(hx::ErrorID, PriorityLevel, unsigned int) {}

std::uint16_t SourceSink2TransportLayerAdapter::nextPackageID() { return mFlowControl->createPackageId(); }

void SourceSink2TransportLayerAdapter::onReceipt(std::uint16_t packageId, const hx::time::DateTime& stamp)
{
  mFlowControl->recordIncomingReceipt(packageId, stamp);
}

unsigned int SourceSink2TransportLayerAdapter::getPendingBytes(PriorityLevel level) const
{
  const std::uint64_t pending = mFlowControl->pendingBytes(level);
  return pending > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned int>(pending);
}

void SourceSink2TransportLayerAdapter::logProfile(PriorityLevel level)
{
  if (!withinWorkerThread()) {
    mContext->postCall(Call(hx::delegate::bind_w_args(this, &SourceSink2TransportLayerAdapter::logProfileOnWorker,
                                                      level, mContext->workerThread(), nullptr)));
    return;
  }
  logProfileOnWorker(level);
}

void SourceSink2TransportLayerAdapter::logProfileOnWorker(PriorityLevel level)
{
  mFlowControl->logProfile(level);
  if (mLower) mLower->logProfile();
}

// ---- receiving

void SourceSink2TransportLayerAdapter::onReadable() { readAll(); }

void SourceSink2TransportLayerAdapter::readAll()
{
  // The commands may close the stack; the adapter stays until the loop ends.
  const SmartPtr<SourceSink2TransportLayerAdapter> self(this);
  if (mRefused || !mLower) return;
  // Everything the layer beneath holds comes over in one move, and the
  // packages are cut out of it here: the header bytes are copied out, only
  // a payload becomes a list of its own. Three reads from beneath per
  // package made and dropped a slice each.
  if (mLower->readAll(&mReadBuffer) != hx::NoError) return;
  while (!mRefused && mLower) {
    if (mReadState == 0) {
      if (mReadBuffer.size() < 4) return;
      mHeaderWord = Wire::readBigEndian32(mReadBuffer);
      if (!Wire::isKnownPackage(mHeaderWord)) {
        failProtocol(hx::sl_UnsupportedProtocol, "an unknown package version or command");
        return;
      }
      if (mHeaderWord < Wire::cVersion1Word) mIncomingCmd = receivedCommand(Wire::CMD_FULL_MESSAGE, 0xFFFF);
      mReadState = 1;
    }
    if (mReadState == 1) {
      if (Wire::versionFrom(mHeaderWord) == 1) {
        if (mReadBuffer.size() < 2) return;
        const std::uint16_t id = Wire::readBigEndian16(mReadBuffer);
        mIncomingCmd = receivedCommand(Wire::commandFrom(mHeaderWord), id);
      }
      mReadState = 2;
    }
    const unsigned size = Wire::packageSizeFrom(mHeaderWord);
    if (mReadBuffer.size() < size) return;
    const SmartPtr<Command> command = mIncomingCmd;
    // One list serves every payload: what a command took over left it a
    // fresh empty slice, what it left behind is dropped.
    if (!mPayload.empty()) mPayload.pop_front(mPayload.size());
    mReadBuffer.pop_front(mPayload, size);
    prepareToRdNextPackage();
    command->process(mPayload);
  }
}

SmartPtr<SourceSink2TransportLayerAdapter::Command> SourceSink2TransportLayerAdapter::receivedCommand(unsigned command,
                                                                                                   std::uint16_t id)
{
  // A received package's command lives only while the package is processed;
  // the object serves the next package of its number unless someone still
  // holds it.
  if (command >= mReceivedCommands.size()) return Command::createCommand(*this, command, id);
  SmartPtr<Command>& kept = mReceivedCommands[command];
  if (!kept || kept->refCount() != 1) {
    kept = Command::createCommand(*this, command, id);
    return kept;
  }
  kept->incomingPackageID(id);
  return kept;
}

void SourceSink2TransportLayerAdapter::prepareToRdNextPackage()
{
  mHeaderWord = 0;
  mIncomingCmd = SmartPtr<Command>();
  mReadState = 0;
}

bool SourceSink2TransportLayerAdapter::fitsIncomingMsg(const hx::mem::MemoryAtomList& part)
{
  if (mRefused) return false;
  if (std::uint64_t(mIncomingMsg.size()) + part.size() > mMaxMessageBytes) {
    failProtocol(hx::sl_DataContentError, "a message past the size limit");
    return false;
  }
  return true;
}

bool SourceSink2TransportLayerAdapter::appendToIncomingMsg(hx::mem::MemoryAtomList& part)
{
  if (!fitsIncomingMsg(part)) return false;
  mHasIncomingMsg = true;
  mIncomingMsg.push_back(part);
  return true;
}

bool SourceSink2TransportLayerAdapter::completeIncomingMsg(hx::mem::MemoryAtomList& part)
{
  if (!fitsIncomingMsg(part)) return false;
  // A message of one package, the usual call or answer, stays its payload;
  // no list is made and emptied on the way.
  if (!mHasIncomingMsg) return true;
  mIncomingMsg.push_back(part);
  part.push_back(mIncomingMsg);
  mHasIncomingMsg = false;
  return true;
}

void SourceSink2TransportLayerAdapter::overhandDataToSubscriber(hx::mem::MemoryAtomList& body)
{
  if (mRefused) return;
  Wire::BodyHeader header;
  if (Wire::takeBodyHeader(body, !mCompressionDisabled, &header, mMaxMessageBytes) != hx::NoError) {
    failProtocol(hx::sl_DataContentError, "a short or inconsistent message body");
    return;
  }
  // The parts go straight into the new message, the XML inflated in place
  // there: no list of their own is made and emptied on the way.
  SmartPtr<SerialScatterGather> message(new SerialScatterGather());
  hx::mem::MemoryAtomList& xml = message->mXml;
  body.pop_front(xml, header.storedSize);
  if (!mCompressionDisabled && Wire::compressionPaysOff(header.xmlSize)) {
    if (!initializeCompressionState(header.priority)) {
      failProtocol(hx::sl_DataContentError, "no compression stream");
      return;
    }
    const hx::ErrorID inflated =
        xml.decompress(mInflateStreams[static_cast<std::size_t>(header.priority)].get(),
                       static_cast<int>(header.xmlSize), header.xmlSize);
    if (inflated != hx::NoError || xml.size() != header.xmlSize) {
      failProtocol(hx::sl_DataContentError, "an XML part that does not inflate to its size");
      return;
    }
  }
  message->mChannelId = getId();
  message->mPriorityLevel = header.priority;
  message->mBinary.push_back(body);
  mReceiveQueueBytes += message->mXml.size() + message->mBinary.size();
  mReceiveQueue.push_back(message);
  mLastActivityMs = hx::time::time_ms();
  if (!mHasSubscriber && mReceiveQueueBytes > mMaxMessageBytes) {
    failProtocol(hx::sl_DataContentError, "messages held for a subscriber past the limit");
    return;
  }
  processReceiveQueue();
}

void SourceSink2TransportLayerAdapter::processReceiveQueue()
{
  static const AddressLabel gAnyAddr(-1);
  while (mHasSubscriber && !mReceiveQueue.empty() && !mRefused) {
    const SmartPtr<SerialScatterGather> message = mReceiveQueue.front();
    mReceiveQueue.pop_front();
    mReceiveQueueBytes -= message->mXml.size() + message->mBinary.size();
    (*getWriteEvent())(gAnyAddr, message, gEmptyEvent);
  }
}

void SourceSink2TransportLayerAdapter::onAddedConnector(int)
{
  mHasSubscriber = true;
  processReceiveQueue();
}

void SourceSink2TransportLayerAdapter::onRemovedConnector(int, const std::string&)
{
  if (getNumberConnections() == 0) mHasSubscriber = false;
}

// ---- time-out

void SourceSink2TransportLayerAdapter::installTimoutCheck()
{
  // A call bound to the adapter itself would keep it alive, and the timer
  // holds its call until the destructor stops it: no adapter would ever
  // end. The tick holds a liveness token instead; the adapter ends on the
  // worker, where the tick runs, so the token cannot go stale mid-call.
  mTimeoutTimer.start(Call(hx::delegate::bind_w_args(&SourceSink2TransportLayerAdapter::onTimeOutTick,
                                                     hx::AliveCheck(mAlive), this, mContext->workerThread(),
                                                     nullptr)),
                      cTimeoutCheckPeriodMs, "binary channel time-out");
}

void SourceSink2TransportLayerAdapter::onTimeOutTick(const hx::AliveCheck& alive,
                                                     SourceSink2TransportLayerAdapter* adapter)
{
  if (alive.isAlive()) adapter->onCheckTimeOut();
}

void SourceSink2TransportLayerAdapter::releaseTimoutCheck() { mTimeoutTimer.stopTimer(); }

bool SourceSink2TransportLayerAdapter::isConnectionTimeOut() const
{
  return mTimeoutMs != cTimeoutOff && mLastActivityMs + mTimeoutMs < hx::time::time_ms();
}

void SourceSink2TransportLayerAdapter::onCheckTimeOut()
{
  if (!isConnected() || !isConnectionTimeOut()) return;
  mContext->postCall(Call(hx::delegate::bind_w_args(this, &SourceSink2TransportLayerAdapter::closeOnWorker,
                                                    hx::sl_TimeOut, mContext->workerThread(), nullptr)));
}

}  // namespace sl
