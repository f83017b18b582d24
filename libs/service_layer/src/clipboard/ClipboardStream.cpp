#include "clipboard/ClipboardStream.h"

#include <algorithm>

namespace service {

namespace {
constexpr int cReadOnly = 1;
using Hold = std::lock_guard<std::mutex>;
}

ClipboardStream::ClipboardStream(const DataList& data, const std::string& format)
{
  const auto found = findFormat(data, format);
  if (found == data.end()) return;
  mFormat = found->first;
  found->second.peek(mBytes);
}

bool ClipboardStream::isOpened() const
{
  Hold hold(mLock);
  return mOpened != 0;
}

unsigned ClipboardStream::length() const
{
  Hold hold(mLock);
  return mBytes.size();
}

std::uint32_t ClipboardStream::position() const
{
  Hold hold(mLock);
  return mPosition;
}

hx::ErrorID ClipboardStream::open(hx::io::File::AccessMode mode)
{
  if (static_cast<int>(mode) != cReadOnly) return hx::hx_NotSupportedFeature;
  Hold hold(mLock);
  mPosition = 0;
  mOpened = 1;
  return hx::NoError;
}

hx::ErrorID ClipboardStream::close()
{
  Hold hold(mLock);
  if (mOpened == 0) return hx::hx_FileNotOpen;
  mOpened = 0;
  mPosition = 0;
  return hx::NoError;
}

unsigned ClipboardStream::read(hx::mem::MemoryAtomList& out, unsigned n)
{
  Hold hold(mLock);
  const std::uint32_t size = mBytes.size();
  const std::uint32_t left = size - std::min(mPosition, size);
  const std::uint32_t count = std::min(n, left);
  if (count == 0) return 0;
  aheadAtPosition();
  hx::mem::MemoryAtomList view;
  mAhead.pop_front(view, count);
  out.push_back(view);
  mPosition += count;
  mAheadAt = mPosition;
  return count;
}

void ClipboardStream::aheadAtPosition()
{
  if (mAheadValid && mAheadAt == mPosition) return;
  mAhead = hx::mem::MemoryAtomList();
  mBytes.peek(mAhead);
  mAhead.pop_front(mPosition);
  mAheadAt = mPosition;
  mAheadValid = true;
}

unsigned ClipboardStream::write(const hx::mem::MemoryAtomList&) { return 0; }

hx::ErrorID ClipboardStream::truncate()
{
  Hold hold(mLock);
  const std::uint32_t size = mBytes.size();
  if (mPosition < size) mBytes.pop_back(size - mPosition);
  mAheadValid = false;
  return hx::NoError;
}

hx::ErrorID ClipboardStream::seek(int offset, hx::io::SEEK_MODE mode)
{
  Hold hold(mLock);
  const std::int64_t size = mBytes.size();
  std::int64_t base = 0;
  switch (static_cast<int>(mode)) {
  case hx::io::SEEK_MODE_BEGIN: base = 0; break;
  case hx::io::SEEK_MODE_CURRENT: base = mPosition; break;
  case hx::io::SEEK_MODE_END: base = size; break;
  default: return hx::hx_WrongParameter;
  }
  const std::int64_t target = std::clamp<std::int64_t>(base + offset, 0, size);
  mPosition = static_cast<std::uint32_t>(target);
  return hx::NoError;
}

}  // namespace service
