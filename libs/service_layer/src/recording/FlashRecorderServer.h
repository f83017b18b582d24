#pragma once
// service::recording::FlashRecorderServer: the recorder that writes a
// session into one growing SWF movie beside an HTML page that plays it.
// It copies no picture itself: it joins two sink channels of its own to its
// RPC server (meta and data, each a RecorderConnector) and makes every
// registered object serve one of them as a root subscriber, so what the
// objects send flows into the movie. Meta streams run from preparation to
// stop, data streams only while RECORDING; a key frame stops and restarts
// the data streams, so every source sends its complete state again. The
// control values (the streams, key frames and pauses) are slots of a root
// SharedPropertyServer, itself recorded as the meta stream "cControlSlot".
//
// Threads: the recorder lives on "RecorderRMI_WorkerThread"; every request,
// state change, registration and slot write runs there. The entry points
// (startRecording, pause, stopRecording, setStreamDataSource,
// setMetaDataSource) run at once on that thread and post themselves there
// from any other, counted in the pending operations; the key-frame timer
// and the watch of the sources post themselves too. The queries may be
// called from any thread.
//
// Bad input: requests in the wrong state are refused with sl_WrongState in
// the state report and change nothing; the reflected requests refuse any
// caller on a channel (see RecorderRMI). A stream that cannot be
// registered leaves no reference under its name; the error is reported.
#include "recording/RecorderRMI.h"

#include "AliveCheck.h"
#include "delegate/CallBack.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "ErrorID.h"

#include <cstdint>
#include <map>
#include <string>

namespace hx::threading {
class CountableEvent;
}
namespace service {
class SWF_Movie;
}
namespace service::messaging {
class SharedPropertyServer;
}

namespace service::recording {

class RecorderConnector;
class RecordingStreamSourceLCI;

class FlashRecorderServer : public RecorderRMI {
  SL_EXTERNIZABLE_CLASS(FlashRecorderServer)
  SL_CREATABLE_CLASS(FlashRecorderServer)

public:
  using SlBaseClass = RecorderRMI;

  static const std::string cControlSlot;
  // The key-frame check and the least stream-data growth between two key
  // frames.
  static constexpr unsigned cKeyFrameCheckMs = 250;
  static constexpr std::uint32_t cMinKeyFrameIntervalBytes = 512000;

  // One registered stream: the object, its recordable-source interface and
  // whether the recorder has started it.
  class RecStreamDescr : public hx::smart_ptr::Obj, public hx::delegate::CallBack {
  public:
    RecStreamDescr(FlashRecorderServer* recorder, StreamType type);
    // Stops the source when it was started, leaves the object's signal and
    // releases it.
    ~RecStreamDescr() override;

    // hx_NullPointer for a null object; 0 at once for the object already
    // set; otherwise the interface is obtained by name (its error is
    // returned) and the source brought into line with the recorder's state.
    hx::ErrorID setByObj(const SmartPtr<sl::IExternizable>& object);
    // Starts or stops the source when the recorder's wish for its type
    // differs from what was done.
    void updateRecordingState();
    // The receiver of the object's subscription-state signal.
    void onConnectionChange(sl::IExternizable* object);

    SmartPtr<sl::IExternizable> mObj;
    RecordingStreamSourceLCI* mLci = nullptr;
    FlashRecorderServer* mRecorder;
    StreamType mStreamType;
    bool mIsRecording = false;
    hx::AliveCheck mAliveCheck;
  };

  class NativeRecordingStreams : public std::map<std::string, SmartPtr<RecStreamDescr>> {
  public:
    // Every record, in name order.
    void updateRecordingState();
  };

  // On "RecorderRMI_WorkerThread", with a new SharedPropertyServer as root.
  FlashRecorderServer();
  ~FlashRecorderServer() override;
  static void reflectClass(sl::ClassRecipe<FlashRecorderServer>& recipe);

  // ---- entry points for the program's own callers
  void startRecording(const std::string& moviePath, const std::string& playerPath, unsigned int keyFrameDistance,
                      bool prepareOnly);
  void pause(bool pause);
  void stopRecording();
  void setStreamDataSource(const std::string& name, const WeakReference& reference,
                           const SmartPtr<sl::IExternizable>& object, unsigned int unused);
  void setMetaDataSource(const std::string& name, const WeakReference& reference,
                         const SmartPtr<sl::IExternizable>& object, unsigned int unused);

