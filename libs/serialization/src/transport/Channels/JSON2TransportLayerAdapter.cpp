#include "transport/Channels/JSON2TransportLayerAdapter.h"

#include "delegate/bind_w_args.h"
#include "log/FullLog.h"
#include "presentation/JsonEscapeBits.h"
#include "time/Clock.h"
#include "transport/TransportLayerContext.h"

#include <boost/make_shared.hpp>

namespace sl {
namespace {

constexpr char cQuote = 0x22;
constexpr char cBackslash = 0x5C;

}  // namespace

// ---- framing

JSON2TransportLayerAdapter::Text JSON2TransportLayerAdapter::ParseState::tryFindMsgFrom(std::string* buffer,
                                                                                       std::size_t* from)
{
  const std::size_t size = buffer->size() - *from;
  const char* bytes = buffer->data() + *from;
  // The position lives in a local while scanning: a store through the
  // buffer's chars could alias the members, which would pin every byte's
  // step to memory.
  std::size_t pos = mPos;
  while (pos < size) {
    if (!mStack.empty() && mStack.back().first == IN_STRING) {
      pos = scanString(bytes, pos, size);
      continue;
    }
    const char c = bytes[pos];
    if (c == '{' || c == '[' || c == cQuote) {
      // Outside a string every open element is an object or an array.
      if (c != cQuote && mStack.size() >= cMaxDepth) {
        mPos = pos;
        mTooDeep = true;
        return Text();
      }
      if (mStack.empty()) mMsgStart = pos;
      const PARSE_STATE kind = c == '{' ? IN_OBJECT : c == '[' ? IN_ARRAY : IN_STRING;
      mStack.emplace_back(kind, static_cast<std::int32_t>(pos));
    } else if ((c == '}' || c == ']') && !mStack.empty()) {
      if (mStack.size() == 1) ++mClosedCount;
      mStack.pop_back();
    }
    if (mStack.empty() && mClosedCount != 0) {
      const std::size_t start = *from + mMsgStart;
      const std::size_t end = *from + pos + 1;
      reset();
      return cut(buffer, from, start, end);
    }
    ++pos;
  }
  mPos = pos;
  return Text();
}

JSON2TransportLayerAdapter::Text JSON2TransportLayerAdapter::ParseState::cut(std::string* buffer, std::size_t* from,
                                                                            std::size_t start, std::size_t end)
{
  // A text that fills most of the buffer's storage (a long one, read in
  // many pieces) takes that storage over, and only the bytes behind it are
  // copied back. A short one (among many replies in one read, or the last
  // of them, completed a read later) is copied out alone and the buffer
  // left as it is: handing every short text the whole storage would copy
  // the rest of the read once per text, and have each text hold a block of
  // the read's size until its receiver lets it go.
  if (2 * (end - start) >= buffer->capacity()) {
    *from = 0;
    return popMsg(buffer, static_cast<unsigned int>(start), static_cast<unsigned int>(end));
  }
  *from = end;
  return boost::make_shared<std::string>(buffer->data() + start, end - start);
}

std::size_t JSON2TransportLayerAdapter::ParseState::scanString(const char* bytes, std::size_t pos, std::size_t size)
{
  // The same steps as one byte at a time, 64 bytes a step where SSE2 is (on
  // every x86-64): texts of process output or files are long strings, often
  // with an escape every few bytes. A byte is escaped when an odd run of
  // backslashes ends right before it; the first quote not escaped ends the
  // string.
  char prev = mPrevChar;
#if defined(__SSE2__)
  while (size - pos >= 64) {
    const JsonEscapeBits block(bytes + pos);
    bool carriesOn = false;
    const std::uint64_t escaped = JsonEscapeBits::escaped(block.equal(cBackslash), prev == cBackslash, &carriesOn);
    const std::uint64_t closing = block.equal(cQuote) & ~escaped;
    if (closing != 0) {
      pos += static_cast<std::size_t>(__builtin_ctzll(closing)) + 1;
      mPrevChar = 0;
      mStack.pop_back();
      return pos;
    }
    const char last = bytes[pos + 63];
    prev = carriesOn ? cBackslash : last == cBackslash ? 0 : last;
    pos += 64;
  }
#endif
  for (; pos < size; ++pos) {
    const char c = bytes[pos];
    if (prev == cBackslash) {
      prev = c == cBackslash ? 0 : c;
    } else if (c == cQuote) {
      mPrevChar = 0;
      mStack.pop_back();
      return pos + 1;
    } else {
      prev = c;
    }
  }
  mPrevChar = prev;
  return pos;
}

JSON2TransportLayerAdapter::Text JSON2TransportLayerAdapter::ParseState::popMsg(std::string* buffer,
                                                                               unsigned int start, unsigned int end)
{
  // The buffer's storage becomes the text's; only the bytes behind the value
  // are copied back.
  Text text = boost::make_shared<std::string>(std::move(*buffer));
  buffer->assign(text->data() + end, text->size() - end);
  text->resize(end);
  text->erase(0, start);
  return text;
}

void JSON2TransportLayerAdapter::ParseState::reset()
{
  mStack.clear();
  mPos = 0;
  mPrevChar = 0;
  mClosedCount = 0;
  mTooDeep = false;
}

// ---- the layer

JSON2TransportLayerAdapter* JSON2TransportLayerAdapter::create() { return new JSON2TransportLayerAdapter(); }

JSON2TransportLayerAdapter::JSON2TransportLayerAdapter() = default;

JSON2TransportLayerAdapter::~JSON2TransportLayerAdapter() { disconnect_all(); }

void JSON2TransportLayerAdapter::connect(const SuccessCallback& onSuccess, const ErrorCallback& onError)
{
  open(Opening::Connect, onSuccess, onError);
}

void JSON2TransportLayerAdapter::accept(const SuccessCallback& onSuccess, const ErrorCallback& onError)
{
  open(Opening::Accept, onSuccess, onError);
}

void JSON2TransportLayerAdapter::open(Opening how, const SuccessCallback& onSuccess, const ErrorCallback& onError)
{
  if (!withinWorkerThread()) {
    mContext->postCall(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
        this, &JSON2TransportLayerAdapter::open, how, onSuccess, onError, mContext->workerThread(), nullptr)));
    return;
  }
  // Bound through the receiver base: nothing happens once the adapter is gone.
  SmartPtr<hx::delegate::Foo_w_ArgsBase> connected(hx::delegate::bind_w_args(
      this, &JSON2TransportLayerAdapter::onConnected, onSuccess, nullptr, nullptr));
  const SuccessCallback continuation = [connected] { connected->deliver(); };
  if (how == Opening::Connect)
    mLower->connect(continuation, onError);
  else
    mLower->accept(continuation, onError);
}

