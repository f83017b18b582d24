#include "block_device/BlockDeviceStreamServer.h"

#include "block_device/FileRMIWorkerThread.h"
#include "block_device/ObjectCache.h"
#include "deflate/CompressState.h"
#include "deflate/CompressStateSingleton.h"
#include "delegate/bind_w_args.h"
#include "log/FullLog.h"
#include "presentation/SerializationContext.h"
#include "presentation/SignatureInfo.h"
#include "threading/Post.h"
#include "threading/ReaderWriterHolds.h"
#include "threading/ThreadInfo.h"
#include "time/Clock.h"
#include "time/LayerTimer.h"

#include <algorithm>
#include <cstdio>

namespace service::block_device {

using hx::threading::ReadHold;
using hx::threading::WriteHold;
using Call = SmartPtr<hx::delegate::Foo_w_ArgsBase>;

namespace {

SmartPtr<hx::threading::ThreadInfo> workerThread()
{
  service::filesystem::FileRMIWorkerThread* worker = service::filesystem::FileRMIWorkerThread::getSingleton();
  return worker != nullptr ? worker->getHandle() : SmartPtr<hx::threading::ThreadInfo>();
}

constexpr int cZlibFinish = 4;

}  // namespace

BlockDeviceStreamServer::BlockDeviceStreamServer(const sl::IExternizable& parent, const std::string& hash,
                                                 const SmartPtr<BlockDeviceLCI>& device, SHARE_PROPERTIES share,
                                                 bool autoLifeCycle, const std::string& name,
                                                 bool subscribedByCaller,
                                                 const SmartPtr<hx::threading::ThreadInfo>& thread)
    : BlockDeviceStreamRMI(parent, hash, share, autoLifeCycle, name, thread),
      mObserverTimer(hx::time::LayerTimer::INVALID_HANDLE),
      mDevice(device)
{
  if (subscribedByCaller) setRootSubscribedBy(sl::SerializationContext::GetSerializationContext().GetCurrentChannel());
  registerWhenDue();
  if (mDevice != nullptr && !isSlave()) mDevice->registerNotify(this, hx::io::NOTIFY_MODIFICATION_DATE);
}

BlockDeviceStreamServer::BlockDeviceStreamServer()
    : BlockDeviceStreamRMI(workerThread()), mObserverTimer(hx::time::LayerTimer::INVALID_HANDLE)
{
}

BlockDeviceStreamServer::~BlockDeviceStreamServer()
{
  if (mObserverTarget) {
    // Waits only for a call of the observer running right now.
    std::lock_guard<std::recursive_mutex> orphan(mObserverTarget->lock);
    mObserverTarget->server = nullptr;
  }
  if (mObserverTimer != hx::time::LayerTimer::INVALID_HANDLE)
    hx::time::LayerTimer::GetDynamicSingletonPtr(16u)->KillTimerUnconfirmed(
        mObserverTimer, SmartPtr<hx::smart_ptr::Obj>(mObserverTarget.get()));
  // A queued close could not reach an object being destroyed: the device
  // is closed here directly.
  if ((openMode() & (cReadAccess | cWriteAccess)) != 0 && mDevice != nullptr && !isSlave() && mDevice->isOpened())
    mDevice->close();
  if (mDevice != nullptr && !isSlave()) mDevice->unregisterNotify(this);
  disconnect_all();
  {
    WriteHold hold(*this);
    mCanceledRequestIds.clear();
  }
  mDevice = nullptr;
}

void BlockDeviceStreamServer::reflectClass(sl::ClassRecipe<BlockDeviceStreamServer>& recipe)
{
  recipe.behaviour(sl::IS_SERVER);
}

bool BlockDeviceStreamServer::isCanceled(int id) const
{
  ReadHold hold(*this);
  return mCanceledRequestIds.count(id) != 0;
}

bool BlockDeviceStreamServer::deviceOpen() const { return mDevice != nullptr && mDevice->isOpened(); }

void BlockDeviceStreamServer::addCanceledInSequences(const std::set<int>& ids)
{
  WriteHold hold(*this);
  mCanceledRequestIds.insert(ids.begin(), ids.end());
}

// ---- requests ---------------------------------------------------------------------

void BlockDeviceStreamServer::openAsyncRequest(int id, hx::io::File::AccessMode mode)
{
  {
    WriteHold hold(*this);
    ++mOpenCount;
    mCanceledRequestIds.clear();
  }
  setRequestOutSequence(id);
  sequentialRequest(this, id, getOpenRequestEnum(mode), &BlockDeviceStreamServer::openAsyncRequest,
                    &BlockDeviceStreamServer::workOpen, mode);
}

void BlockDeviceStreamServer::closeRequest(int id)
{
  if (!isCurrentThread()) {
    hx::threading::post2thread(getWorkingThreadInfo(),
                               Call(hx::delegate::bind_w_args(this, &BlockDeviceStreamServer::closeRequest, id,
                                                              getWorkingThreadInfo(), nullptr)));
    return;
  }
  {
    WriteHold hold(*this);
    if (mCloseCount < mOpenCount) ++mCloseCount;
  }
  setRequestOutSequence(id);
  sequentialRequest(this, id, cCloseRequest, &BlockDeviceStreamServer::closeRequest,
                    &BlockDeviceStreamServer::workClose);
}

void BlockDeviceStreamServer::abortRequest(int id, const std::set<int>& ids, bool all)
{
  {
    // Marked at once, also on the receiving thread, so that requests still
    // queued behind the abort are dropped when they run.
    WriteHold hold(*this);
    mCanceledRequestIds.insert(ids.begin(), ids.end());
    if (all) {
      for (std::uint32_t outstanding : mOutstandingIds) mCanceledRequestIds.insert(static_cast<int>(outstanding));
    }
    rootMaster()->actionTracker().eraseActions(static_cast<ObjectProxyLCI*>(this), all ? nullptr : &ids, nullptr);
  }
  if (!isCurrentThread()) {
    hx::threading::post2thread(getWorkingThreadInfo(),
                               Call(hx::delegate::bind_w_args(this, &BlockDeviceStreamServer::abortRequest, id, ids,
                                                              all, getWorkingThreadInfo(), nullptr)));
    return;
  }
  setRequestOutSequence(id);
  sequentialRequest(this, id, cAbortRequest, &BlockDeviceStreamServer::abortRequest,
                    &BlockDeviceStreamServer::workAbort, ids, all);
}

void BlockDeviceStreamServer::readBlockRequest(int id, unsigned int block)
{
  if (isCanceled(id)) return;
  setRequestOutSequence(id);
  sequentialRequest(this, id, cReadBytesRequest + block, &BlockDeviceStreamServer::readBlockRequest,
                    &BlockDeviceStreamServer::workRead, block);
}

void BlockDeviceStreamServer::computeHashRequest(int id, int a, int b)
{
  if (isCanceled(id)) return;
  setRequestOutSequence(id);
  parallelRequest(this, id, cComputeHashRequest, &BlockDeviceStreamServer::computeHashRequest,
                  &BlockDeviceStreamServer::workHash, a, b);
}

void BlockDeviceStreamServer::truncateRequest(int id, unsigned int length)
{
  if (isCanceled(id)) return;
  setRequestOutSequence(id);
  // Each truncation and each write is its own transaction: joining would
  // drop the later one's work.
  parallelRequest(this, id, cTruncateRequest, &BlockDeviceStreamServer::truncateRequest,
                  &BlockDeviceStreamServer::workTruncate, length);
}

void BlockDeviceStreamServer::writeBytesRequest(int id, unsigned int offset, const hx::mem::MemoryAtomList& bytes,
                                                bool compressed)
{
  if (isCanceled(id)) return;
  setRequestOutSequence(id);
  parallelRequest(this, id, cWriteBytesRequest, &BlockDeviceStreamServer::writeBytesRequest,
                  &BlockDeviceStreamServer::workWrite, offset, bytes, compressed);
}

// ---- work on the master -------------------------------------------------------------

bool BlockDeviceStreamServer::workOpen(int transactionId, hx::io::File::AccessMode mode)
{
  if (tryCachedOpenAsyncRequest(transactionId, mode)) return true;
  if (mDevice == nullptr) {
    sendIOErrorEvent(transactionId, hx::hx_FileNotOpen);
    return true;
  }
  const hx::ErrorID error = mDevice->open(mode);
  if (error != hx::NoError) {
    sendIOErrorEvent(transactionId, error);
    return true;
  }
  resultEvent(transactionId, getOpenEventType(static_cast<std::int32_t>(mode) | static_cast<std::int32_t>(openMode())),
              hx::NoError);
  return true;
}

bool BlockDeviceStreamServer::workClose(int transactionId)
{
  if (scheduleCloseRequest(transactionId)) return true;
  if (mDevice != nullptr) mDevice->close();
  resultEvent(transactionId, service::events::closeEvent, hx::NoError);
  return true;
}

bool BlockDeviceStreamServer::workAbort(int transactionId, const std::set<int>&, bool)
{
  resultEvent(transactionId, service::events::cancelEvent, hx::hx_UserCanceldAction);
  return true;
}

bool BlockDeviceStreamServer::setStreamPosition(int id, unsigned int position)
{
  const hx::ErrorID error = mDevice->seek(static_cast<int>(position), hx::io::SEEK_MODE_BEGIN);
  if (error == hx::NoError) return true;
  sendIOErrorEvent(id, error);
  return false;
}

bool BlockDeviceStreamServer::workRead(int transactionId, unsigned int block)
{
  if (!deviceOpen()) {
    sendIOErrorEvent(transactionId, hx::hx_FileNotOpen);
    return true;
  }
  if (tryCachedReadBlockRequest(transactionId, block)) return true;
  {
    WriteHold hold(*this);
    if (mWritten) {
      mDevice->flush();
      mWritten = false;
    }
  }
  if (setStreamPosition(transactionId, block * cChunkSize)) {
    hx::mem::MemoryAtomList plain;
    mDevice->read(plain, cChunkSize);
    hx::CompressState* state = hx::CompressStateSingleton::get();
    // Every block is a deflate stream of its own, so a reader can inflate
    // any block alone.
    state->releaseCompressionStates();
    state->initializeCompressionStates(1);
    hx::mem::MemoryAtomList packed;
    state->deflate(packed, plain);
    state->flush(packed, cZlibFinish);
    onReadBytesEvent(transactionId, static_cast<int>(block), packed, true,
                     static_cast<service::events::EVENT_PROPERTIES>(service::events::FIRST_PIECE |
                                                                    service::events::LAST_PIECE));
  }
  startFileObserver();
  return true;
}

bool BlockDeviceStreamServer::workHash(int transactionId, int, int)
{
  sendIOErrorEvent(transactionId, hx::tirem_NotImplemented);
  return true;
}

bool BlockDeviceStreamServer::workTruncate(int transactionId, unsigned int length)
{
  if (!deviceOpen()) {
    sendIOErrorEvent(transactionId, hx::hx_FileNotOpen);
    return true;
  }
  if (!setStreamPosition(transactionId, length)) return true;
  const hx::ErrorID error = mDevice->truncate();
  if (error != hx::NoError) {
    HX_LOG(hx::LogError) << "failed at truncate due to: " << error;
    sendIOErrorEvent(transactionId, error);
    return true;
  }
  sendResetCacheEvent();
  resultEvent(transactionId, service::events::truncateEvent, hx::NoError);
  return true;
}

void BlockDeviceStreamServer::progressEvent(int id, unsigned long remaining, unsigned long done,
                                            std::uint32_t properties)
{
  onOutputProgressEvent(id, service::events::outputProgressEvent, remaining, done,
                        static_cast<service::events::EVENT_PROPERTIES>(properties));
}

bool BlockDeviceStreamServer::workWrite(int transactionId, unsigned int offset, const hx::mem::MemoryAtomList& bytes,
                                        bool compressed)
{
  if (!deviceOpen()) {
    sendIOErrorEvent(transactionId, hx::hx_FileNotOpen);
    return true;
  }
  hx::mem::MemoryAtomList data(bytes);
  if (compressed) {
    // Inflated before anything changes, so that a refused write leaves the
    // device and the caches as they were.
    hx::CompressState* state = hx::CompressStateSingleton::get();
    state->initializeDecompressionStates(14);
    if (data.decompress(state->stream, static_cast<int>(data.size()), cMaxInflatedWrite) != hx::NoError) {
      sendIOErrorEvent(transactionId, hx::dl_CompressionError);
      return true;
    }
  }
  bool firstWrite = false;
  {
    WriteHold hold(*this);
    firstWrite = !mWritten;
    mWritten = true;
  }
  if (firstWrite) {
    sendResetCacheEvent();
    mDevice->flush();
  }
  if (!setStreamPosition(transactionId, offset)) return true;
  unsigned long remaining = data.size();
  unsigned long total = 0;
  while (true) {
    const auto want = static_cast<unsigned>(std::min<unsigned long>(cChunkSize, remaining));
    hx::mem::MemoryAtomList piece;
    data.pop_front(piece, want);
    const unsigned written = std::min(mDevice->write(piece), want);
    total += written;
    remaining -= written;
    const bool last = written < want || remaining == 0;
    progressEvent(transactionId, remaining, total, last ? std::uint32_t{service::events::LAST_PIECE} : 0u);
    if (last) break;
  }
  return true;
}

// ---- caches and the change observer ----------------------------------------------------

void BlockDeviceStreamServer::sendResetCacheEvent()
{
  if (!isCurrentThread()) {
    hx::threading::post2thread(getWorkingThreadInfo(),
                               Call(hx::delegate::bind_w_args(this, &BlockDeviceStreamServer::sendResetCacheEvent,
                                                              getWorkingThreadInfo(), nullptr)));
    return;
  }
  onClearCacheEvent();
}

void BlockDeviceStreamServer::inspectChanges()
{
  if (!isCurrentThread()) {
    hx::threading::post2thread(getWorkingThreadInfo(),
                               Call(hx::delegate::bind_w_args(this, &BlockDeviceStreamServer::inspectChanges,
                                                              getWorkingThreadInfo(), nullptr)));
    return;
  }
  if (mDevice != nullptr) mDevice->inspectChanges();
}

void BlockDeviceStreamServer::onChange(hx::io::Notify notification)
{
  if (!isCurrentThread()) {
    hx::threading::post2thread(getWorkingThreadInfo(),
                               Call(hx::delegate::bind_w_args(this, &BlockDeviceStreamServer::onChange, notification,
                                                              getWorkingThreadInfo(), nullptr)));
    return;
  }
  sendResetCacheEvent();
}

void BlockDeviceStreamServer::startFileObserver()
{
  WriteHold hold(*this);
  mObserverDeadlineMs = hx::time::time_ms() + cObserverLifetimeMs;
  if (mObserverTimer != hx::time::LayerTimer::INVALID_HANDLE) return;
  char label[160];
  std::snprintf(label, sizeof label, "%s (Line %d), ObjId: %u, this: %p", __PRETTY_FUNCTION__, __LINE__,
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this) & 0xFFFFFFFFu),
                static_cast<void*>(this));
  if (!mObserverTarget) {
    mObserverTarget = SmartPtr<ObserverTarget>(new ObserverTarget());
    mObserverTarget->server = this;
  }
  hx::time::LayerTimer* timer = hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
  mObserverTimer = timer->SetTimer(hx::time::LayerTimer::QUEUE_NORMAL, 0, &BlockDeviceStreamServer::onTimer,
                                   mObserverTarget.get(),
                                   static_cast<int>(timer->ticksFromPeriodMs(cObserverPeriodMs)), nullptr, label);
}

