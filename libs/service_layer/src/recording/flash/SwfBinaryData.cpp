#include "recording/flash/SwfBinaryData.h"

#include "recording/flash/SwfMovieClip.h"

namespace flash {

SwfBinaryData::SwfBinaryData() = default;

void SwfBinaryData::appendLongHeader(hx::mem::MemoryAtomList& list, std::uint32_t length) const
{
  AppendLongTagHeader(list, cTagCode, length);
  AppendLE16(list, mCharacterId);
  AppendLE32(list, 0);
}

void SwfBinaryData::Create(SwfMovieClip& parent, int level, bool streaming)
{
  SwfStreamInterface::Create(level);
  mCharacterId = parent.nextCharacterId();
  mParent = &parent;
  mStreaming = streaming;
  mHeaderOffset = 0xFFFFFFFF;
  if (!streaming) return;
  parent.Flush(true);
  parent.DisableCompression();
  mHeaderOffset = GetOutputOffset();
  hx::mem::MemoryAtomList header;
  appendLongHeader(header, cLengthPlaceholder);
  AppendContent(header);
  Flush(true);
  parent.EnableCompression();
}

void SwfBinaryData::Flush(bool force)
{
  SwfStreamInterface::Flush(force);
  if (!mStreaming || !mParent || !(force || mOutput.size() > cBufferLimit)) return;
  mParent->AppendContent(mOutput);
  mParent->Flush(force);
}

void SwfBinaryData::Close()
{
  if (mClosed || !mParent) return;
  SwfStreamInterface::Close();
  if (mStreaming) {
    mParent->AppendContent(mOutput);
    hx::mem::MemoryAtomList header;
    appendLongHeader(header, mBytesAppended - 6);
    mParent->InsertContent(mHeaderOffset, header);
    return;
  }
  const std::uint32_t length = mOutput.size() + 6;
  hx::mem::MemoryAtomList& tag = mParent->tagList();
  if (length <= 62) {
    AppendTagHeader(tag, cTagCode, length);
    AppendLE16(tag, mCharacterId);
    AppendLE32(tag, 0);
  } else {
    appendLongHeader(tag, length);
  }
  mParent->AppendContent(tag);
  mParent->AppendContent(mOutput);
}

unsigned SwfBinaryData::GetOutputOffset() const
{
  return (mParent ? mParent->GetOutputOffset() : 0) + mOutput.size();
}

void SwfBinaryData::GetContent(hx::mem::MemoryAtomList& list) const
{
  if (mStreaming || mConfiguredLevel >= 0) return;
  mOutput.copy(list);
  if (!mBuffer.empty()) list.push_back(mBuffer.data(), static_cast<unsigned>(mBuffer.size()));
}

}  // namespace flash