void JSON2TransportLayerAdapter::onConnected(const SuccessCallback& onSuccess)
{
  if (!onSuccess.empty()) onSuccess();
}

void JSON2TransportLayerAdapter::close(hx::ErrorID reason)
{
  if (state() != CLOSED) {
    std::lock_guard<std::mutex> hold(mReceiverLock);
    mSelfHold = this;
  }
  if (!withinWorkerThread()) {
    mContext->postCall(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
        this, &JSON2TransportLayerAdapter::closeOnWorker, reason, mContext->workerThread(), nullptr)));
    return;
  }
  closeOnWorker(reason);
}

void JSON2TransportLayerAdapter::closeOnWorker(hx::ErrorID reason)
{
  // The stack may have closed between the caller's look at its state and
  // now: its close notification has passed, so nobody would release the hold.
  if (state() == CLOSED) {
    SmartPtr<JSON2TransportLayerAdapter> released;
    {
      std::lock_guard<std::mutex> hold(mReceiverLock);
      released.swap(mSelfHold);
    }
    mLower->close(reason);
    return;
  }
  mLower->close(reason);
}

void JSON2TransportLayerAdapter::writeJson(const Text& text)
{
  if (!withinWorkerThread()) {
    mContext->postCall(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
        this, &JSON2TransportLayerAdapter::writeJson, text, mContext->workerThread(), nullptr)));
    return;
  }
  const auto size = static_cast<unsigned int>(text->size());
  const hx::mem::MemoryAtomList bytes(text->data(), size);
  // The layer below lives no longer than this adapter, which owns it.
  mLower->write(bytes, [size](hx::ErrorID result) { onWritten(result, 0, size); });
}

void JSON2TransportLayerAdapter::onWritten(hx::ErrorID, PriorityLevel, unsigned int) {}

void JSON2TransportLayerAdapter::registerReceiver(const Receiver& receiver)
{
  {
    std::lock_guard<std::mutex> hold(mReceiverLock);
    mReceiver = receiver;
  }
  mContext->postCall(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
      this, &JSON2TransportLayerAdapter::onReadable, mContext->workerThread(), nullptr)));
}

void JSON2TransportLayerAdapter::resetReceiver()
{
  std::unique_lock<std::mutex> hold(mReceiverLock);
  mReceiver.clear();
  // A call running on the worker ends before this returns; the worker
  // itself (a receiver that resets) does not wait for itself.
  if (!withinWorkerThread()) mReceiverIdle.wait(hold, [this] { return !mReceiverRunning; });
}

bool JSON2TransportLayerAdapter::hasSubscriber() const
{
  std::lock_guard<std::mutex> hold(mReceiverLock);
  return !mReceiver.empty();
}

