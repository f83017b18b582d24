#include "recording/FlashRecorderServer.h"

#include "depreciated/messaging/SharedPropertyServer.h"
#include "recording/RecorderConnector.h"
#include "recording/RecorderWorkerThread.h"
#include "recording/RecordingPlayerPage.h"
#include "recording/RecordingStreamSourceHelperRMI.h"
#include "recording/RecordingStreamSourceLCI.h"
#include "recording/flash/SWF_Movie.h"

#include "delegate/FunctorBox.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "log/LogManipulators.h"
#include "presentation/CallStack.h"
#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "threading/CountableEvent.h"
#include "threading/ReaderWriterHolds.h"
#include "threading/ThreadInfo.h"
#include "threading/ThreadObj.h"
#include "time/LayerTimer.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace service::recording {

using hx::threading::ReadHold;
using hx::threading::WriteHold;
using messaging::DataFormat;

const std::string FlashRecorderServer::cControlSlot = "cControlSlot";

namespace {

SmartPtr<hx::threading::ThreadInfo> recorderThread()
{
  RecorderWorkerThread* worker = RecorderWorkerThread::getSingleton();
  return worker != nullptr ? worker->getHandle() : SmartPtr<hx::threading::ThreadInfo>();
}

// The movie writer's constants, as the recorder's type record shows them.
unsigned int gSwfMetaDataOffset = SWF_Movie::cSwfMetaDataOffset;
unsigned int gSwfMetaDataLen = SWF_Movie::cSwfMetaDataLen;
std::string gRecorderVersion = SWF_Movie::cRecorderVersion;
std::string gDate = SWF_Movie::cDate;
std::string gMetaData = SWF_Movie::cMetaData;
std::string gStreamData = SWF_Movie::cStreamData;
std::string gPlayerLocation = SWF_Movie::cPlayerLocation;
std::string gStreamDataAsset = SWF_Movie::cStreamDataAsset;
std::string gEmbeddedPlayerAsset = SWF_Movie::cEmbeddedPlayerAsset;
std::string gMetaDataAsset = SWF_Movie::cMetaDataAsset;

constexpr unsigned cTimerOrderKey = 16;

}  // namespace

// ---- one stream ------------------------------------------------------------------

FlashRecorderServer::RecStreamDescr::RecStreamDescr(FlashRecorderServer* recorder, StreamType type)
    : mRecorder(recorder), mStreamType(type)
{
}

FlashRecorderServer::RecStreamDescr::~RecStreamDescr()
{
  if (mIsRecording && mLci != nullptr) {
    const int channel = mRecorder->channelOf(mStreamType);
    if (channel >= 0) mLci->stop(channel);
  }
  disconnect_all();
  mLci = nullptr;
  mObj.reset();
}

hx::ErrorID FlashRecorderServer::RecStreamDescr::setByObj(const SmartPtr<sl::IExternizable>& object)
{
  if (!object) return hx::hx_NullPointer;
  if (object == mObj) return hx::NoError;
  if (mObj) mObj->mConnectionChangeEvent.disconnect(this);
  mObj = object;
  RecordingStreamSourceLCI* found = nullptr;
  const hx::ErrorID error = RecordingStreamSourceHelperRMI::obtain(*mObj, found);
  mLci = found;
  if (error != hx::NoError) return error;
  mObj->mConnectionChangeEvent.connect(this, &RecStreamDescr::onConnectionChange);
  updateRecordingState();
  return hx::NoError;
}

void FlashRecorderServer::RecStreamDescr::updateRecordingState()
{
  const bool wanted = mRecorder->shouldRecord(mStreamType);
  if (wanted == mIsRecording) return;
  mIsRecording = wanted;
  if (mLci == nullptr) return;
  const int channel = mRecorder->channelOf(mStreamType);
  if (channel < 0) return;
  if (wanted) {
    mLci->start(channel);
  } else {
    mLci->stop(channel);
  }
}

void FlashRecorderServer::RecStreamDescr::onConnectionChange(sl::IExternizable*)
{
  mRecorder->onChangedStreamState(this, mAliveCheck);
}

void FlashRecorderServer::NativeRecordingStreams::updateRecordingState()
{
  for (auto& entry : *this) entry.second->updateRecordingState();
}

// ---- the recorder ----------------------------------------------------------------

