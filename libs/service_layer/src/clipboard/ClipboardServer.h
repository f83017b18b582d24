#pragma once
// service::ClipboardServer: the clipboard object in the server role, the end
// that holds a clipboard's content and does what the requests ask for: the
// bytes of a format by value, the sizes of formats, a file stream of one
// format, setting content by value or by reference, clearing. An instance
// named "SystemClipboard" stands for the computer's clipboard: it watches
// it through ClipboardLCI, describes each local change to its subscribers,
// places the peer's content on it, and, when a program pastes a format that
// was only offered by reference, fetches it with a copy job (the render
// job) and hands it over. Any other instance keeps its content in memory.
// While the render job runs, progress events report its byte counts every
// cProgressPeriodMs.
//
// Thread rule: requests arrive on the RPC server's delivering thread, local
// clipboard events on the binding's thread, the job's end on the thread
// that finishes it, the progress tick on the layer timer's thread. The
// content cache, the render job and the timer handle are guarded by the
// object's write lock; no lock is held while the rendering waits for the
// job, nor while the timer is killed. The file streams it makes for peers
// are owned by the RPC server's work thread.
// Bad input: a format outside the content answers hx_WrongFormat; a stream
// name that is not one path component, or that names an object other than
// a file stream of the computed hash, answers sl_ObjectInUse and nothing is
// made or renamed; a reference to a holder of another type answers
// sl_CannotResolveRoute.
#include "clipboard/ClipboardLCI.h"
#include "clipboard/ClipboardRMI.h"
#include "clipboard/Job.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <mutex>

namespace sl {
class RPC_Server;
class TypeRepository;
}  // namespace sl

namespace service {

class CopyClipboard;

class ClipboardServer : public ClipboardRMI, public ClipboardLCI::IClipboardEvent {
  SL_EXTERNIZABLE_CLASS(ClipboardServer)
  SL_CREATABLE_CLASS(ClipboardServer)

public:
  using SlBaseClass = ClipboardRMI;
  static constexpr unsigned cProgressPeriodMs = 200;
  static constexpr unsigned cRenderPollMs = 25;
  // How long a paste waits for one format.
  static constexpr unsigned cRenderWaitMs = 60000;

  // The render job's receiver: forwards its end to the server while the
  // server lives.
  class HandleJobEvents : public Job::IJobEvent {
  public:
    explicit HandleJobEvents(ClipboardServer* server) : mServer(server) {}
    void onOutputProgressEvent(const SmartPtr<Job>&) override {}
    void onJobIOResultEvent(const SmartPtr<Job>& job, hx::ErrorID result) override;
    void forget();

  private:
    std::mutex mLock;
    ClipboardServer* mServer;
  };

  ClipboardServer();
  explicit ClipboardServer(const std::string& path);
  ClipboardServer(sl::RPC_Server* server, const std::string& path);
  ~ClipboardServer() override;

  static void reflectClass(sl::ClassRecipe<ClipboardServer>& recipe);
  static void onFinishReflectionSetup(sl::TypeInfo* record);
  // The file stream server, the file stream client, the weak reference and
  // the clipboard server, in order.
  static void configureTypeRepository(sl::TypeRepository& types);

  void configure(const std::string& path, sl::BehaviourTraitsConstants behaviour, bool autoLifeCycle,
                 unsigned int autoLifeCycleDelayMs, unsigned int subscribeRetryDelayMs) override;
  void acquireSystemClipboardIfNecessary();

  // ---- requests ----
  void getDataAsyncRequest(unsigned int id, const std::string& format) override;
  void setDataByReferenceRequest(unsigned int id, const FormatList& formats, unsigned int contentId,
                                 const WeakReference& source) override;
  void setDataByValueRequest(unsigned int id, const DataList& items) override;
  void clearAsyncRequest(unsigned int id) override;
  void createStreamRequest(unsigned int id, const std::string& streamName, const std::string& format,
                           unsigned int contentId) override;
  void renderDataAsyncRequest(unsigned int id, const FormatList& formats) override;

  // ---- the local clipboard ----
  void onClipboardChanged(const SmartPtr<ClipboardLCI>& clipboard, const FormatList& formats,
                          unsigned int contentId) override;
  void onClipboardRendering(const SmartPtr<ClipboardLCI>& clipboard, const FormatList& formats,
                            bool renderAll) override;
  void onClipboardReleased(const SmartPtr<ClipboardLCI>&) override {}

  // ---- further operations ----
  // The format's bytes (shared with the cache); hx_WrongFormat when the
  // cache lacks it after producing.
  hx::ErrorID getData(hx::mem::MemoryAtomList& out, const std::string& format, unsigned int contentId);
  hx::ErrorID renderData(const FormatList& formats);
  void releaseContent();
  void initRenderJob();
  void releaseRenderJob();
  void fireProgressEvent();
  static void onTimer(void* context, const std::uint64_t& now);
  void onJobIOResultEvent(const SmartPtr<Job>& job, hx::ErrorID result);

  // Tests shorten the wait of a paste.
  void setRenderWaitMs(unsigned ms) { mRenderWaitMs = ms; }
  DataList content() const;
  SmartPtr<Job> renderJob() const;
  bool progressTimerRunning() const;
  const SmartPtr<ClipboardLCI>& systemClipboard() const { return mClipboard; }

private:
  SmartPtr<sl::RPC_Server> rpcServer() const;
  // Under the write lock.
  bool cacheHas(const std::string& format) const;

  SmartPtr<ClipboardLCI> mClipboard;
  DataList mContent;
  SmartPtr<HandleJobEvents> mJobEvents;
  SmartPtr<Job> mRenderJob;
  unsigned mProgressTimer;
  // One progress report at a time, read and sent together: a tick's count
  // read before the job ended must not go out after the final one.
  std::mutex mProgressLock;
  unsigned mRenderWaitMs = cRenderWaitMs;
};

}  // namespace service