void JSON2TransportLayerAdapter::setLimits(std::size_t maxUnfinishedBytes, std::size_t maxQueuedBytes)
{
  mMaxUnfinishedBytes = maxUnfinishedBytes;
  mMaxQueuedBytes = maxQueuedBytes;
}

JSON2TransportLayerAdapter::Receiver JSON2TransportLayerAdapter::takeReceiverForCall()
{
  std::lock_guard<std::mutex> hold(mReceiverLock);
  if (mReceiver.empty()) return Receiver();
  mReceiverRunning = true;
  return mReceiver;
}

void JSON2TransportLayerAdapter::endReceiverCall()
{
  std::lock_guard<std::mutex> hold(mReceiverLock);
  mReceiverRunning = false;
  mReceiverIdle.notify_all();
}

void JSON2TransportLayerAdapter::onReadable()
{
  readAll();
  const char* passed = scanForJsonMsgs();
  // The texts that were whole before the offending bytes are the peer's
  // honest ones: they reach the receiver, however the bytes were cut into
  // reads, before the channel closes.
  tryDeliverJsonMsgs();
  if (passed != nullptr && !mOverflowed) overflow(passed);
}

void JSON2TransportLayerAdapter::readAll()
{
  if (!mLower) return;
  mLower->readAll(&mReadAtoms);
  if (mOverflowed) {
    mReadAtoms.pop_front(mReadAtoms.size());
    return;
  }
  const std::size_t old = mReadBuffer.size();
  mReadBuffer.resize(old + mReadAtoms.size());
  mReadAtoms.pop_front(mReadBuffer.data() + old, mReadAtoms.size());
}

const char* JSON2TransportLayerAdapter::scanForJsonMsgs()
{
  if (mOverflowed) return nullptr;
  bool cut = false;
  std::size_t from = 0;
  while (Text text = mParseState.tryFindMsgFrom(&mReadBuffer, &from)) {
    mQueuedBytes += text->size();
    mReceivedMsgs.push_back(text);
    cut = true;
  }
  // Bytes scanned outside any value are discarded by the next cut anyway;
  // dropping them now keeps stray input from piling up.
  if (!mParseState.inValue() && mParseState.mPos != 0) {
    from += mParseState.mPos;
    mParseState.reset();
  }
  if (from != 0) mReadBuffer.erase(0, from);
  if (mParseState.mTooDeep) return "the nesting of a value";
  // A value still open after a cut began in this read.
  if (!mParseState.inValue())
    mValueBegunMs = cNoValueOpen;
  else if (cut || mValueBegunMs.load() == cNoValueOpen)
    mValueBegunMs = hx::time::time_ms();
  if (mReadBuffer.size() > mMaxUnfinishedBytes) return "an unfinished value";
  return nullptr;
}

void JSON2TransportLayerAdapter::tryDeliverJsonMsgs()
{
  if (!hasSubscriber()) {
    if (!mOverflowed && mQueuedBytes > mMaxQueuedBytes) overflow("texts without a receiver");
    return;
  }
  std::deque<Text> batch;
  batch.swap(mReceivedMsgs);
  mQueuedBytes = 0;
  while (!batch.empty()) {
    const Receiver receiver = takeReceiverForCall();
    if (receiver.empty()) break;
    const Text text = batch.front();
    batch.pop_front();
    receiver(hx::NoError, text);
    endReceiverCall();
  }
  // What the receiver was cleared before waits for the next one, ahead of
  // texts cut meanwhile.
  for (auto it = batch.rbegin(); it != batch.rend(); ++it) {
    mQueuedBytes += (*it)->size();
    mReceivedMsgs.push_front(*it);
  }
}

void JSON2TransportLayerAdapter::overflow(const char* what)
{
  HX_LOG(hx::LogError) << "closing a JSON channel: " << what << " passed its limit";
  mOverflowed = true;
  mReadBuffer.clear();
  mReadBuffer.shrink_to_fit();
  mParseState.reset();
  mValueBegunMs = cNoValueOpen;
  mReceivedMsgs.clear();
  mQueuedBytes = 0;
  mLower->close(hx::sl_DataContentError);
}

void JSON2TransportLayerAdapter::onClose(hx::ErrorID reason)
{
  const Receiver receiver = takeReceiverForCall();
  if (!receiver.empty()) {
    receiver(reason, Text());
    endReceiverCall();
  }
  SmartPtr<JSON2TransportLayerAdapter> released;
  {
    std::lock_guard<std::mutex> hold(mReceiverLock);
    released.swap(mSelfHold);
  }
  // `released` may hold the last reference: nothing touches this object after.
}

void JSON2TransportLayerAdapter::abandon()
{
  SmartPtr<JSON2TransportLayerAdapter> released;
  {
    std::lock_guard<std::mutex> hold(mReceiverLock);
    released.swap(mSelfHold);
  }
  TransportLayer::abandon();
}

}  // namespace sl