FlashRecorderServer::FlashRecorderServer()
    : RecorderRMI(recorderThread()),
      mTimerHandle(hx::time::LayerTimer::INVALID_HANDLE),
      mPendingOperations(new hx::threading::CountableEvent(0))
{
  setRootObject(new messaging::SharedPropertyServer());
}

FlashRecorderServer::~FlashRecorderServer()
{
  disconnect_all();
  killKeyFrameTimer();
  // The streams go first, while the connectors still name the channels
  // their sources are to leave, and before any member they call back into.
  NativeRecordingStreams meta;
  NativeRecordingStreams data;
  {
    WriteHold hold(*this);
    meta.swap(mMetaStreams);
    data.swap(mDataStreams);
  }
  meta.clear();
  data.clear();
  mDataConnector.reset();
  mMetaConnector.reset();
  mMovie.reset();
}

void FlashRecorderServer::reflectClass(sl::ClassRecipe<FlashRecorderServer>& recipe)
{
  recipe.behaviour(sl::IS_SERVER);
  recipe.staticProperty("cControlSlot", const_cast<std::string*>(&cControlSlot));
  recipe.staticProperty("cSwfMetaDataOffset", &gSwfMetaDataOffset);
  recipe.staticProperty("cSwfMetaDataLen", &gSwfMetaDataLen);
  recipe.staticProperty("cRecorderVersion", &gRecorderVersion);
  recipe.staticProperty("cDate", &gDate);
  recipe.staticProperty("cMetaData", &gMetaData);
  recipe.staticProperty("cStreamData", &gStreamData);
  recipe.staticProperty("cPlayerLocation", &gPlayerLocation);
  recipe.staticProperty("cStreamDataAsset", &gStreamDataAsset);
  recipe.staticProperty("cEmbeddedPlayerAsset", &gEmbeddedPlayerAsset);
  recipe.staticProperty("cMetaDataAsset", &gMetaDataAsset);
}

template <class F>
void FlashRecorderServer::postCounted(F call)
{
  if (isShutDown()) return;
  // Refused for an object whose destruction has begun elsewhere.
  hx::smart_ptr::HoldAlive hold(this);
  if (hold.get() == nullptr) return;
  SmartPtr<FlashRecorderServer> keep(this);
  auto deliver = [keep, call] {
    sl::ChannelScope local(-2);
    call();
  };
  ownerThread()->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(new hx::delegate::FunctorBox<decltype(deliver)>(
      deliver, SmartPtr<hx::threading::ThreadInfo>(), mPendingOperations)));
}

template <class F>
void FlashRecorderServer::runOrPost(F call)
{
  if (ownerThread() == nullptr || isCurrentThread()) {
    // A local call, whatever message the calling thread is handling.
    sl::ChannelScope local(-2);
    call();
    return;
  }
  postCounted(call);
}

// ---- entry points ----------------------------------------------------------------

void FlashRecorderServer::startRecording(const std::string& moviePath, const std::string& playerPath,
                                         unsigned int keyFrameDistance, bool prepareOnly)
{
  runOrPost([this, moviePath, playerPath, keyFrameDistance, prepareOnly] {
    startRecordingRequest(moviePath, playerPath, keyFrameDistance, prepareOnly);
  });
}

void FlashRecorderServer::pause(bool pause)
{
  runOrPost([this, pause] { pauseRequest(pause); });
}

void FlashRecorderServer::stopRecording()
{
  runOrPost([this] { stopRecordingRequest(); });
}

void FlashRecorderServer::setStreamDataSource(const std::string& name, const WeakReference& reference,
                                              const SmartPtr<sl::IExternizable>& object, unsigned int unused)
{
  runOrPost([this, name, reference, object, unused] { setStreamDataSourceRequest(name, reference, object, unused); });
}

void FlashRecorderServer::setMetaDataSource(const std::string& name, const WeakReference& reference,
                                            const SmartPtr<sl::IExternizable>& object, unsigned int unused)
{
  runOrPost([this, name, reference, object, unused] { setMetaDataSourceRequest(name, reference, object, unused); });
}

// ---- streams -----------------------------------------------------------------------

void FlashRecorderServer::setStreamDataSourceRequest(const std::string& name, const WeakReference& reference,
                                                     const SmartPtr<sl::IExternizable>& object, unsigned int)
{
  setSourceRef(name, reference, object, DATA_STREAM);
}