void BlockDeviceStreamServer::stopFileObserver()
{
  unsigned timerId = hx::time::LayerTimer::INVALID_HANDLE;
  {
    WriteHold hold(*this);
    std::swap(timerId, mObserverTimer);
  }
  if (timerId == hx::time::LayerTimer::INVALID_HANDLE) return;
  hx::time::LayerTimer::GetDynamicSingletonPtr(16u)->KillTimer(timerId);
  // Changes are no longer noticed: what the proxies hold may go stale.
  sendResetCacheEvent();
}

void BlockDeviceStreamServer::onTimer(void* context, const std::uint64_t&)
{
  auto* target = static_cast<ObserverTarget*>(context);
  std::lock_guard<std::recursive_mutex> calling(target->lock);
  BlockDeviceStreamServer* server = target->server;
  if (server == nullptr) return;
  server->inspectChanges();
  std::uint64_t deadline = 0;
  {
    ReadHold hold(*server);
    deadline = server->mObserverDeadlineMs;
  }
  if (hx::time::time_ms() >= deadline) server->stopFileObserver();
}

bool BlockDeviceStreamServer::observerRunning() const
{
  ReadHold hold(*this);
  return mObserverTimer != hx::time::LayerTimer::INVALID_HANDLE;
}

void BlockDeviceStreamServer::onClientsChangingSubscribtion(bool stillSubscribed)
{
  sl::IExternizable::onClientsChangingSubscribtion(stillSubscribed);
  if (stillSubscribed || !isOpen()) return;
  abortRequest(static_cast<int>(sl::AddressLabel::CreateTransactionId()), {}, true);
  closeRequest(static_cast<int>(sl::AddressLabel::CreateTransactionId()));
}

}  // namespace service::block_device
