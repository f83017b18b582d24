#pragma once
// flash::SwfBinaryData: one DefineBinaryData asset (a byte array the loader
// reads) inside a movie clip. A streaming asset writes its tag header at
// once, with a placeholder length, and passes its data to the clip as it
// comes; Close writes the real length over the placeholder. A non-streaming
// asset holds its data until Close and then writes the whole tag. One
// thread at a time, like the chain; the clip must outlive the asset.
#include "delegate/Obj.h"
#include "recording/flash/SwfStreamInterface.h"

namespace flash {

class SwfMovieClip;

class SwfBinaryData : public SwfStreamInterface, public hx::smart_ptr::Obj {
public:
  static constexpr std::uint32_t cLengthPlaceholder = 1234;
  static constexpr unsigned cTagCode = 87;

  SwfBinaryData();

  // Takes the clip's next character id.
  void Create(SwfMovieClip& parent, int level, bool streaming);
  // Streaming: forced, or more than cBufferLimit bytes waiting, passes the
  // data on to the clip and flushes it.
  void Flush(bool force) override;
  void Close() override;
  unsigned GetOutputOffset() const override;
  // A copy of the data of an asset that neither streams nor compresses.
  void GetContent(hx::mem::MemoryAtomList& list) const;

  std::uint16_t characterId() const { return mCharacterId; }
  std::uint32_t headerOffset() const { return mHeaderOffset; }

private:
  // 0x15FF, the length, the character id and the reserved zero.
  void appendLongHeader(hx::mem::MemoryAtomList& list, std::uint32_t length) const;

  std::uint16_t mCharacterId = 0xFFFF;
  SwfMovieClip* mParent = nullptr;
  std::uint32_t mHeaderOffset = 0xFFFFFFFF;
  bool mStreaming = false;
};

}  // namespace flash
