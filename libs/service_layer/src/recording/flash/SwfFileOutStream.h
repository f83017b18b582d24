#pragma once
// flash::SwfFileOutStream: the last layer of the SWF output chain. It hands
// its bytes, in whole multiples of cWriteUnit unless a flush is forced, to
// the recorder's worker thread "RecorderRMI_WorkerThread", which writes them
// to the file in the order they were queued; bytes that already reached the
// queue can still be rewritten in place (InsertContent queues a seek and
// write). Without a running worker thread (the serialization library not
// started) the disk work runs at once on the calling thread.
//
// Used by one thread at a time (the movie writer's); the disk operations
// run on the worker. Close waits until every queued operation has run,
// serving the waiting thread's own queue meanwhile, so a Close on the
// worker itself completes. AwaitClosed touches only that wait and the
// worker's connections, so the writer may let its own lock go across it
// while others read the offsets. Write errors on the worker are logged by
// the file object only.
#include "delegate/CallBack.h"
#include "delegate/CreatePtrType.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "recording/flash/SwfStreamInterface.h"

namespace hx::io {
class File;
}
namespace hx::threading {
class CountableEvent;
class ThreadInfo;
}  // namespace hx::threading

namespace flash {

class SwfFileOutStream : public SwfStreamInterface, public hx::delegate::CallBack {
public:
  using SharedList = SmartPtr<hx::smart_ptr::CreatePtrType<hx::mem::MemoryAtomList>>;
  using FilePtr = SmartPtr<hx::io::File>;

  static constexpr unsigned cWriteUnit = 0x20000;

  SwfFileOutStream();
  ~SwfFileOutStream() override;

  // Opens the file ("wb", not following a link at the name). When it cannot
  // be opened: hx_CouldNotCreateFile, kept as last error; the stream stays
  // not open and writes nothing.
  hx::ErrorID Create(const std::string& path, int level);
  void Flush(bool force) override;
  // Queues the remaining bytes and the close, then waits for every queued
  // operation. A stream that is not open only closes its layer.
  void Close() override;
  // Close in its two halves, for a caller that must not hold its own lock
  // while the waiting thread runs its queue: QueueClose does everything but
  // the wait; AwaitClosed waits for every queued operation and then lets
  // the worker go.
  void QueueClose();
  void AwaitClosed();
  // Bytes handed to the file plus the output list (the buffer not counted).
  unsigned GetOutputOffset() const override;
  // The part of the range already handed to the file is queued as an
  // insert; the part still in memory is written over the output list.
  void InsertContent(unsigned offset, hx::mem::MemoryAtomList& bytes) override;
  // Waits, each time up to `ms`, until nothing is pending or a wait times
  // out; the last error.
  hx::ErrorID WaitForPendingOperations(unsigned ms);

  bool isOpen() const { return mOpen; }
  std::uint32_t bytesHandedToFile() const { return mHandedToFile; }
  int pendingOperations() const;

  // The receivers, run on the worker thread in queue order.
  void AsyncWrite(FilePtr file, SharedList list);
  void AsyncInsert(FilePtr file, unsigned long offset, SharedList list);
  void AsyncClose(FilePtr file);

private:
  void handOver(unsigned n);

  FilePtr mFile;
  bool mOpen = false;
  std::uint32_t mHandedToFile = 0;
  SmartPtr<hx::threading::CountableEvent> mPending;
  hx::delegate::signal2<FilePtr, SharedList> mWriteSignal;
  hx::delegate::signal1<FilePtr> mCloseSignal;
  hx::delegate::signal3<FilePtr, unsigned long, SharedList> mInsertSignal;
  SmartPtr<hx::threading::ThreadInfo> mWorker;
};

}  // namespace flash