void FlashRecorderServer::setMetaDataSourceRequest(const std::string& name, const WeakReference& reference,
                                                   const SmartPtr<sl::IExternizable>& object, unsigned int)
{
  setSourceRef(name, reference, object, META_STREAM);
}

void FlashRecorderServer::setSourceRef(const std::string& name, const WeakReference& reference,
                                       const SmartPtr<sl::IExternizable>& object, StreamType type)
{
  const WeakReference previous = setReference(refs(type), name, reference);
  if (previous.get() == reference.get()) return;
  if (previous && reference && previous->mResourcePath == reference->mResourcePath &&
      previous->mType == reference->mType)
    return;
  unregisterFromStream(name, type);
  hx::ErrorID error = hx::NoError;
  bool changed = false;
  if (reference) {
    error = registerWithStream(name, reference, object, type);
    changed = error == hx::NoError;
  }
  const hx::ErrorID last = type == DATA_STREAM ? getLastDataSourceError() : getLastMetaSourceError();
  if (changed || error != last) {
    if (type == DATA_STREAM) {
      onStreamDataSourceEvent(name, reference, object, error);
    } else {
      onMetaDataSourceEvent(name, reference, object, error);
    }
  }
  // A name whose registration failed keeps no reference: the same reference
  // given again is then registered anew, not taken for "no change".
  if (error != hx::NoError) setReference(refs(type), name, WeakReference());
}

hx::ErrorID FlashRecorderServer::registerWithStream(const std::string& name, const WeakReference& reference,
                                                    const SmartPtr<sl::IExternizable>& object, StreamType type)
{
  SmartPtr<RecStreamDescr> record(new RecStreamDescr(this, type));
  const hx::ErrorID error = record->setByObj(object);
  if (error != hx::NoError) return error;
  appendNewStreamNotify(name, reference);
  WriteHold hold(*this);
  streams(type)[name] = record;
  return hx::NoError;
}

void FlashRecorderServer::unregisterFromStream(const std::string& name, StreamType type)
{
  SmartPtr<RecStreamDescr> gone;
  {
    WriteHold hold(*this);
    NativeRecordingStreams& map = streams(type);
    auto found = map.find(name);
    if (found == map.end()) return;
    gone = found->second;
    map.erase(found);
  }
  // The record stops its source as it goes, outside the recorder's lock.
  gone.reset();
  mStreamData.mSlot = name;
  mStreamData.mUrpPath.clear();
  if (SmartPtr<messaging::SharedPropertyRMI> root = getRootObject()) root->removeSlot(name);
}

void FlashRecorderServer::appendNewStreamNotify(const std::string& name, const WeakReference& reference)
{
  std::string address;
  std::string path;
  if (SmartPtr<sl::RPC_Server> rpc = server()) {
    address = rpc->getNetworkAddress();
    if (sl::NameResolution* naming = rpc->getNameResolution()) path = naming->ResolveWeakReference(nullptr, reference);
  }
  mStreamData.mSlot = name;
  mStreamData.mUrpPath = address + path;
  if (SmartPtr<messaging::SharedPropertyRMI> root = getRootObject()) root->setSlot(name, DataFormat::STRING, &mStreamData);
}

void FlashRecorderServer::registerControlSlot()
{
  SmartPtr<messaging::SharedPropertyRMI> root = getRootObject();
  if (!root) return;
  setMetaDataSourceRequest(cControlSlot, root->createWeakReference(), SmartPtr<sl::IExternizable>(root.get()), 0);
}

void FlashRecorderServer::onChangedStreamState(RecStreamDescr* record, hx::AliveCheck alive)
{
  if (!alive.isAlive()) return;
  if (!isCurrentThread()) {
    postCounted([this, record, alive] { onChangedStreamState(record, alive); });
    return;
  }
  sl::IExternizable* object = record->mObj.get();
  if (object == nullptr) return;
  const std::uint32_t state = object->getSubscribtionState();
  if (record->mLci != nullptr && (state & (sl::IExternizable::SUBSCRIBING | sl::IExternizable::SUBSCRIBED)) != 0)
    return;
  const hx::ErrorID error = object->getSubscribtionError();
  auto holds = [record](const NativeRecordingStreams& map) {
    return std::any_of(map.begin(), map.end(), [record](const auto& entry) { return entry.second->mLci == record->mLci; });
  };
  WriteHold hold(*this);
  if (holds(mDataStreams)) mLastDataSourceError = error;
  if (holds(mMetaStreams)) mLastMetaSourceError = error;
}

