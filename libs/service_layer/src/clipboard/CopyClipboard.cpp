#include "clipboard/CopyClipboard.h"

#include "block_device/StreamEvents.h"
#include "clipboard/ClipboardClient.h"
#include "clipboard/ClipboardServer.h"
#include "CooperativeSleep.h"
#include "presentation/LifeCycleCfg.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"
#include "threading/ReaderWriterHolds.h"

#include <mutex>

namespace service {

using block_device::BlockDeviceStreamClient;
using Guard = std::lock_guard<const hx::threading::Lockable>;

namespace {

// While it lives, objects this thread makes belong to no other object.
struct OutsideAnyObject {
  OutsideAnyObject() { sl::SerializationContext::GetSerializationContext().PushCurrentObject(nullptr); }
  ~OutsideAnyObject() { sl::SerializationContext::GetSerializationContext().PopCurrentObject(); }
  OutsideAnyObject(const OutsideAnyObject&) = delete;
  OutsideAnyObject& operator=(const OutsideAnyObject&) = delete;
};

}  // namespace

CopyClipboard::CopyClipboard() : Job(cClipboardTransfer), mRunning(new hx::threading::CountableEvent(0)) {}

CopyClipboard::CopyClipboard(sl::RPC_Server* server, const WeakReference& source, const std::string& format,
                             unsigned int contentId)
    : Job(cClipboardTransfer), mRunning(new hx::threading::CountableEvent(0))
{
  // The job must count as held while its first run reports.
  const hx::smart_ptr::HoldAlive self(this);
  start(server, source, format, contentId);
}

CopyClipboard::~CopyClipboard()
{
  // Whoever drops a running job: neither client may call into it afterwards.
  detach();
  mStream = nullptr;
  mSourceHold.clear();
}

void CopyClipboard::detach()
{
  SmartPtr<BlockDeviceStreamClient> stream;
  ClipboardClient* remote = nullptr;
  {
    Guard hold(*this);
    stream = mStream;
    remote = mRemoteSource;
    mRemoteSource = nullptr;
  }
  // The clients' write locks: a notification running there ends first.
  if (stream) stream->setStreamEventListener(nullptr);
  if (remote != nullptr) remote->unsubscribeClipboardEvents(this);
}

void CopyClipboard::resetForRun(const std::string& format, unsigned int contentId)
{
  // The last run's stream client goes after the job's lock is released: its
  // end takes the stream client's lock, which is never taken under the job's.
  SmartPtr<BlockDeviceStreamClient> lastStream;
  Guard hold(*this);
  lastStream.swap(mStream);
  mCanceled = false;
  mData = hx::mem::MemoryAtomList();
  mCollected = 0;
  mFormat = format;
  mSourceContentId = contentId;
  mLastError = hx::NoError;
  mEndReached = false;
  mReadOffset = 0;
  mExpectedBytes = 0;
  mLocalSource = nullptr;
  mRemoteSource = nullptr;
  mPendingReads.clear();
  mOpenTransactions.clear();
}

hx::ErrorID CopyClipboard::start(sl::RPC_Server* server, const WeakReference& source, const std::string& format,
                                 unsigned int contentId)
{
  {
    Guard hold(*this);
    const int state = mState.load();
    if (state != IDLE && state != DONE) return hx::sl_WrongState;
    mState = STARTED;
    mRunning->IncrementTicks();
  }
  const hx::smart_ptr::HoldAlive self(this);
  resetForRun(format, contentId);
  hx::smart_ptr::HoldAlive sourceHold;
  std::pair<hx::ErrorID, sl::IExternizable*> found{hx::sl_ServerNotFound, nullptr};
  // A refused subscription alone does not stop the job: whether the source
  // is subscribed is looked at below.
  if (server != nullptr) found = server->createAndSubscribeRawPtr(sourceHold, source, sl::LifeCycleCfg());
  sl::IExternizable* object = found.second;
  if (object == nullptr) {
    const hx::ErrorID error = found.first != hx::NoError ? found.first : hx::sl_CannotResolveRoute;
    finalize(error);
    return error;
  }
  mLocal = (static_cast<unsigned>(object->getWorkBehaviour()) & sl::IS_SERVER) != 0;
  mSourceHold = sourceHold;
  if (mLocal) {
    // A peer's reference may name a local object of any type.
    auto* local = dynamic_cast<ClipboardServer*>(object);
    if (local == nullptr) {
      finalize(hx::sl_CannotResolveRoute);
      return hx::sl_CannotResolveRoute;
    }
    mLocalSource = local;
    hx::mem::MemoryAtomList bytes;
    const hx::ErrorID result = local->getData(bytes, mFormat, mSourceContentId);
    {
      Guard hold(*this);
      mData = bytes;
      mCollected = mData.size();
    }
    finalize(result);
    return hx::NoError;
  }
  auto* remote = dynamic_cast<ClipboardClient*>(object);
  if (remote == nullptr) {
    finalize(hx::sl_CannotResolveRoute);
    return hx::sl_CannotResolveRoute;
  }
  {
    Guard hold(*this);
    mRemoteSource = remote;
  }
  remote->subscribeClipboardEvents(this);
  if ((remote->getSubscribtionState() & (sl::IExternizable::SUBSCRIBING | sl::IExternizable::SUBSCRIBED)) != 0) {
    readRemote(hx::NoError);
    return hx::NoError;
  }
  finalize(hx::sl_ConnectionClosed);
  return hx::sl_ConnectionClosed;
}

void CopyClipboard::cancel()
{
  mCanceled = true;
  // A remote read notices it in a pass, which aborts the stream.
  if (mState.load() == READING) readRemote(hx::NoError);
}

void CopyClipboard::getProgress(std::uint32_t& first, std::uint32_t& second, std::uint64_t& done,
                                std::uint64_t& expected) const
{
  first = 0;
  second = isDone() && getLastError() == hx::NoError ? 1 : 0;
  done = static_cast<std::uint32_t>(mCollected.load());
  expected = mExpectedBytes.load();
}

void CopyClipboard::recordError(hx::ErrorID error)
{
  if (error == hx::NoError || isDone()) return;
  hx::ErrorID none = hx::NoError;
  mLastError.compare_exchange_strong(none, error);
}

// ---- events ----------------------------------------------------------------------------

void CopyClipboard::onResultResponse(unsigned int id, hx::ErrorID result)
{
  {
    Guard hold(*this);
    if (mOpenTransactions.erase(id) == 0) return;
  }
  recordError(result);
  readRemote(result);
}

void CopyClipboard::onRenderResponse(unsigned int, const SizeList& sizes)
{
  const auto found = findFormat(sizes, mFormat);
  if (found != sizes.end()) mExpectedBytes = found->second;
}

bool CopyClipboard::hasStreamOfThisRun() const
{
  // A stream client calls its listener after its lock is released, so the
  // last run's stream may still reach the job after a new run began; until
  // this run's stream exists, every stream event is such a late one.
  Guard hold(*this);
  return mStream != nullptr;
}

void CopyClipboard::onFileStreamIOErrorEvent(int, const std::string&, const std::string&, int code,
                                             service::events::EVENT_PROPERTIES)
{
  if (!hasStreamOfThisRun()) return;
  readRemote(static_cast<hx::ErrorID>(code));
}

void CopyClipboard::onFileStreamIOResultEvent(int, const std::string& name, hx::ErrorID result)
{
  if (!hasStreamOfThisRun()) return;
  if (name == service::events::cancelEvent) {
    recordError(result);
  } else if (name == service::events::closeEvent) {
    readRemote(result);
  }
}

void CopyClipboard::onReadBytesEvent(int, int, const hx::mem::MemoryAtomList&, bool,
                                     service::events::EVENT_PROPERTIES)
{
  if (!hasStreamOfThisRun()) return;
  readRemote(hx::NoError);
}

// ---- the read passes -------------------------------------------------------------------

void CopyClipboard::readRemote(hx::ErrorID error)
{
  recordError(error);
  const hx::smart_ptr::HoldAlive self(this);
  // A running pass takes this trigger into its next round.
  if (mPassDepth.fetch_add(1) != 0) return;
  int accounted = 1;
  for (;;) {
    passBody();
    if (mPassEndHook) mPassEndHook(*this);
    const int left = mPassDepth.fetch_sub(accounted) - accounted;
    if (left <= 0) break;
    accounted = left;
  }
}

void CopyClipboard::passBody()
{
  if (mState.load() >= FINISHING) return;
  if (getLastError() == hx::NoError && mState.load() == STARTED) {
    openStream();
    if (mState.load() >= FINISHING) return;
  }
  if (getLastError() == hx::NoError && mState.load() == READING && isCanceled() && mStream) {
    mStream->abort();
    mState = ABORTING;
    // The job ends with the cancellation here instead of awaiting the
    // abort's answers: they never come when the source and its streams go
    // at the same time. The stream client closes on its own.
    recordError(hx::hx_UserCanceldAction);
  }
  if (getLastError() == hx::NoError && mState.load() == READING) recordError(pump());
  if (mPendingReads.empty() || mEndReached || getLastError() != hx::NoError) {
    const SmartPtr<BlockDeviceStreamClient> stream = mStream;
    if (stream && (stream->isOpen() || stream->openMode() != 0)) stream->close();
    if (!stream || mState.load() == ABORTING || (!stream->isOpen() && stream->openMode() == 0))
      finalize(getLastError());
  }
}

void CopyClipboard::openStream()
{
  ClipboardClient* remote = mRemoteSource;
  if (remote == nullptr) {
    finalize(hx::sl_ConnectionClosed);
    return;
  }
  {
    // A pass may run inside the delivery of another object's event (the
    // last run's stream, say): objects made there would become that
    // object's children and end with it. The stream belongs to this job
    // alone, so it is made outside any object's context.
    const OutsideAnyObject outside;
    // The answer to the stream request needs the client's lock to reach
    // this job: it finds the id recorded.
    hx::threading::WriteHold clientHold(*remote);
    const auto made = remote->createStream(mFormat, mSourceContentId);
    Guard hold(*this);
    mStream = made.first;
    mOpenTransactions.insert(made.second);
  }
  if (!mStream) {
    finalize(remote->lastResult());
    return;
  }
  mStream->setStreamEventListener(this);
  const std::uint32_t renderId = sl::AddressLabel::CreateTransactionId();
  {
    Guard hold(*this);
    mOpenTransactions.insert(renderId);
  }
  {
    sl::SerializationContext& context = sl::SerializationContext::GetSerializationContext();
    context.PushChannel(ClipboardRMI::cLocalChannel);
    remote->renderDataAsyncRequest(renderId, FormatList{mFormat});
    context.PopChannel();
  }
  mStream->open(block_device::StreamMode::READ);
  mState = READING;
}

hx::ErrorID CopyClipboard::pump()
{
  hx::ErrorID error = hx::NoError;
  do {
    savePendingData();
    while (!mEndReached && error == hx::NoError && static_cast<int>(mPendingReads.size()) < cReadsInFlight) {
      if (mReadOffset > mSizeLimit) {
        // A read from here on could only collect past the limit; with
        // nothing left in flight the format is too large.
        if (mPendingReads.empty()) error = hx::hx_OutOfRessource;
        break;
      }
      const std::uint32_t id = mStream->read(static_cast<std::uint32_t>(mReadOffset), cReadSize);
      if (id == BlockDeviceStreamClient::cRefused) {
        error = hx::hx_CouldNotReadFile;
        break;
      }
      mPendingReads.push_back(static_cast<std::int32_t>(id));
      mReadOffset += cReadSize;
    }
    savePendingData();
  } while (mState.load() == READING && mPendingReads.empty() && !mEndReached && error == hx::NoError &&
           getLastError() == hx::NoError);
  return error;
}

void CopyClipboard::savePendingData()
{
  while (!mPendingReads.empty()) {
    const std::int32_t id = mPendingReads.front();
    const auto finished = mStream->getFinishedReadRequest(id);
    if (finished.first == nullptr) return;
    const hx::mem::MemoryAtomList& piece = *finished.first;
    if (finished.second != hx::NoError) {
      // A read that failed (its stream closed or lost under it) ends with
      // no bytes, which must not pass for the end of the data: the end
      // clears the run's error, and a cut-off copy would count as whole.
      recordError(finished.second);
    } else {
      if (piece.size() < cReadSize) mEndReached = true;
      if (mData.size() + static_cast<std::uint64_t>(piece.size()) > mSizeLimit) {
        recordError(hx::hx_OutOfRessource);
      } else {
        hx::mem::MemoryAtomList shared;
        piece.peek(shared);
        Guard hold(*this);
        mData.push_back(shared);
        mCollected = mData.size();
      }
    }
    mStream->removeFinishedReadRequest(id);
    mPendingReads.pop_front();
  }
}

void CopyClipboard::finalize(hx::ErrorID passed)
{
  const hx::smart_ptr::HoldAlive self(this);
  hx::ErrorID result = passed;
  {
    Guard hold(*this);
    if (mState.load() > ABORTING) return;
    mState = FINISHING;
    if (result == hx::NoError) result = getLastError();
  }
  if (!mLocal) detach();
  hx::smart_ptr::HoldAlive droppedSource;
  Job::IJobEvent* receiver = nullptr;
  hx::smart_ptr::HoldAlive receiverHold;
  hx::ErrorID final = hx::NoError;
  {
    Guard hold(*this);
    if (!mLocal) {
      if (mEndReached) mLastError = hx::NoError;
      if (result != hx::NoError) {
        mData = hx::mem::MemoryAtomList();
        mCollected = 0;
      }
      mPendingReads.clear();
      mOpenTransactions.clear();
    }
    droppedSource = mSourceHold;
    mSourceHold.clear();
    mLocalSource = nullptr;
    if (getLastError() == hx::NoError) mLastError = result;
    receiver = mEventReceiver;
    if (receiver != nullptr) receiverHold.set(receiver);
    final = getLastError();
  }
  droppedSource.clear();
  if (receiver != nullptr && receiverHold.get() != nullptr)
    receiver->onJobIOResultEvent(SmartPtr<Job>(this), final);
  mState = DONE;
  mRunning->tryDecrementTicks();
}

bool CopyClipboard::waitForEnd(unsigned ms)
{
  if (!isDone()) performWaitEx(mRunning, ms);
  return isDone();
}

}  // namespace service
