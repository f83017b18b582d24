#include "recording/RecorderRMI.h"

#include "depreciated/messaging/SharedPropertyRMI.h"

#include "log/FullLog.h"
#include "presentation/CallStack.h"
#include "presentation/SerializationContext.h"
#include "threading/ReaderWriterHolds.h"
#include "time/Clock.h"

namespace service::recording {

using hx::threading::ReadHold;
using hx::threading::WriteHold;

const std::string RecorderRMI::cKeyFrame = "cKeyFrame";
const std::string RecorderRMI::cPause = "cPause";
const std::string RecorderRMI::cDefaultDesktopStream = "DefaultDesktop";
const std::string RecorderRMI::cDefaultMouseStream = "DefaultMouse";
const std::string RecorderRMI::cKeyFrameDataTypeName = "KeyFrameData";
const std::string RecorderRMI::cPauseDataTypeName = "PauseData";
const std::string RecorderRMI::cStreamDataTypeName = "StreamData";

namespace {

std::string* constant(const std::string& value) { return const_cast<std::string*>(&value); }

}  // namespace

// ---- value types ---------------------------------------------------------------

void RecorderRMI::StreamData::reflectClass(sl::ClassRecipe<StreamData>& recipe)
{
  recipe.property("mSlot", &StreamData::mSlot);
  recipe.property("mUrpPath", &StreamData::mUrpPath);
}

void RecorderRMI::PauseData::reflectClass(sl::ClassRecipe<PauseData>& recipe)
{
  recipe.property("mTimeMs", &PauseData::mTimeMs);
  recipe.property("mOnOff", &PauseData::mOnOff);
}

void RecorderRMI::KeyFrameData::reflectClass(sl::ClassRecipe<KeyFrameData>& recipe)
{
  recipe.property("mTimeMs", &KeyFrameData::mTimeMs);
  recipe.property("mStreamPos", &KeyFrameData::mStreamPos);
}

// ---- the recorder ----------------------------------------------------------------

RecorderRMI::RecorderRMI() = default;

RecorderRMI::RecorderRMI(const SmartPtr<hx::threading::ThreadInfo>& thread) : sl::IExternizable(thread) {}

RecorderRMI::~RecorderRMI() { hx::delegate::CallBack::disconnect_all(); }

void RecorderRMI::reflectClass(sl::ClassRecipe<RecorderRMI>& recipe)
{
  recipe.behaviour(sl::IS_INTERFACE);
  recipe.method("startRecordingRequest", sl::METHOD_REQUEST, &RecorderRMI::startRecordingRequest);
  recipe.method("pauseRequest", sl::METHOD_REQUEST, &RecorderRMI::pauseRequest);
  recipe.method("stopRecordingRequest", sl::METHOD_REQUEST, &RecorderRMI::stopRecordingRequest);
  recipe.method("getStateRequest", sl::METHOD_REQUEST, &RecorderRMI::getStateRequest);
  recipe.method("onStateEvent", sl::METHOD_EVENT, &RecorderRMI::onStateEvent);
  recipe.property("mDataStreamRefs", &RecorderRMI::mDataStreamRefs);
  recipe.property("mMetaStreamRefs", &RecorderRMI::mMetaStreamRefs);
  recipe.property("mRecState", &RecorderRMI::mRecState);
  recipe.property("mMoviePath", &RecorderRMI::mMoviePath);
  recipe.property("mRecordingStreamProperties", &RecorderRMI::mRecordingStreamProperties);
  recipe.staticProperty("cKeyFrame", constant(cKeyFrame));
  recipe.staticProperty("cPause", constant(cPause));
  recipe.staticProperty("cDefaultDesktopStream", constant(cDefaultDesktopStream));
  recipe.staticProperty("cDefaultMouseStream", constant(cDefaultMouseStream));
  recipe.staticProperty("cKeyFrameDataTypeName", constant(cKeyFrameDataTypeName));
  recipe.staticProperty("cPauseDataTypeName", constant(cPauseDataTypeName));
  recipe.staticProperty("cStreamDataTypeName", constant(cStreamDataTypeName));
  recipe.enumProperty("0", "STOPPED");
  recipe.enumProperty("1", "PREPARED");
  recipe.enumProperty("2", "RECORDING");
  recipe.enumProperty("3", "PAUSING");
}

void RecorderRMI::setStreamDataSourceRequest(const std::string&, const WeakReference&,
                                             const SmartPtr<sl::IExternizable>&, unsigned int)
{
}

void RecorderRMI::onStreamDataSourceEvent(const std::string& name, const WeakReference& reference,
                                          const SmartPtr<sl::IExternizable>&, hx::ErrorID error)
{
  WriteHold hold(*this);
  setReference(mDataStreamRefs, name, reference);
  mLastDataSourceError = error;
}

void RecorderRMI::setMetaDataSourceRequest(const std::string&, const WeakReference&,
                                           const SmartPtr<sl::IExternizable>&, unsigned int)
{
}

void RecorderRMI::onMetaDataSourceEvent(const std::string& name, const WeakReference& reference,
                                        const SmartPtr<sl::IExternizable>&, hx::ErrorID error)
{
  WriteHold hold(*this);
  setReference(mMetaStreamRefs, name, reference);
  mLastMetaSourceError = error;
}

void RecorderRMI::startRecordingRequest(const std::string&, const std::string&, unsigned int, bool) {}

void RecorderRMI::pauseRequest(bool) {}

void RecorderRMI::stopRecordingRequest() {}

void RecorderRMI::getStateRequest() {}

void RecorderRMI::onStateEvent(RecState state, const std::string& moviePath, unsigned long, hx::ErrorID error)
{
  setRecordingState(state, moviePath, error);
}

void RecorderRMI::setRecordingState(RecState state, const std::string& moviePath, hx::ErrorID error)
{
  bool changed = false;
  {
    WriteHold hold(*this);
    const RecState old = mRecState;
    mRecState = state;
    mMoviePath = moviePath;
    mLastError = error;
    changed = state != old;
    if (changed) {
      const std::uint64_t now = hx::time::time_ms();
      if (old == STOPPED) mRecordingDurationMs = 0;
      if (mRecordingStartMs != 0) mRecordingDurationMs += now - mRecordingStartMs;
      mRecordingStartMs = state == RECORDING ? now : 0;
    }
  }
  // Outside the lock: an observer on this thread is called right here.
  if (changed) notifyChange();
}

void RecorderRMI::notifyChange() { changeSignal()(); }

RecorderRMI::WeakReference RecorderRMI::setReference(StreamRefs& refs, const std::string& name,
                                                     const WeakReference& reference)
{
  WriteHold hold(*this);
  WeakReference previous;
  auto found = refs.find(name);
  if (found != refs.end()) previous = found->second;
  if (reference) {
    refs[name] = reference;
  } else if (found != refs.end()) {
    refs.erase(found);
  }
  return previous;
}

RecorderRMI::WeakReference RecorderRMI::getReference(const StreamRefs& refs, const std::string& name) const
{
  ReadHold hold(*this);
  auto found = refs.find(name);
  return found != refs.end() ? found->second : WeakReference();
}

void RecorderRMI::setRootObject(service::messaging::SharedPropertyRMI* root)
{
  WriteHold hold(*this);
  mRecordingStreamProperties = root;
}

bool RecorderRMI::shouldRecord(StreamType type) const
{
  ReadHold hold(*this);
  return type == DATA_STREAM ? mRecState == RECORDING : mRecState != STOPPED;
}

RecorderRMI::RecState RecorderRMI::getRecState() const
{
  ReadHold hold(*this);
  return mRecState;
}

std::string RecorderRMI::getMoviePath() const
{
  ReadHold hold(*this);
  return mMoviePath;
}

hx::ErrorID RecorderRMI::getLastError() const
{
  ReadHold hold(*this);
  return mLastError;
}

hx::ErrorID RecorderRMI::getLastDataSourceError() const
{
  ReadHold hold(*this);
  return mLastDataSourceError;
}

hx::ErrorID RecorderRMI::getLastMetaSourceError() const
{
  ReadHold hold(*this);
  return mLastMetaSourceError;
}

std::uint32_t RecorderRMI::getRecordingDurationMs() const
{
  ReadHold hold(*this);
  std::uint64_t total = mRecordingDurationMs;
  // The span in progress counts as it runs: the completed spans alone read
  // 0 from the start until the first key frame or pause.
  if (mRecordingStartMs != 0) {
    const std::uint64_t now = hx::time::time_ms();
    if (now > mRecordingStartMs) total += now - mRecordingStartMs;
  }
  return static_cast<std::uint32_t>(total);
}

RecorderRMI::StreamRefs RecorderRMI::getDataStreamRefs() const
{
  ReadHold hold(*this);
  return mDataStreamRefs;
}

RecorderRMI::StreamRefs RecorderRMI::getMetaStreamRefs() const
{
  ReadHold hold(*this);
  return mMetaStreamRefs;
}

SmartPtr<service::messaging::SharedPropertyRMI> RecorderRMI::getRootObject() const
{
  ReadHold hold(*this);
  return mRecordingStreamProperties;
}

bool RecorderRMI::isLocalCaller()
{
  const std::int32_t channel = sl::SerializationContext::GetSerializationContext().GetCurrentChannel();
  if (channel < 0) return true;
  HX_LOG(hx::LogError) << "refused a recorder request that came over channel " << channel;
  // The invoker answers the sender as for a method that does not exist.
  sl::CallStack::GetCurrentCall().second.mError = hx::sl_UnknownMethod;
  return false;
}

void RecorderRMI::report(RecState state, hx::ErrorID error) { report(state, getMoviePath(), error); }

void RecorderRMI::report(RecState state, const std::string& moviePath, hx::ErrorID error)
{
  std::uint64_t duration = 0;
  {
    ReadHold hold(*this);
    duration = mRecordingDurationMs;
  }
  onStateEvent(state, moviePath, static_cast<unsigned long>(duration), error);
}

}  // namespace service::recording
