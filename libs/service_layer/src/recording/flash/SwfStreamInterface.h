#pragma once
// flash::SwfStreamInterface: one layer of the SWF output chain (an asset
// writes into a movie clip, the clip into the output file). Small appends
// collect in a buffer of up to cBufferLimit bytes; larger ones, and the
// buffer when it is flushed, move into the output list (deflated when the
// stream was created with a level of 0 or more), where the next layer picks
// them up. Offsets are file offsets; a layer can rewrite bytes it produced
// earlier (InsertContent), to fill in lengths that were open when a tag
// began.
//
// A chain is used by one thread at a time (the movie writer's); the
// operations take no lock. Appending to a stream that was not created, or
// was closed, is the caller's mistake: the bytes are kept but never passed on.
#include "ErrorID.h"
#include "mem/MemoryAtomList.h"
#include "threading/Lockable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hx {
class CompressState;
}

namespace flash {

// The text of a Metadata tag.
struct SwfMetaData {
  std::string text;
};

class SwfStreamInterface : public hx::threading::Lockable {
public:
  // Appends at most this many bytes to the buffer; beyond it they go on.
  static constexpr unsigned cBufferLimit = 16000;
  static constexpr unsigned cBufferReserve = 18048;

  SwfStreamInterface();
  ~SwfStreamInterface() override;

  // A level of 0 or more makes a zlib compressor (window bits 14, memory
  // level 7); -1 for none. Resets the byte count; the stream is open.
  virtual void Create(int level);
  // Not forced: nothing while fewer than cBufferLimit bytes are buffered.
  // Else the buffer moves into the output list (sync-flushed when deflating).
  virtual void Flush(bool force);
  // The buffer moves into the output list (the deflate stream finished);
  // the stream is closed and the compressor freed. The output list stays
  // for the subclass to pass on.
  virtual void Close();
  // The file offset of the next byte that leaves this layer (the buffer
  // not counted): here the output list's length.
  virtual unsigned GetOutputOffset() const;
  // Writes the bytes over what this layer produced, from the offset on; the
  // bytes stay in the given list. A range past the end is cut at the end.
  virtual void InsertContent(unsigned offset, hx::mem::MemoryAtomList& bytes);
  // Switch a deflating stream to stored blocks and back; both flush first.
  // Nothing without a compressor.
  virtual void DisableCompression();
  virtual void EnableCompression();

  void AppendContent(const void* bytes, unsigned length);
  // The list form takes the bytes off the given list.
  void AppendContent(hx::mem::MemoryAtomList& bytes);
  // A Metadata tag: header with length = text length + 1, the text, a zero.
  SwfStreamInterface& operator<<(const SwfMetaData& meta);

  hx::ErrorID lastError() const { return mLastError; }
  // Bytes given to AppendContent since Create, before any compression.
  std::uint32_t bytesAppended() const { return mBytesAppended; }
  bool isClosed() const { return mClosed; }
  bool isCompressing() const { return mCompressor != nullptr; }
  // Where tag writers assemble a tag before appending it.
  hx::mem::MemoryAtomList& tagList() { return mTagList; }

protected:
  // The bytes (buffered ones first) into the output list, deflated with
  // `flushMode` at their end when compressing.
  void moveToOutput(const void* bytes, unsigned length, int flushMode);
  void moveToOutput(hx::mem::MemoryAtomList& bytes, int flushMode);

  hx::ErrorID mLastError = hx::NoError;
  std::uint32_t mBytesAppended = 0;
  std::int32_t mConfiguredLevel = -1;
  std::int32_t mCurrentLevel = -1;
  bool mClosed = true;
  std::vector<std::uint8_t> mBuffer;
  hx::mem::MemoryAtomList mTagList;
  hx::mem::MemoryAtomList mOutput;
  std::unique_ptr<hx::CompressState> mCompressor;
};

// A tag header (RECORDHEADER): the short form for lengths up to 62, else
// the long form with a 32-bit length; appended to the list.
void AppendTagHeader(hx::mem::MemoryAtomList& list, unsigned code, std::uint32_t length);
// The long form whatever the length.
void AppendLongTagHeader(hx::mem::MemoryAtomList& list, unsigned code, std::uint32_t length);
// Little-endian integers.
void AppendLE16(hx::mem::MemoryAtomList& list, unsigned value);
void AppendLE32(hx::mem::MemoryAtomList& list, std::uint32_t value);

}  // namespace flash