// ---- preparation, pause and stop ---------------------------------------------------

std::string FlashRecorderServer::createUniqueMovieName(const std::string& moviePath)
{
  std::string suffix;
  for (unsigned counter = 0;;) {
    const hx::io::Path candidate(asSwfPath(moviePath + suffix), true);
    if ((candidate.getAttributes() & hx::io::ATTR_EXISTS) == 0) return moviePath + suffix;
    suffix = "_" + std::to_string(++counter);
  }
}

void FlashRecorderServer::startRecordingRequest(const std::string& moviePath, const std::string& playerPath,
                                                unsigned int keyFrameDistance, bool prepareOnly)
{
  if (!isLocalCaller()) return;
  const RecState state = getRecState();
  if (state != STOPPED) {
    report(state, hx::sl_WrongState);
    return;
  }
  prepareRecording(moviePath, playerPath, keyFrameDistance);
  if (!prepareOnly) internPause(false);
}

void FlashRecorderServer::prepareRecording(const std::string& moviePath, const std::string& playerPath,
                                           unsigned int keyFrameDistance)
{
  const std::string name = createUniqueMovieName(moviePath);
  const std::string movieFile = asSwfPath(name);
  if (!hx::io::splitPath(movieFile).first.empty()) {
    const hx::ErrorID made = hx::io::Path(movieFile, true).CreatePathWithNetConnect();
    if (made != hx::NoError) {
      HX_LOG(hx::LogError) << "could not create path '" << name << "' due to: " << hx::lastError;
      {
        WriteHold hold(*this);
        mMovie.reset();
      }
      report(getRecState(), made);
      return;
    }
  }
  createHtmlWrapper(name);
  SmartPtr<SWF_Movie> movie(new SWF_Movie());
  {
    WriteHold hold(*this);
    mMovie = movie;
  }
  linkConnectorsWithMovie();
  const hx::ErrorID started =
      movie->start(hx::io::Path(movieFile, true), hx::io::Path(playerPath, true), rootObjectUrpAddress());
  if (started != hx::NoError) {
    unlinkConnectorsFromMovie();
    {
      WriteHold hold(*this);
      mMovie.reset();
    }
    report(getRecState(), started);
    return;
  }
  {
    WriteHold hold(*this);
    mKeyFrameIntervalBytes = std::max(keyFrameDistance, cMinKeyFrameIntervalBytes);
  }
  registerControlSlot();
  report(PREPARED, movieFile, hx::NoError);
}

void FlashRecorderServer::pauseRequest(bool pause)
{
  if (!isLocalCaller()) return;
  internPause(pause);
}

void FlashRecorderServer::internPause(bool pause)
{
  const RecState state = getRecState();
  if (state == STOPPED || (pause && (state == PREPARED || state == PAUSING))) {
    report(state, hx::sl_WrongState);
    return;
  }
  if (pause) {
    report(PAUSING, hx::NoError);
    killKeyFrameTimer();
    appendPauseNotify(true);
    return;
  }
  if (state == PAUSING) appendPauseNotify(false);
  report(RECORDING, hx::NoError);
  if (mTimerHandle != hx::time::LayerTimer::INVALID_HANDLE) return;
  hx::time::LayerTimer* timer = hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
  const unsigned handle = timer->SetTimer(hx::time::LayerTimer::QUEUE_NORMAL, cTimerOrderKey, &onLayerTimerEvent, this,
                                          static_cast<int>(hx::time::LayerTimer::getTicksFromPeriodMs(cKeyFrameCheckMs)),
                                          nullptr, std::string(__func__) + ":" + std::to_string(__LINE__));
  WriteHold hold(*this);
  mTimerHandle = handle;
}

void FlashRecorderServer::stopRecordingRequest()
{
  if (!isLocalCaller()) return;
  if (getRecState() == STOPPED) {
    report(STOPPED, hx::sl_WrongState);
    return;
  }
  hx::ErrorID result = hx::NoError;
  internStopRecording(result);
  report(STOPPED, result);
}

