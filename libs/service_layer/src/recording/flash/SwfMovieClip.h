#pragma once
// flash::SwfMovieClip: frames a movie: the SWF header (a whole movie, "top
// level", carries its file length, filled in at Close), FileAttributes and
// SetBackgroundColor at Create, End at Close, and hands its bytes on to the
// next stream of the chain (not owned). It also hands out the character ids
// of the assets written into it. One thread at a time, like the chain.
#include "recording/flash/SwfStreamInterface.h"

namespace hx {
class Point;
}

namespace flash {

class SwfMovieClip : public SwfStreamInterface {
public:
  // The file length written into the header until Close knows the real one.
  static constexpr std::uint32_t cLengthPlaceholder = 20000000;

  SwfMovieClip();

  // `output` must outlive the clip. Size in pixels; colour 0xRRGGBB; the
  // five flags as EncodeFileAttributes takes them.
  void Create(SwfStreamInterface* output, unsigned version, unsigned frameRate, int level, bool f1, bool f2, bool f3,
              bool f4, bool f5, const hx::Point& size, std::uint32_t colour, bool topLevel);
  // Signature, version, length placeholder, frame RECT (twips), frame rate
  // (8.8 fixed point of an integer rate) and a frame count of 1.
  void EncodeHeader(unsigned version, unsigned frameRate, const hx::Point& size);
  // Passes the output list on and flushes the next stream the same way.
  void Flush(bool force) override;
  // End, then (top level) the file length over the placeholder; the next
  // stream is not closed.
  void Close() override;
  unsigned GetOutputOffset() const override;
  void InsertContent(unsigned offset, hx::mem::MemoryAtomList& bytes) override;

  // The next character id (1 for the first asset after Create).
  std::uint16_t nextCharacterId() { return ++mCharacterCounter; }
  std::uint32_t movieStartOffset() const { return mMovieStartOffset; }
  std::uint32_t lengthFieldOffset() const { return mLengthFieldOffset; }

private:
  std::uint16_t mCharacterCounter = 0;
  std::uint32_t mLengthFieldOffset = 0xFFFFFFFF;
  std::uint32_t mMovieStartOffset = 0xFFFFFFFF;
  bool mTopLevel = false;
  SwfStreamInterface* mOut = nullptr;
};

}  // namespace flash
