#include "clipboard/MemoryClipboard.h"

namespace service {

using MemoryGuard = std::lock_guard<std::mutex>;

MemoryClipboard::MemoryClipboard() = default;

MemoryClipboard::~MemoryClipboard() { deregisterInstance(); }

void MemoryClipboard::acquireClipboard()
{
  MemoryGuard hold(mLock);
  ++mBrackets;
}

void MemoryClipboard::releaseClipboard()
{
  MemoryGuard hold(mLock);
  --mBrackets;
}

void MemoryClipboard::setClipboardData(const DataList& data)
{
  FormatList names;
  unsigned id = 0;
  {
    MemoryGuard hold(mLock);
    if (mRendering) {
      mAnswer = data;
      return;
    }
    mData = data;
    getDescrList(mFormats, data);
    names = mFormats;
    mByReference = false;
    mOwned = true;
    id = ++mContentId;
    ++mPlacements;
  }
  raiseChanged(names, id);
}

void MemoryClipboard::setClipboardRef(const FormatList& formats)
{
  unsigned id = 0;
  {
    MemoryGuard hold(mLock);
    mData.clear();
    mFormats = formats;
    mByReference = true;
    mOwned = true;
    id = ++mContentId;
    ++mPlacements;
  }
  raiseChanged(formats, id);
}

bool MemoryClipboard::isClipboardOwner(unsigned int contentId) const
{
  MemoryGuard hold(mLock);
  return mOwned && contentId == mContentId;
}

void MemoryClipboard::getClipboardFormats(FormatList& formats, unsigned int& contentId)
{
  MemoryGuard hold(mLock);
  formats = mFormats;
  contentId = mContentId;
}

hx::ErrorID MemoryClipboard::getClipboardData(ClipboardRawData& data, const std::string& format)
{
  MemoryGuard hold(mLock);
  const auto found = findFormat(mData, format);
  if (mByReference || found == mData.end()) return hx::hx_WrongFormat;
  std::string bytes;
  found->second.peek(bytes);
  data.set(bytes.data(), static_cast<unsigned>(bytes.size()));
  return hx::NoError;
}

void MemoryClipboard::applicationCopies(const DataList& data)
{
  FormatList names;
  unsigned id = 0;
  bool released = false;
  {
    MemoryGuard hold(mLock);
    released = mOwned;
    mData = data;
    getDescrList(mFormats, data);
    names = mFormats;
    mByReference = false;
    mOwned = false;
    id = ++mContentId;
  }
  if (released) raiseReleased();
  raiseChanged(names, id);
}

std::optional<std::string> MemoryClipboard::applicationPastes(const std::string& format)
{
  {
    MemoryGuard hold(mLock);
    if (!containsFormat(mFormats, format)) return std::nullopt;
    if (!mByReference) {
      std::string bytes;
      findFormat(mData, format)->second.peek(bytes);
      return bytes;
    }
    mRendering = true;
    mAnswer.reset();
  }
  {
    PendingOperation pending(*this);
    raiseRendering(FormatList{format}, false);
  }
  MemoryGuard hold(mLock);
  mRendering = false;
  if (!mAnswer) return std::nullopt;
  const auto found = findFormat(*mAnswer, format);
  if (found == mAnswer->end()) return std::nullopt;
  std::string bytes;
  found->second.peek(bytes);
  return bytes;
}

FormatList MemoryClipboard::formats() const
{
  MemoryGuard hold(mLock);
  return mFormats;
}

bool MemoryClipboard::placedByReference() const
{
  MemoryGuard hold(mLock);
  return mByReference;
}

unsigned MemoryClipboard::placements() const
{
  MemoryGuard hold(mLock);
  return mPlacements;
}

int MemoryClipboard::openBrackets() const
{
  MemoryGuard hold(mLock);
  return mBrackets;
}

}  // namespace service