void FlashRecorderServer::internStopRecording(hx::ErrorID& result)
{
  // First, so that what the sources still send is dropped, not written
  // after the movie's tail.
  unlinkConnectorsFromMovie();
  killKeyFrameTimer();
  const SmartPtr<SWF_Movie> movie = getMovie();
  result = movie ? movie->stop() : hx::sl_WrongState;
  registerControlSlot();
}

void FlashRecorderServer::getStateRequest()
{
  if (!isLocalCaller()) return;
}

void FlashRecorderServer::setRecordingState(RecState state, const std::string& moviePath, hx::ErrorID error)
{
  const RecState old = getRecState();
  const bool dataBefore = shouldRecord(DATA_STREAM);
  const bool metaBefore = shouldRecord(META_STREAM);
  RecorderRMI::setRecordingState(state, moviePath, error);
  if (shouldRecord(DATA_STREAM) != dataBefore) mDataStreams.updateRecordingState();
  if (shouldRecord(META_STREAM) != metaBefore) mMetaStreams.updateRecordingState();
  if ((old == RECORDING) == (state == RECORDING)) return;
  if (old == RECORDING && (state == PREPARED || state == PAUSING)) {
    writeKeyFrame();
  } else {
    const std::uint32_t next = writtenStreamBytes() + getKeyFrameIntervalBytes();
    WriteHold hold(*this);
    mNextKeyFramePos = next;
  }
}

void FlashRecorderServer::writeKeyFrame()
{
  const SmartPtr<SWF_Movie> movie = getMovie();
  if (!movie) return;
  movie->fullSync(false);
  mKeyFrameData.mTimeMs = static_cast<unsigned int>(movie->getRecordingDurationMs());
  mKeyFrameData.mStreamPos = movie->getStreamDataLocation().second;
  if (SmartPtr<messaging::SharedPropertyRMI> root = getRootObject())
    root->setSlot(cKeyFrame, DataFormat::STRING, &mKeyFrameData);
}

void FlashRecorderServer::appendPauseNotify(bool onOff)
{
  const SmartPtr<SWF_Movie> movie = getMovie();
  mPauseData.mTimeMs = movie ? static_cast<unsigned int>(movie->getRecordingDurationMs()) : 0;
  mPauseData.mOnOff = onOff;
  if (SmartPtr<messaging::SharedPropertyRMI> root = getRootObject()) root->setSlot(cPause, DataFormat::STRING, &mPauseData);
}

std::uint32_t FlashRecorderServer::writtenStreamBytes() const
{
  const SmartPtr<SWF_Movie> movie = getMovie();
  return movie ? movie->getStreamDataLocation().second : 0;
}

// ---- key frames --------------------------------------------------------------------

void FlashRecorderServer::onLayerTimerEvent(void* context, const std::uint64_t&)
{
  auto* self = static_cast<FlashRecorderServer*>(context);
  if (self->getRecState() != RECORDING) return;
  if (self->isCurrentThread()) {
    self->tryTriggerKeyFrame();
    return;
  }
  self->postCounted([self] { self->tryTriggerKeyFrame(); });
}

void FlashRecorderServer::tryTriggerKeyFrame()
{
  if (getRecState() != RECORDING || writtenStreamBytes() <= getNextKeyFramePos()) return;
  // No report: the sources stop and start again, each sending its complete
  // state, and the key frame's slot is written between the two.
  const std::string path = getMoviePath();
  setRecordingState(PAUSING, path, hx::NoError);
  setRecordingState(RECORDING, path, hx::NoError);
}

void FlashRecorderServer::killKeyFrameTimer()
{
  unsigned handle = hx::time::LayerTimer::INVALID_HANDLE;
  {
    WriteHold hold(*this);
    std::swap(handle, mTimerHandle);
  }
  if (handle == hx::time::LayerTimer::INVALID_HANDLE) return;
  if (hx::time::LayerTimer* timer = hx::time::LayerTimer::GetSingletonPtr()) timer->KillTimer(handle);
}

// ---- server and connectors ---------------------------------------------------------

void FlashRecorderServer::onRPC_ServerAdded(const SmartPtr<sl::RPC_Server>& server)
{
  if (server) {
    if (SmartPtr<messaging::SharedPropertyRMI> root = getRootObject()) server->assignObject(root.get());
    const SmartPtr<hx::threading::ThreadInfo> thread = getWorkingThreadInfo();
    SmartPtr<RecorderConnector> meta(new RecorderConnector(META_STREAM, *server, thread));
    SmartPtr<RecorderConnector> data(new RecorderConnector(DATA_STREAM, *server, thread));
    WriteHold hold(*this);
    mMetaConnector = meta;
    mDataConnector = data;
  }
  RecorderRMI::onRPC_ServerAdded(server);
}

