#include "recording/flash/SwfFileOutStream.h"

#include "io/File.h"
#include "recording/RecorderWorkerThread.h"
#include "threading/CountableEvent.h"
#include "threading/ThreadInfo.h"
#include "threading/ThreadObj.h"

#include <vector>

namespace flash {

SwfFileOutStream::SwfFileOutStream() : mPending(new hx::threading::CountableEvent(1))
{
  if (auto* worker = service::recording::RecorderWorkerThread::getSingleton()) mWorker = worker->getHandle();
}

SwfFileOutStream::~SwfFileOutStream()
{
  // Queued operations hold their own reference to the file.
  disconnect_all();
}

hx::ErrorID SwfFileOutStream::Create(const std::string& path, int level)
{
  SwfStreamInterface::Create(level);
  mFile = FilePtr(new hx::io::File());
  if (!mFile->Open(path, "wb")) {
    mFile = FilePtr();
    mLastError = hx::hx_CouldNotCreateFile;
    mOpen = false;
    return mLastError;
  }
  mWriteSignal.connect(this, &SwfFileOutStream::AsyncWrite, mWorker);
  mInsertSignal.connect(this, &SwfFileOutStream::AsyncInsert, mWorker);
  mCloseSignal.connect(this, &SwfFileOutStream::AsyncClose, mWorker);
  mOpen = true;
  mHandedToFile = 0;
  return hx::NoError;
}

void SwfFileOutStream::handOver(unsigned n)
{
  if (n == 0 || !mOpen) return;
  SharedList list(new hx::smart_ptr::CreatePtrType<hx::mem::MemoryAtomList>());
  mOutput.pop_front(*list, n);
  mHandedToFile += n;
  mWriteSignal(mFile, list, mPending);
}

void SwfFileOutStream::Flush(bool force)
{
  SwfStreamInterface::Flush(force);
  const unsigned waiting = mOutput.size();
  handOver(force ? waiting : waiting - waiting % cWriteUnit);
}

unsigned SwfFileOutStream::GetOutputOffset() const { return mHandedToFile + mOutput.size(); }

void SwfFileOutStream::InsertContent(unsigned offset, hx::mem::MemoryAtomList& bytes)
{
  const std::uint64_t n = bytes.size();
  const std::uint64_t handed = mHandedToFile;
  if (offset + n > handed) {
    SwfStreamInterface::Flush(true);
    const std::uint64_t k = std::min<std::uint64_t>(n, offset + n - handed);
    hx::mem::MemoryAtomList tail;
    bytes.pop_back(tail, static_cast<unsigned>(k));
    SwfStreamInterface::InsertContent(static_cast<unsigned>(offset + n - k - handed), tail);
    if (bytes.empty()) return;
  }
  if (!mOpen) return;
  SharedList list(new hx::smart_ptr::CreatePtrType<hx::mem::MemoryAtomList>());
  list->push_back(bytes);
  mInsertSignal(mFile, offset, list, mPending);
}

void SwfFileOutStream::Close()
{
  QueueClose();
  AwaitClosed();
}

void SwfFileOutStream::QueueClose()
{
  SwfStreamInterface::Close();
  if (!mOpen) return;
  handOver(mOutput.size());
  mCloseSignal(mFile, mPending);
  mOpen = false;
}

void SwfFileOutStream::AwaitClosed()
{
  hx::threading::WaitForObjectEx(mPending, hx::threading::cInfinite);
  disconnect_all();
}

hx::ErrorID SwfFileOutStream::WaitForPendingOperations(unsigned ms)
{
  while (mPending->getTicks() > 0) {
    if (hx::threading::WaitForObjectEx(mPending, ms) == hx::threading::WAIT_TIMEOUT) break;
  }
  return mLastError;
}

int SwfFileOutStream::pendingOperations() const { return mPending->getTicks(); }

void SwfFileOutStream::AsyncWrite(FilePtr file, SharedList list)
{
  if (!file || !list) return;
  // One write for the whole unit rather than one per slice of the list.
  thread_local std::vector<unsigned char> unit;
  unit.resize(list->size());
  list->copy_front(unit.data(), list->size());
  file->Write(unit.data(), static_cast<unsigned>(unit.size()));
  // A reader of the growing file finds what the metadata header announces.
  file->Flush();
}

void SwfFileOutStream::AsyncInsert(FilePtr file, unsigned long offset, SharedList list)
{
  if (!file || !list) return;
  file->Seek(static_cast<std::int64_t>(offset), hx::io::SEEK_MODE_BEGIN);
  file->Write(*list);
  file->Seek(0, hx::io::SEEK_MODE_END);
  file->Flush();
}

void SwfFileOutStream::AsyncClose(FilePtr file)
{
  if (file) file->Close();
}

}  // namespace flash
