#include "recording/flash/SwfMovieClip.h"

#include "graphic/Point.h"
#include "graphic/Rect.h"
#include "recording/flash/SwfBitset.h"
#include "recording/flash/SwfTags.h"

namespace flash {

SwfMovieClip::SwfMovieClip() = default;

void SwfMovieClip::Create(SwfStreamInterface* output, unsigned version, unsigned frameRate, int level, bool f1,
                          bool f2, bool f3, bool f4, bool f5, const hx::Point& size, std::uint32_t colour,
                          bool topLevel)
{
  SwfStreamInterface::Create(level);
  mOut = output;
  mCharacterCounter = 0;
  mLengthFieldOffset = mMovieStartOffset = 0xFFFFFFFF;
  mTopLevel = topLevel;
  EncodeHeader(version, frameRate, size);
  EncodeFileAttributes(*this, f1, f2, f3, f4, f5);
  EncodeBackgroundColor(*this, colour);
}

void SwfMovieClip::EncodeHeader(unsigned version, unsigned frameRate, const hx::Point& size)
{
  if (mTopLevel) {
    Flush(true);
    mMovieStartOffset = GetOutputOffset();
  }
  const unsigned char signature[4] = {static_cast<unsigned char>(mCompressor ? 0x43 : 0x46), 0x57, 0x53,
                                      static_cast<unsigned char>(version)};
  mOutput.push_back(signature, 4);
  AppendLE32(mOutput, cLengthPlaceholder);
  mBytesAppended += 8;
  if (mTopLevel) {
    Flush(true);
    mLengthFieldOffset = GetOutputOffset() - 4;
  }
  const RECT frame(hx::Rect(0, 0, size.x * 20, size.y * 20));
  AppendContent(frame.bytes().data(), static_cast<unsigned>(frame.bytes().size()));
  const unsigned char rateAndCount[4] = {0, static_cast<unsigned char>(frameRate & 0xFF), 1, 0};
  AppendContent(rateAndCount, 4);
}

void SwfMovieClip::Flush(bool force)
{
  SwfStreamInterface::Flush(force);
  if (!mOut) return;
  mOut->AppendContent(mOutput);
  mOut->Flush(force);
}

void SwfMovieClip::Close()
{
  if (mClosed) return;
  const unsigned char end[2] = {0, 0};
  AppendContent(end, 2);
  if (mTopLevel && mOut) {
    Flush(true);
    hx::mem::MemoryAtomList length;
    AppendLE32(length, GetOutputOffset() - mMovieStartOffset);
    InsertContent(mLengthFieldOffset, length);
  }
  SwfStreamInterface::Close();
  if (mOut) mOut->AppendContent(mOutput);
}

unsigned SwfMovieClip::GetOutputOffset() const { return (mOut ? mOut->GetOutputOffset() : 0) + mOutput.size(); }

void SwfMovieClip::InsertContent(unsigned offset, hx::mem::MemoryAtomList& bytes)
{
  if (mOut) mOut->InsertContent(offset, bytes);
}

}  // namespace flash