void FlashRecorderServer::onRPC_ServerRemoving()
{
  SmartPtr<RecorderConnector> data;
  SmartPtr<RecorderConnector> meta;
  {
    WriteHold hold(*this);
    data.swap(mDataConnector);
    meta.swap(mMetaConnector);
  }
  data.reset();
  meta.reset();
  RecorderRMI::onRPC_ServerRemoving();
}

void FlashRecorderServer::linkConnectorsWithMovie()
{
  const SmartPtr<SWF_Movie> movie = getMovie();
  if (SmartPtr<RecorderConnector> meta = getMetaConnector()) meta->setMovie(movie);
  if (SmartPtr<RecorderConnector> data = getDataConnector()) data->setMovie(movie);
}

void FlashRecorderServer::unlinkConnectorsFromMovie()
{
  if (SmartPtr<RecorderConnector> meta = getMetaConnector()) meta->setMovie(SmartPtr<SWF_Movie>());
  if (SmartPtr<RecorderConnector> data = getDataConnector()) data->setMovie(SmartPtr<SWF_Movie>());
}

void FlashRecorderServer::setMovie(SWF_Movie* movie)
{
  {
    WriteHold hold(*this);
    mMovie = movie;
  }
  linkConnectorsWithMovie();
}

std::string FlashRecorderServer::rootObjectUrpAddress() const
{
  const SmartPtr<sl::RPC_Server> rpc = server();
  const SmartPtr<messaging::SharedPropertyRMI> root = getRootObject();
  return (rpc ? rpc->getNetworkAddress() : std::string()) + (root ? root->getInstanceName() : std::string());
}

SmartPtr<sl::RPC_Server> FlashRecorderServer::server() const
{
  ReadHold hold(*this);
  return mRpcServer;
}

int FlashRecorderServer::channelOf(StreamType type) const
{
  const SmartPtr<RecorderConnector> connector = type == DATA_STREAM ? getDataConnector() : getMetaConnector();
  return connector ? connector->getId() : -2;
}

// ---- queries -------------------------------------------------------------------------

unsigned FlashRecorderServer::getRecordingSizeBytes() const
{
  const SmartPtr<SWF_Movie> movie = getMovie();
  return movie ? movie->currentLen() : 0;
}

bool FlashRecorderServer::hasPendingTasks() const { return mPendingOperations->getTicks() > 0; }

void FlashRecorderServer::awaitPendingOperations() const
{
  while (hasPendingTasks()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int FlashRecorderServer::getDataStreamsChannel() const { return channelOf(DATA_STREAM); }

int FlashRecorderServer::getMetaStreamsChannel() const { return channelOf(META_STREAM); }

SmartPtr<RecorderConnector> FlashRecorderServer::getDataConnector() const
{
  ReadHold hold(*this);
  return mDataConnector;
}

SmartPtr<RecorderConnector> FlashRecorderServer::getMetaConnector() const
{
  ReadHold hold(*this);
  return mMetaConnector;
}

SmartPtr<SWF_Movie> FlashRecorderServer::getMovie() const
{
  ReadHold hold(*this);
  return mMovie;
}

std::uint32_t FlashRecorderServer::getKeyFrameIntervalBytes() const
{
  ReadHold hold(*this);
  return mKeyFrameIntervalBytes;
}

std::uint32_t FlashRecorderServer::getNextKeyFramePos() const
{
  ReadHold hold(*this);
  return mNextKeyFramePos;
}

bool FlashRecorderServer::hasKeyFrameTimer() const
{
  ReadHold hold(*this);
  return mTimerHandle != hx::time::LayerTimer::INVALID_HANDLE;
}

std::map<std::string, bool> FlashRecorderServer::getStreams(StreamType type) const
{
  ReadHold hold(*this);
  const NativeRecordingStreams& map = type == DATA_STREAM ? mDataStreams : mMetaStreams;
  std::map<std::string, bool> out;
  for (const auto& [name, record] : map) out[name] = record->mIsRecording;
  return out;
}

}  // namespace service::recording
