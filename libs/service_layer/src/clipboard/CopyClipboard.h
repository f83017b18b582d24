#pragma once
// service::CopyClipboard: fetches the bytes of one format of one clipboard
// content from the clipboard object that holds them, and hands them to its
// receiver. A source that is a server end in this process is read directly
// inside start. Otherwise the job works through a clipboard client of the
// source: it has the source make a file stream of the format, asks it to
// produce the format (which announces its size), and reads the stream in
// requests of cReadSize bytes, two in flight, until a short block ends the
// data. A run is a sequence of read passes, each triggered by an event of
// the source's client or of the stream client.
//
// Thread rule: a pass runs on the thread that delivered its event; passes
// never overlap: a pass that finds another running only counts itself, and
// the running pass goes round again until no trigger is left, so no event
// is lost. The job's lock guards the receiver, the open transactions and
// the hand-over at the end; it is taken after the source client's and the
// stream client's locks, never before. The receiver is called after the
// lock is released. A job dropped while it runs detaches from the stream
// client and the source client before it goes.
// Bad input: a weak reference that names an object of another type ends
// the job with sl_CannotResolveRoute; a format growing past the size limit
// ends it with hx_OutOfRessource and no bytes; results of foreign
// transactions are ignored.
#include "block_device/BlockDeviceStreamClient.h"
#include "clipboard/ClipboardRMI.h"
#include "clipboard/Job.h"
#include "delegate/HoldAlive.h"
#include "mem/MemoryAtomList.h"
#include "threading/CountableEvent.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>

namespace sl {
class RPC_Server;
}

namespace service {

class ClipboardServer;
class ClipboardClient;

class CopyClipboard : public Job,
                      public block_device::BlockDeviceStreamClient::IStreamEvent,
                      public ClipboardRMI::IClipboardEvent {
public:
  using WeakReference = ClipboardRMI::WeakReference;

  static constexpr std::uint32_t cReadSize = 131072;
  static constexpr int cReadsInFlight = 2;
  // The most one format may hold; far enough below 4 GiB that the stream's
  // 32-bit offsets never wrap.
  static constexpr std::uint64_t cMaxFormatBytes = 1ull << 30;

  enum State : int { IDLE = 0, STARTED = 1, READING = 2, ABORTING = 4, FINISHING = 5, DONE = 6 };

  CopyClipboard();
  CopyClipboard(sl::RPC_Server* server, const WeakReference& source, const std::string& format,
                unsigned int contentId);
  ~CopyClipboard() override;

  // 0 when a remote read began or a local read finished (its result goes
  // to the receiver); sl_WrongState for a busy job; else the error that
  // ended the run at once.
  hx::ErrorID start(sl::RPC_Server* server, const WeakReference& source, const std::string& format,
                    unsigned int contentId);
  // A remote read aborts its stream and ends with the cancellation result;
  // otherwise only the flag is set, which the next start clears.
  void cancel() override;
  bool isDone() const override { return mState.load() == DONE; }
  bool isIdle() const override { return mState.load() == IDLE; }
  hx::ErrorID getLastError() const override { return mLastError.load(); }
  bool isCanceled() const { return mCanceled.load(); }
  void getProgress(std::uint32_t& first, std::uint32_t& second, std::uint64_t& done,
                   std::uint64_t& expected) const override;
  int state() const { return mState.load(); }
  // A pause of at most `ms` in a wait for the run's end, serving the calling
  // thread's work meanwhile (performWaitEx) and ended by the job's end;
  // whether the job is done.
  bool waitForEnd(unsigned ms);

  // Tests lower it; a new job starts with cMaxFormatBytes.
  void setSizeLimit(std::uint64_t bytes) { mSizeLimit = bytes; }
  // Runs at the end of every pass's body, before the pass ends: tests
  // deliver an event there to see that it is acted on.
  void setPassEndHook(std::function<void(CopyClipboard&)> hook) { mPassEndHook = std::move(hook); }

  // ---- what the owner reads at the end ----
  const std::string& format() const { return mFormat; }
  unsigned int sourceContentId() const { return mSourceContentId; }
  const hx::mem::MemoryAtomList& data() const { return mData; }
  const SmartPtr<block_device::BlockDeviceStreamClient>& stream() const { return mStream; }

  // ---- the source's client ----
  void onResultResponse(unsigned int id, hx::ErrorID result) override;
  void onRenderResponse(unsigned int id, const SizeList& sizes) override;
  // ---- the stream client ----
  void onFileStreamIOErrorEvent(int zero, const std::string& name, const std::string& text, int code,
                                service::events::EVENT_PROPERTIES properties) override;
  void onFileStreamIOResultEvent(int id, const std::string& name, hx::ErrorID result) override;
  void onReadBytesEvent(int id, int block, const hx::mem::MemoryAtomList& data, bool compressed,
                        service::events::EVENT_PROPERTIES properties) override;

private:
  void recordError(hx::ErrorID error);
  bool hasStreamOfThisRun() const;
  void readRemote(hx::ErrorID error);
  void passBody();
  void openStream();
  hx::ErrorID pump();
  void savePendingData();
  void finalize(hx::ErrorID result);
  void resetForRun(const std::string& format, unsigned int contentId);
  // Leaves the stream client and the source's client.
  void detach();

  std::string mFormat;
  unsigned int mSourceContentId = 0;
  bool mLocal = false;
  std::atomic<bool> mCanceled{false};
  std::atomic<std::uint64_t> mExpectedBytes{0};
  std::uint64_t mReadOffset = 0;
  bool mEndReached = false;
  std::atomic<hx::ErrorID> mLastError{hx::NoError};
  std::atomic<int> mState{IDLE};
  std::atomic<int> mPassDepth{0};
  std::deque<std::int32_t> mPendingReads;
  hx::mem::MemoryAtomList mData;
  std::atomic<std::uint64_t> mCollected{0};
  ClipboardServer* mLocalSource = nullptr;
  ClipboardClient* mRemoteSource = nullptr;
  hx::smart_ptr::HoldAlive mSourceHold;
  std::set<std::uint32_t> mOpenTransactions;
  SmartPtr<block_device::BlockDeviceStreamClient> mStream;
  std::uint64_t mSizeLimit = cMaxFormatBytes;
  std::function<void(CopyClipboard&)> mPassEndHook;
  // One tick from start until the run is done: waiters wake at the end.
  SmartPtr<hx::threading::CountableEvent> mRunning;
};

}  // namespace service
