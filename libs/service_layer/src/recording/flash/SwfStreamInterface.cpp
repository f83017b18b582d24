#include "recording/flash/SwfStreamInterface.h"

#include "deflate/CompressState.h"

#include <zlib.h>

namespace flash {

SwfStreamInterface::SwfStreamInterface() { mBuffer.reserve(cBufferReserve); }

SwfStreamInterface::~SwfStreamInterface() = default;

void SwfStreamInterface::Create(int level)
{
  mCompressor.reset();
  if (level >= 0) {
    mCompressor = std::make_unique<hx::CompressState>();
    if (mCompressor->initializeCompressionStates(static_cast<unsigned>(level)) != Z_OK) mCompressor.reset();
  }
  mConfiguredLevel = mCurrentLevel = mCompressor ? level : -1;
  mClosed = false;
  mBytesAppended = 0;
  mBuffer.clear();
}

void SwfStreamInterface::moveToOutput(const void* bytes, unsigned length, int flushMode)
{
  if (mCompressor) {
    if (!mBuffer.empty()) mCompressor->deflate(mOutput, mBuffer.data(), static_cast<unsigned>(mBuffer.size()));
    if (length > 0) mCompressor->deflate(mOutput, bytes, length);
    mCompressor->flush(mOutput, flushMode);
  } else {
    if (!mBuffer.empty()) mOutput.push_back(mBuffer.data(), static_cast<unsigned>(mBuffer.size()));
    if (length > 0) mOutput.push_back(bytes, length);
  }
  mBuffer.clear();
}

void SwfStreamInterface::moveToOutput(hx::mem::MemoryAtomList& bytes, int flushMode)
{
  if (mCompressor) {
    if (!mBuffer.empty()) mCompressor->deflate(mOutput, mBuffer.data(), static_cast<unsigned>(mBuffer.size()));
    if (!bytes.empty()) mCompressor->deflate(mOutput, bytes);
    mCompressor->flush(mOutput, flushMode);
    bytes = hx::mem::MemoryAtomList();
  } else {
    if (!mBuffer.empty()) mOutput.push_back(mBuffer.data(), static_cast<unsigned>(mBuffer.size()));
    // Hands the blocks over without copying.
    mOutput.push_back(bytes);
  }
  mBuffer.clear();
}

void SwfStreamInterface::AppendContent(const void* bytes, unsigned length)
{
  mBytesAppended += length;
  if (mBuffer.size() + length <= cBufferLimit) {
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    mBuffer.insert(mBuffer.end(), b, b + length);
    return;
  }
  moveToOutput(bytes, length, Z_SYNC_FLUSH);
}

void SwfStreamInterface::AppendContent(hx::mem::MemoryAtomList& bytes)
{
  const unsigned length = bytes.size();
  if (mBuffer.size() + length <= cBufferLimit) {
    mBytesAppended += length;
    const std::size_t at = mBuffer.size();
    mBuffer.resize(at + length);
    bytes.pop_front(mBuffer.data() + at, length);
    return;
  }
  mBytesAppended += length;
  moveToOutput(bytes, Z_SYNC_FLUSH);
}

void SwfStreamInterface::Flush(bool force)
{
  if (!force && mBuffer.size() < cBufferLimit) return;
  if (mBuffer.empty() && !mCompressor) return;
  moveToOutput(nullptr, 0, Z_SYNC_FLUSH);
}

void SwfStreamInterface::Close()
{
  if (mClosed) return;
  moveToOutput(nullptr, 0, Z_FINISH);
  mClosed = true;
  mCompressor.reset();
}

unsigned SwfStreamInterface::GetOutputOffset() const { return mOutput.size(); }

void SwfStreamInterface::InsertContent(unsigned offset, hx::mem::MemoryAtomList& bytes)
{
  if (offset >= mOutput.size()) return;
  hx::mem::MemoryAtomList::iterator at = mOutput.begin();
  at += offset;
  at.write(bytes);
}

void SwfStreamInterface::DisableCompression()
{
  if (!mCompressor || mCurrentLevel == 0) return;
  Flush(true);
  mCompressor->disableCompression(mOutput);
  mCurrentLevel = 0;
}

void SwfStreamInterface::EnableCompression()
{
  if (!mCompressor || mCurrentLevel == mConfiguredLevel) return;
  Flush(true);
  mCompressor->enableCompression(mOutput);
  mCurrentLevel = mConfiguredLevel;
}

SwfStreamInterface& SwfStreamInterface::operator<<(const SwfMetaData& meta)
{
  const auto length = static_cast<std::uint32_t>(meta.text.size() + 1);
  AppendTagHeader(mTagList, 77, length);
  mTagList.push_back(meta.text.data(), static_cast<unsigned>(meta.text.size()));
  const unsigned char zero = 0;
  mTagList.push_back(&zero, 1);
  AppendContent(mTagList);
  return *this;
}

void AppendLE16(hx::mem::MemoryAtomList& list, unsigned value)
{
  const unsigned char b[2] = {static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>((value >> 8) & 0xFF)};
  list.push_back(b, 2);
}

void AppendLE32(hx::mem::MemoryAtomList& list, std::uint32_t value)
{
  const unsigned char b[4] = {static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>((value >> 8) & 0xFF),
                              static_cast<unsigned char>((value >> 16) & 0xFF),
                              static_cast<unsigned char>((value >> 24) & 0xFF)};
  list.push_back(b, 4);
}

void AppendTagHeader(hx::mem::MemoryAtomList& list, unsigned code, std::uint32_t length)
{
  if (length <= 62) {
    AppendLE16(list, code * 64 + length);
    return;
  }
  AppendLongTagHeader(list, code, length);
}

void AppendLongTagHeader(hx::mem::MemoryAtomList& list, unsigned code, std::uint32_t length)
{
  AppendLE16(list, code * 64 + 63);
  AppendLE32(list, length);
}

}  // namespace flash
