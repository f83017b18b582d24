#pragma once
// service::recording::RecorderRMI: the reflected recorder as users of
// recording know it: the requests they make, the state it reports
// (STOPPED, PREPARED, RECORDING, PAUSING), the bookkeeping of recording time
// and the weak references of the streams it records. It records nothing
// itself; its requests do nothing here. FlashRecorderServer is the recorder
// that writes movies and is registered under this type's name.
//
// A state report is a call of the recorder on itself (onStateEvent), which
// stores the state through setRecordingState; every change of the state
// notifies the observers once, two changes in a row included (a key frame
// is such a pair), so the notification is not coalesced.
//
// The requests are meant for the program's own callers only: one that
// arrives over a channel is refused as if the method did not exist
// (sl_UnknownMethod to the sender) and nothing runs, because a request
// names files to create and to embed, which no peer may choose.
//
// Threads: a plain RecorderRMI lives on the thread the RPC server gives
// it; the state and the stream maps are changed under the object's write
// lock and read under its read lock, so queries work from any thread.
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "ErrorID.h"
#include "presentation/IExternizable.h"
#include "presentation/IProperty.h"
#include "presentation/WeakReferenceData.h"

#include <cstdint>
#include <map>
#include <string>

namespace service::messaging {
class SharedPropertyRMI;
}

namespace service::recording {

class RecorderRMI : public sl::IExternizable, public hx::delegate::Observable {
  SL_EXTERNIZABLE_CLASS(RecorderRMI)
  SL_CREATABLE_CLASS(RecorderRMI)

public:
  using SlBaseClass = sl::IExternizable;
  using WeakReference = SmartPtr<sl::presentation::WeakReferenceData>;
  using StreamRefs = std::map<std::string, WeakReference>;

  enum RecState : std::int32_t { STOPPED = 0, PREPARED = 1, RECORDING = 2, PAUSING = 3 };
  // Meta streams run from preparation to stop, data streams only while
  // RECORDING.
  enum StreamType : std::int32_t { META_STREAM = 0, DATA_STREAM = 1 };

  static const std::string cKeyFrame;
  static const std::string cPause;
  static const std::string cDefaultDesktopStream;
  static const std::string cDefaultMouseStream;
  static const std::string cKeyFrameDataTypeName;
  static const std::string cPauseDataTypeName;
  static const std::string cStreamDataTypeName;

  // A registered stream: its name and the URP address of its object.
  class StreamData : public sl::IProperty {
    SL_REFLECTED_CLASS(StreamData)
    SL_CREATABLE_CLASS(StreamData)

  public:
    using SlBaseClass = sl::IProperty;
    static void reflectClass(sl::ClassRecipe<StreamData>& recipe);
    const sl::TypeInfo* initTypeInfo() const override { return getStaticTypeInfo(); }
    std::string mSlot;
    std::string mUrpPath;
  };

  // A pause mark: movie time, true where a pause begins.
  class PauseData : public sl::IProperty {
    SL_REFLECTED_CLASS(PauseData)
    SL_CREATABLE_CLASS(PauseData)

  public:
    using SlBaseClass = sl::IProperty;
    static void reflectClass(sl::ClassRecipe<PauseData>& recipe);
    const sl::TypeInfo* initTypeInfo() const override { return getStaticTypeInfo(); }
    unsigned int mTimeMs = 0;
    bool mOnOff = false;
  };

  // A key frame: movie time and the stream data written up to it.
  class KeyFrameData : public sl::IProperty {
    SL_REFLECTED_CLASS(KeyFrameData)
    SL_CREATABLE_CLASS(KeyFrameData)

  public:
    using SlBaseClass = sl::IProperty;
    static void reflectClass(sl::ClassRecipe<KeyFrameData>& recipe);
    const sl::TypeInfo* initTypeInfo() const override { return getStaticTypeInfo(); }
    unsigned int mTimeMs = 0;
    unsigned int mStreamPos = 0;
  };

