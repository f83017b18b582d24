#include "threading/ReaderWriterLockable.h"

namespace hx::threading {
namespace {
const pthread_t cFree = static_cast<pthread_t>(-1);
}

ReaderWriterLockable::ReaderWriterLockable() : mWriter(cFree)
{
  for (pthread_t& reader : mReaders) reader = cFree;
}

ReaderWriterLockable::~ReaderWriterLockable() = default;

pthread_t& ReaderWriterLockable::slot_locked(std::int32_t index) const
{
  return index < cInlineSlots ? mReaders[index] : mMoreReaders[static_cast<size_t>(index - cInlineSlots)];
}

std::int32_t ReaderWriterLockable::FindThread_locked(pthread_t id) const
{
  // Every held slot is one of mReaderCount: once that many were passed, the
  // rest are free. Most locks have no reader or one, and every acquire and
  // release looks here.
  std::int32_t held = mReaderCount;
  for (std::int32_t i = 0; i < cInlineSlots && held > 0; ++i) {
    if (mReaders[i] == cFree) continue;
    if (pthread_equal(mReaders[i], id)) return i;
    --held;
  }
  for (size_t i = 0; i < mMoreReaders.size() && held > 0; ++i) {
    if (mMoreReaders[i] == cFree) continue;
    if (pthread_equal(mMoreReaders[i], id)) return cInlineSlots + static_cast<std::int32_t>(i);
    --held;
  }
  return -1;
}

std::int32_t ReaderWriterLockable::GetFreeReadSlot_locked() const
{
  for (std::int32_t i = 0; i < cInlineSlots; ++i)
    if (mReaders[i] == cFree) return i;
  for (size_t i = 0; i < mMoreReaders.size(); ++i)
    if (mMoreReaders[i] == cFree) return cInlineSlots + static_cast<std::int32_t>(i);
  mMoreReaders.push_back(cFree);
  return cInlineSlots + static_cast<std::int32_t>(mMoreReaders.size() - 1);
}

bool ReaderWriterLockable::acquire_read() const
{
  const pthread_t self = pthread_self();
  std::unique_lock<std::mutex> lock(mBookkeeping);
  if (FindThread_locked(self) >= 0) return false;
  if (mWriteHeld && pthread_equal(mWriter, self)) return false;
  mReadersMayGo.wait(lock, [this] { return !mWriteHeld && mWaitingWriters == 0; });
  slot_locked(GetFreeReadSlot_locked()) = self;
  ++mReaderCount;
  return true;
}

void ReaderWriterLockable::release_read() const
{
  std::lock_guard<std::mutex> lock(mBookkeeping);
  const std::int32_t slot = FindThread_locked(pthread_self());
  if (slot >= 0) slot_locked(slot) = cFree;
  if (--mReaderCount == 0 && mWaitingWriters > 0) mWriterMayGo.notify_one();
}

void ReaderWriterLockable::acquire_write() const
{
  const pthread_t self = pthread_self();
  std::unique_lock<std::mutex> lock(mBookkeeping);
  if (mWriteHeld && pthread_equal(mWriter, self)) {
    ++mWriteDepth;
    return;
  }
  ++mWaitingWriters;
  mWriterMayGo.wait(lock, [this] { return !mWriteHeld && mReaderCount == 0; });
  --mWaitingWriters;
  mWriteHeld = true;
  mWriter = self;
  mWriteDepth = 1;
}

void ReaderWriterLockable::release_write() const
{
  std::lock_guard<std::mutex> lock(mBookkeeping);
  if (mWriteDepth > 1) {
    --mWriteDepth;
    return;
  }
  mWriter = cFree;
  --mWriteDepth;
  mWriteHeld = false;
  // A waiting writer goes first; readers wake too and wait again while one
  // is still waiting.
  if (mWaitingWriters > 0) mWriterMayGo.notify_one();
  mReadersMayGo.notify_all();
}

bool ReaderWriterLockable::IsRdLocked() const
{
  std::lock_guard<std::mutex> lock(mBookkeeping);
  return FindThread_locked(pthread_self()) >= 0;
}

bool ReaderWriterLockable::IsWrLocked() const
{
  std::lock_guard<std::mutex> lock(mBookkeeping);
  return mWriteHeld && pthread_equal(mWriter, pthread_self());
}

}  // namespace hx::threading