  // ---- requests (worker thread)
  void startRecordingRequest(const std::string& moviePath, const std::string& playerPath,
                             unsigned int keyFrameDistance, bool prepareOnly) override;
  void pauseRequest(bool pause) override;
  void stopRecordingRequest() override;
  void getStateRequest() override;
  void setStreamDataSourceRequest(const std::string& name, const WeakReference& reference,
                                  const SmartPtr<sl::IExternizable>& object, unsigned int unused) override;
  void setMetaDataSourceRequest(const std::string& name, const WeakReference& reference,
                                const SmartPtr<sl::IExternizable>& object, unsigned int unused) override;
  // The base's bookkeeping, then the sources of each type brought into
  // line and, on leaving or entering RECORDING, the key-frame position.
  void setRecordingState(RecState state, const std::string& moviePath, hx::ErrorID error) override;

  // ---- server
  void onRPC_ServerAdded(const SmartPtr<sl::RPC_Server>& server) override;
  void onRPC_ServerRemoving() override;

  // ---- queries and further operations
  // The movie file's length; 0 while no movie exists.
  unsigned getRecordingSizeBytes() const;
  bool hasPendingTasks() const;
  // Waits in steps of 1 ms until no posted call is pending (not on the
  // worker thread).
  void awaitPendingOperations() const;
  // The channel ids of the connectors; -2 before the recorder joined a
  // server.
  int getDataStreamsChannel() const;
  int getMetaStreamsChannel() const;
  SmartPtr<RecorderConnector> getDataConnector() const;
  SmartPtr<RecorderConnector> getMetaConnector() const;
  SmartPtr<SWF_Movie> getMovie() const;
  // Makes the movie current and links the existing connectors to it.
  void setMovie(SWF_Movie* movie);
  std::uint32_t getKeyFrameIntervalBytes() const;
  std::uint32_t getNextKeyFramePos() const;
  bool hasKeyFrameTimer() const;
  // The stream names registered for a type.
  std::map<std::string, bool> getStreams(StreamType type) const;
  void onCreationDone() {}
  void onShutdownBegin() {}

  // ---- timer and source watch
  static void onLayerTimerEvent(void* context, const std::uint64_t& tickTimeQs);
  void tryTriggerKeyFrame();
  void onChangedStreamState(RecStreamDescr* record, hx::AliveCheck alive);

  // "name.swf" and a name without the ".swf" of a free file: name, name_1,
  // name_2, … (a folder counts as taken).
  static std::string createUniqueMovieName(const std::string& moviePath);

private:
  // Posts the call to the recorder's thread, counted, keeping the recorder
  // alive until it ran; nothing once the recorder is being destroyed.
  template <class F>
  void postCounted(F call);
  template <class F>
  void runOrPost(F call);
  NativeRecordingStreams& streams(StreamType type) { return type == DATA_STREAM ? mDataStreams : mMetaStreams; }
  StreamRefs& refs(StreamType type) { return type == DATA_STREAM ? mDataStreamRefs : mMetaStreamRefs; }
  int channelOf(StreamType type) const;
  void setSourceRef(const std::string& name, const WeakReference& reference,
                    const SmartPtr<sl::IExternizable>& object, StreamType type);
  hx::ErrorID registerWithStream(const std::string& name, const WeakReference& reference,
                                 const SmartPtr<sl::IExternizable>& object, StreamType type);
  void unregisterFromStream(const std::string& name, StreamType type);
  void appendNewStreamNotify(const std::string& name, const WeakReference& reference);
  void appendPauseNotify(bool onOff);
  void writeKeyFrame();
  std::uint32_t writtenStreamBytes() const;
  void prepareRecording(const std::string& moviePath, const std::string& playerPath, unsigned int keyFrameDistance);
  void internPause(bool pause);
  void internStopRecording(hx::ErrorID& result);
  void linkConnectorsWithMovie();
  void unlinkConnectorsFromMovie();
  void killKeyFrameTimer();
  void registerControlSlot();
  std::string rootObjectUrpAddress() const;
  SmartPtr<sl::RPC_Server> server() const;

  NativeRecordingStreams mDataStreams;
  NativeRecordingStreams mMetaStreams;
  SmartPtr<SWF_Movie> mMovie;
  SmartPtr<RecorderConnector> mMetaConnector;
  SmartPtr<RecorderConnector> mDataConnector;
  std::uint32_t mKeyFrameIntervalBytes = cMinKeyFrameIntervalBytes;
  std::uint32_t mNextKeyFramePos = 0;
  unsigned mTimerHandle;
  SmartPtr<hx::threading::CountableEvent> mPendingOperations;
  KeyFrameData mKeyFrameData;
  StreamData mStreamData;
  PauseData mPauseData;
};

}  // namespace service::recording