  RecorderRMI();
  explicit RecorderRMI(const SmartPtr<hx::threading::ThreadInfo>& thread);
  ~RecorderRMI() override;
  static void reflectClass(sl::ClassRecipe<RecorderRMI>& recipe);

  // ---- stream registration (not reflected); the number is not read
  virtual void setStreamDataSourceRequest(const std::string& name, const WeakReference& reference,
                                          const SmartPtr<sl::IExternizable>& object, unsigned int unused);
  // Stores the reference under the name and the error as the data streams'
  // last error.
  virtual void onStreamDataSourceEvent(const std::string& name, const WeakReference& reference,
                                       const SmartPtr<sl::IExternizable>& object, hx::ErrorID error);
  virtual void setMetaDataSourceRequest(const std::string& name, const WeakReference& reference,
                                        const SmartPtr<sl::IExternizable>& object, unsigned int unused);
  virtual void onMetaDataSourceEvent(const std::string& name, const WeakReference& reference,
                                     const SmartPtr<sl::IExternizable>& object, hx::ErrorID error);

  // ---- reflected requests and the state event
  virtual void startRecordingRequest(const std::string& moviePath, const std::string& playerPath,
                                     unsigned int keyFrameDistance, bool prepareOnly);
  virtual void pauseRequest(bool pause);
  virtual void stopRecordingRequest();
  // Stores the state through setRecordingState; the duration is not read:
  // every recorder keeps its own clock.
  virtual void onStateEvent(RecState state, const std::string& moviePath, unsigned long durationMs,
                            hx::ErrorID error);
  virtual void getStateRequest();
  // Stores state, path and error; on a change of state it books the time
  // spent in RECORDING and notifies the observers.
  virtual void setRecordingState(RecState state, const std::string& moviePath, hx::ErrorID error);

  // Emits the change signal at once, each call one delivery per observer.
  void notifyChange() override;

  // ---- the stream maps (write lock)
  // The reference stored before (null if none); a null reference erases
  // the name.
  WeakReference setReference(StreamRefs& refs, const std::string& name, const WeakReference& reference);
  WeakReference getReference(const StreamRefs& refs, const std::string& name) const;
  void setRootObject(service::messaging::SharedPropertyRMI* root);
  // Data streams: while RECORDING; meta streams: while not STOPPED.
  bool shouldRecord(StreamType type) const;

  // ---- queries (read lock)
  RecState getRecState() const;
  std::string getMoviePath() const;
  hx::ErrorID getLastError() const;
  hx::ErrorID getLastDataSourceError() const;
  hx::ErrorID getLastMetaSourceError() const;
  // Milliseconds spent in RECORDING during the current recording, the span
  // in progress included.
  std::uint32_t getRecordingDurationMs() const;
  StreamRefs getDataStreamRefs() const;
  StreamRefs getMetaStreamRefs() const;
  SmartPtr<service::messaging::SharedPropertyRMI> getRootObject() const;

protected:
  // False, with the running call marked as refused like a call of a
  // private method, when the call being executed came over a channel.
  static bool isLocalCaller();
  // The report: onStateEvent on this object with the current path and
  // duration.
  void report(RecState state, hx::ErrorID error);
  void report(RecState state, const std::string& moviePath, hx::ErrorID error);

  StreamRefs mDataStreamRefs;
  StreamRefs mMetaStreamRefs;
  RecState mRecState = STOPPED;
  std::string mMoviePath;
  SmartPtr<service::messaging::SharedPropertyRMI> mRecordingStreamProperties;
  std::uint64_t mRecordingDurationMs = 0;
  std::uint64_t mRecordingStartMs = 0;
  hx::ErrorID mLastMetaSourceError = hx::NoError;
  hx::ErrorID mLastDataSourceError = hx::NoError;
  hx::ErrorID mLastError = hx::NoError;
};

}  // namespace service::recording
