#include "clipboard/ClipboardServer.h"
#include "presentation/CallingChannel.h"

#include "block_device/BlockDeviceStreamClient.h"
#include "block_device/BlockDeviceStreamServer.h"
#include "clipboard/ClipboardStream.h"
#include "clipboard/CopyClipboard.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"
#include "presentation/TypeRepository.h"
#include "threading/ReaderWriterHolds.h"
#include "threading/ThreadInfo.h"
#include "time/LayerTimer.h"

#include <algorithm>
#include <chrono>

namespace service {

using block_device::BlockDeviceStreamServer;
using hx::threading::ReadHold;
using hx::threading::WriteHold;

namespace {

// A stream name the peer gives must name one object beside the server.
bool isSingleComponent(const std::string& name)
{
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

// ---- the job's receiver ----------------------------------------------------------------

void ClipboardServer::HandleJobEvents::onJobIOResultEvent(const SmartPtr<Job>& job, hx::ErrorID result)
{
  std::lock_guard<std::mutex> hold(mLock);
  if (mServer != nullptr) mServer->onJobIOResultEvent(job, result);
}

void ClipboardServer::HandleJobEvents::forget()
{
  std::lock_guard<std::mutex> hold(mLock);
  mServer = nullptr;
}

// ---- construction ----------------------------------------------------------------------

ClipboardServer::ClipboardServer()
    : mJobEvents(new HandleJobEvents(this)), mProgressTimer(hx::time::LayerTimer::INVALID_HANDLE)
{
}

ClipboardServer::ClipboardServer(const std::string& path)
    : ClipboardRMI(path), mJobEvents(new HandleJobEvents(this)),
      mProgressTimer(hx::time::LayerTimer::INVALID_HANDLE)
{
  acquireSystemClipboardIfNecessary();
}

ClipboardServer::ClipboardServer(sl::RPC_Server* server, const std::string& path) : ClipboardServer(path)
{
  if (server != nullptr) server->assignObject(this);
}

ClipboardServer::~ClipboardServer()
{
  if (mClipboard) {
    mClipboard->unregisterEvents(this);
    mClipboard = nullptr;
  }
  releaseRenderJob();
  mJobEvents->forget();
  disconnect_all();
}

void ClipboardServer::reflectClass(sl::ClassRecipe<ClipboardServer>& recipe) { recipe.behaviour(sl::IS_SERVER); }

void ClipboardServer::onFinishReflectionSetup(sl::TypeInfo* record)
{
  record->SetXmlName("UrpClipboardServer");
  sl::IExternizable::onFinishReflectionSetup(record);
}

void ClipboardServer::configureTypeRepository(sl::TypeRepository& types)
{
  types.SetType(BlockDeviceStreamServer::getStaticTypeInfo());
  types.SetType(block_device::BlockDeviceStreamClient::getStaticTypeInfo());
  types.SetType(sl::presentation::WeakReferenceData::getStaticTypeInfo());
  types.SetType(getStaticTypeInfo());
}

void ClipboardServer::configure(const std::string& path, sl::BehaviourTraitsConstants behaviour, bool autoLifeCycle,
                                unsigned int autoLifeCycleDelayMs, unsigned int subscribeRetryDelayMs)
{
  ClipboardRMI::configure(path, behaviour, autoLifeCycle, autoLifeCycleDelayMs, subscribeRetryDelayMs);
  acquireSystemClipboardIfNecessary();
}

void ClipboardServer::acquireSystemClipboardIfNecessary()
{
  if (!mHostsSystemClipboard || mClipboard) return;
  mClipboard = ClipboardLCI::create();
  mClipboard->registerEvents(this);
}

SmartPtr<sl::RPC_Server> ClipboardServer::rpcServer() const
{
  ReadHold hold(*this);
  return mRpcServer;
}

bool ClipboardServer::cacheHas(const std::string& format) const { return containsFormat(mContent, format); }

// ---- producing -------------------------------------------------------------------------

hx::ErrorID ClipboardServer::renderData(const FormatList& formats)
{
  WeakReference source;
  FormatList offered;
  {
    ReadHold hold(*this);
    source = mRefSource;
    offered = mFormats;
  }
  if (isMyself(source)) {
    for (const std::string& format : formats) {
      if (!containsFormat(offered, format)) return hx::hx_WrongFormat;
      if (!mClipboard) continue;
      {
        ReadHold hold(*this);
        if (cacheHas(format)) continue;
      }
      ClipboardRawData raw;
      if (mClipboard->getClipboardData(raw, format) != hx::NoError || raw.size() == 0) continue;
      WriteHold hold(*this);
      if (!cacheHas(format)) mContent.emplace_back(format, hx::mem::MemoryAtomList(raw.ptr(), raw.size()));
    }
    return hx::NoError;
  }
  if (formats.empty()) return hx::NoError;
  const SmartPtr<sl::RPC_Server> server = rpcServer();
  hx::smart_ptr::HoldAlive holder;
  sl::IExternizable* found = server ? server->getIExternizableInstance(holder, source) : nullptr;
  for (const std::string& format : formats) {
    {
      ReadHold hold(*this);
      if (cacheHas(format)) continue;
    }
    if (found == nullptr) return hx::sl_CannotResolveRoute;
    auto* holderServer = dynamic_cast<ClipboardServer*>(found);
    if (holderServer == nullptr || (static_cast<unsigned>(found->getWorkBehaviour()) & sl::IS_SERVER) == 0)
      return hx::sl_CannotResolveRoute;
    hx::mem::MemoryAtomList bytes;
    const hx::ErrorID error = holderServer->getData(bytes, format, 0);
    if (error != hx::NoError) return error;
    WriteHold hold(*this);
    if (!cacheHas(format)) mContent.emplace_back(format, bytes);
  }
  return hx::NoError;
}

hx::ErrorID ClipboardServer::getData(hx::mem::MemoryAtomList& out, const std::string& format, unsigned int)
{
  out = hx::mem::MemoryAtomList();
  const hx::ErrorID produced = renderData(FormatList{format});
  ReadHold hold(*this);
  const auto found = findFormat(mContent, format);
  if (found == mContent.end()) return hx::hx_WrongFormat;
  found->second.peek(out);
  return produced;
}

// ---- requests --------------------------------------------------------------------------

void ClipboardServer::getDataAsyncRequest(unsigned int id, const std::string& format)
{
  ClipboardRMI::getDataAsyncRequest(id, format);
  FormatData answer;
  const hx::ErrorID result = getData(answer.second, format, 0);
  if (result == hx::NoError) {
    answer.first = format;
    onDataResponse(id, answer);
  } else {
    onResultResponse(id, result);
  }
}

void ClipboardServer::renderDataAsyncRequest(unsigned int id, const FormatList& formats)
{
  ClipboardRMI::renderDataAsyncRequest(id, formats);
  const hx::ErrorID result = renderData(formats);
  if (result != hx::NoError) {
    onResultResponse(id, result);
    return;
  }
  SizeList sizes;
  {
    ReadHold hold(*this);
    getSizeList(sizes, mContent);
  }
  onRenderResponse(id, sizes);
}

void ClipboardServer::createStreamRequest(unsigned int id, const std::string& streamName, const std::string& format,
                                          unsigned int contentId)
{
  ClipboardRMI::createStreamRequest(id, streamName, format, contentId);
  hx::ErrorID result = hx::NoError;
  const SmartPtr<sl::RPC_Server> server = rpcServer();
  const std::string location = getUrpLocation();
  const std::string hash = createHash(format, contentId);
  SmartPtr<BlockDeviceStreamServer> stream;
  // The streams live on the server's work thread, where the peer's requests
  // reach them: a close or abort that starts elsewhere (this holder ending
  // on its owner's thread lets their clients go) is posted there instead of
  // running beside a read.
  SmartPtr<hx::threading::ThreadInfo> streamThread;
  if (server) streamThread = server->getWorkThread();
  if (!isSingleComponent(streamName)) {
    result = hx::sl_ObjectInUse;
  } else if (!server) {
    result = hx::sl_ServerNotFound;
  } else {
    hx::smart_ptr::HoldAlive holder;
    sl::IExternizable* existing = server->getIExternizableInstance(holder, sl::AddressLabel::MergePath(location, streamName));
    if (existing != nullptr) {
      // Only the stream of this very format and content is reused.
      auto* found = dynamic_cast<BlockDeviceStreamServer*>(existing);
      if (found == nullptr || found->getHash() != hash) {
        result = hx::sl_ObjectInUse;
      } else {
        stream = found;
      }
    } else if (server->hasObject(sl::AddressLabel::MergePath(location, streamName + "_m"))) {
      result = hx::sl_ObjectInUse;
    } else {
      result = renderData(FormatList{format});
      if (result == hx::NoError) {
        SmartPtr<ClipboardStream> device;
        {
          ReadHold hold(*this);
          device = SmartPtr<ClipboardStream>(new ClipboardStream(mContent, format));
        }
        stream = SmartPtr<BlockDeviceStreamServer>(new BlockDeviceStreamServer(
            *this, hash, device, block_device::SHARE_PROPERTIES(1), true, streamName, false, streamThread));
        server->assignObject(stream.get());
      }
    }
  }
  if (result == hx::NoError && !stream->isSlave()) {
    // The first stream of a hash serves as its master under "<name>_m";
    // the peer's stream talks to a slave under the name it gave.
    stream->setUrpPath(location, streamName + "_m");
    stream = SmartPtr<BlockDeviceStreamServer>(new BlockDeviceStreamServer(
        *this, hash, SmartPtr<block_device::BlockDeviceLCI>(), block_device::SHARE_PROPERTIES(1), true, streamName,
        false, streamThread));
    server->assignObject(stream.get());
  }
  if (result == hx::NoError) stream->setRootSubscribedBy(sl::callingChannel());
  onResultResponse(id, result);
}

void ClipboardServer::setDataByValueRequest(unsigned int id, const DataList& items)
{
  ClipboardRMI::setDataByValueRequest(id, items);
  if (mHostsSystemClipboard && mClipboard) {
    mClipboard->acquireClipboard();
    mClipboard->setClipboardData(items);
    mClipboard->releaseClipboard();
  } else {
    {
      WriteHold hold(*this);
      mContent = items;
    }
    FormatList names;
    getDescrList(names, items);
    onChangedContentEvent(names, sl::AddressLabel::CreateTransactionId(), createWeakReference());
  }
  onResultResponse(id, hx::NoError);
}

void ClipboardServer::clearAsyncRequest(unsigned int id) { setDataByValueRequest(id, DataList()); }

void ClipboardServer::setDataByReferenceRequest(unsigned int id, const FormatList& formats, unsigned int contentId,
                                                const WeakReference& source)
{
  ClipboardRMI::setDataByReferenceRequest(id, formats, contentId, source);
  if (mHostsSystemClipboard && mClipboard && !isMyself(source)) {
    FormatList placed = formats;
    placed.push_back(ClipboardFormats::TIREM_PRESERVED);
    mClipboard->acquireClipboard();
    mClipboard->setClipboardRef(placed);
    mClipboard->releaseClipboard();
  }
  releaseContent();
  onChangedContentEvent(formats, contentId, source);
  onResultResponse(id, hx::NoError);
}

// ---- the local clipboard -----------------------------------------------------------------

void ClipboardServer::onClipboardChanged(const SmartPtr<ClipboardLCI>&, const FormatList& formats, unsigned int)
{
  releaseContent();
  // The program's own placement by reference: not offered back.
  if (containsFormat(formats, ClipboardFormats::TIREM_PRESERVED)) return;
  onChangedContentEvent(formats, sl::AddressLabel::CreateTransactionId(), createWeakReference());
}

void ClipboardServer::onClipboardRendering(const SmartPtr<ClipboardLCI>&, const FormatList& formats, bool renderAll)
{
  if (!renderAll) {
    if (formats.empty()) return;
    const SmartPtr<sl::RPC_Server> server = rpcServer();
    unsigned rendered = 0;
    for (const std::string& format : formats) {
      initRenderJob();
      SmartPtr<Job> job;
      WeakReference source;
      unsigned int contentId = 0;
      {
        ReadHold hold(*this);
        job = mRenderJob;
        source = mRefSource;
        contentId = mContentId;
      }
      auto* copy = dynamic_cast<CopyClipboard*>(job.get());
      if (copy == nullptr) continue;
      // A job still busy with an earlier format is waited for instead.
      if (copy->isIdle() || copy->isDone()) copy->start(server.get(), source, format, contentId);
      // No lock is held here: the job's events arrive on other threads. Each
      // round of the wait ends early when the job does.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(mRenderWaitMs);
      for (auto now = std::chrono::steady_clock::now(); !copy->isDone() && now < deadline;
           now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        copy->waitForEnd(static_cast<unsigned>(std::min<long long>(left, cRenderPollMs)));
      }
      if (copy->isDone()) ++rendered;
    }
    if (rendered == 0) return;
  }
  DataList cache;
  {
    ReadHold hold(*this);
    cache = mContent;
  }
  setClipboardData(cache);
}

// ---- content, job and progress -----------------------------------------------------------

void ClipboardServer::releaseContent()
{
  SmartPtr<Job> job;
  {
    WriteHold hold(*this);
    mContent.clear();
    job = mRenderJob;
  }
  if (job) job->cancel();
}

void ClipboardServer::initRenderJob()
{
  bool startTimer = false;
  {
    WriteHold hold(*this);
    if (!mRenderJob) {
      SmartPtr<CopyClipboard> job(new CopyClipboard());
      job->setEventReceiver(mJobEvents.get());
      mRenderJob = job;
    }
    startTimer = mProgressTimer == hx::time::LayerTimer::INVALID_HANDLE;
  }
  if (!startTimer) return;
  hx::time::LayerTimer* timer = hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
  const unsigned handle = timer->SetTimer(hx::time::LayerTimer::QUEUE_NORMAL, 0, &ClipboardServer::onTimer, this,
                                          static_cast<int>(timer->ticksFromPeriodMs(cProgressPeriodMs)), nullptr,
                                          "ClipboardServer progress");
  unsigned surplus = hx::time::LayerTimer::INVALID_HANDLE;
  {
    WriteHold hold(*this);
    if (mProgressTimer == hx::time::LayerTimer::INVALID_HANDLE) {
      mProgressTimer = handle;
    } else {
      surplus = handle;
    }
  }
  if (surplus != hx::time::LayerTimer::INVALID_HANDLE) timer->KillTimer(surplus);
}

void ClipboardServer::releaseRenderJob()
{
  unsigned timerHandle = hx::time::LayerTimer::INVALID_HANDLE;
  SmartPtr<Job> job;
  {
    WriteHold hold(*this);
    timerHandle = mProgressTimer;
    mProgressTimer = hx::time::LayerTimer::INVALID_HANDLE;
    job.swap(mRenderJob);
  }
  // Killing waits for a running tick, which takes the object's lock.
  if (timerHandle != hx::time::LayerTimer::INVALID_HANDLE)
    hx::time::LayerTimer::GetDynamicSingletonPtr(16u)->KillTimer(timerHandle);
  if (job) {
    job->setEventReceiver(nullptr);
    job->cancel();
  }
}

void ClipboardServer::fireProgressEvent()
{
  // The timer's thread and the job's end both report.
  std::lock_guard<std::mutex> reporting(mProgressLock);
  SmartPtr<Job> job = renderJob();
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  if (job && !job->isDone()) job->getProgress(first, second, done, total);
  bool changed = false;
  {
    ReadHold hold(*this);
    changed = static_cast<std::uint32_t>(done) != mProgress || static_cast<std::uint32_t>(total) != mTotal;
  }
  if (changed) onDataProgressEvent(static_cast<std::uint32_t>(done), static_cast<std::uint32_t>(total));
}

void ClipboardServer::onTimer(void* context, const std::uint64_t&)
{
  static_cast<ClipboardServer*>(context)->fireProgressEvent();
}

void ClipboardServer::onJobIOResultEvent(const SmartPtr<Job>& job, hx::ErrorID)
{
  auto* copy = dynamic_cast<CopyClipboard*>(job.get());
  if (copy != nullptr && copy->getLastError() == hx::NoError) {
    WriteHold hold(*this);
    // A format pasted again of the same content is fetched again but cached
    // once: a second entry could never be looked up, yet every later
    // rendering would copy it and place it on the clipboard once more.
    if (copy->sourceContentId() == mContentId && !cacheHas(copy->format())) {
      hx::mem::MemoryAtomList shared;
      copy->data().peek(shared);
      mContent.emplace_back(copy->format(), shared);
    }
  }
  fireProgressEvent();
}

DataList ClipboardServer::content() const
{
  ReadHold hold(*this);
  return mContent;
}

SmartPtr<Job> ClipboardServer::renderJob() const
{
  ReadHold hold(*this);
  return mRenderJob;
}

bool ClipboardServer::progressTimerRunning() const
{
  ReadHold hold(*this);
  return mProgressTimer != hx::time::LayerTimer::INVALID_HANDLE;
}

}  // namespace service
