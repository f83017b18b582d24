#include "bitmap_compression/ProcessTileFrequency.h"

#include "mem/MemoryAtomList.h"

#include <cstring>

namespace service::bmp_processing {

namespace {

struct CodeRow {
  unsigned prefix;
  unsigned prefixBits;
  unsigned skipBits;
  unsigned writtenBits;
  unsigned bytes;
};

constexpr CodeRow kRows[] = {
    {0x0, 2, 5, 1, 1}, {0x1, 2, 4, 2, 1}, {0x2, 2, 1, 5, 1}, {0xC, 4, 3, 9, 2},
    {0xD, 4, 9, 3, 2}, {0xE, 4, 6, 6, 2}, {0xF, 4, 14, 14, 4},
};

// The row a leading byte belongs to.
const CodeRow& rowOf(unsigned char lead)
{
  const unsigned top2 = lead >> 6;
  if (top2 < 3) return kRows[top2];
  return kRows[3 + ((lead >> 4) & 3)];
}

// Bytes kept back before a refill, so that a code of 4 bytes never
// straddles one.
constexpr unsigned kLookAhead = 4;
constexpr unsigned kRefill = 124;
// A writer's buffer is appended once it holds this much.
constexpr unsigned kFlushAt = 123;

}  // namespace

ProcessTileFrequency::ProcessTileFrequency(hx::mem::MemoryAtomList& map, bool reader) : mMap(map), mReader(reader) {}

ProcessTileFrequency::~ProcessTileFrequency()
{
  if (!mReader) Finish();
}

void ProcessTileFrequency::Written()
{
  if (mInSkipRun) {
    mInSkipRun = false;
    mWritten = 1;
  } else {
    ++mWritten;
  }
}

void ProcessTileFrequency::Skipped()
{
  if (mInSkipRun) {
    ++mSkip;
  } else {
    EncodeActiveTiles();
    mSkip = 1;
    mWritten = 0;
    mInSkipRun = true;
  }
  if (mSkip > kMaxSkip) mFailed = true;
  if (mPosition >= kFlushAt) flush();
}

void ProcessTileFrequency::Skipped(std::uint64_t n)
{
  if (n == 0) return;
  // Only the first can emit a pair and fill the buffer; the others count.
  Skipped();
  mSkip += n - 1;
  if (mSkip > kMaxSkip) mFailed = true;
}

void ProcessTileFrequency::Finish()
{
  if (mReader || mFinished) return;
  mFinished = true;
  if (mSkip != 0 || mWritten != 0) {
    if (mWritten == 0) mWritten = 1;
    EncodeActiveTiles();
  }
  flush();
}

bool ProcessTileFrequency::EncodeActiveTiles()
{
  if (mSkip > kMaxSkip) {
    mFailed = true;
    return false;
  }
  std::uint64_t skip = mSkip, written = mWritten;
  while (written > kMaxWritten) {
    writeRun(skip, kMaxWritten);
    skip = 0;
    written -= kMaxWritten;
  }
  writeRun(skip, written);
  return true;
}

void ProcessTileFrequency::writeRun(std::uint64_t skip, std::uint64_t written)
{
  const std::uint64_t w = written - 1;
  for (const CodeRow& row : kRows) {
    if (skip >= (std::uint64_t(1) << row.skipBits) || w >= (std::uint64_t(1) << row.writtenBits)) continue;
    const std::uint32_t value = (row.prefix << (row.skipBits + row.writtenBits)) |
                                static_cast<std::uint32_t>(skip << row.writtenBits) | static_cast<std::uint32_t>(w);
    if (mPosition + row.bytes > sizeof mBuffer) flush();
    for (unsigned i = row.bytes; i-- > 0;) mBuffer[mPosition++] = static_cast<unsigned char>(value >> (8 * i));
    return;
  }
}

void ProcessTileFrequency::flush()
{
  if (mPosition == 0) return;
  mMap.push_back(mBuffer, mPosition);
  mPosition = 0;
}

bool ProcessTileFrequency::refill()
{
  const unsigned rest = mFill - mPosition;
  std::memmove(mBuffer, mBuffer + mPosition, rest);
  mPosition = 0;
  mFill = rest + mMap.pop_front(mBuffer + rest, kRefill);
  return mFill > 0;
}

bool ProcessTileFrequency::DecodeActiveTiles()
{
  if (mFill - mPosition <= kLookAhead && !mMap.empty()) refill();
  if (mPosition >= mFill) return false;
  const CodeRow& row = rowOf(mBuffer[mPosition]);
  if (mFill - mPosition < row.bytes) {
    mPosition = mFill;
    return false;
  }
  std::uint32_t value = 0;
  for (unsigned i = 0; i < row.bytes; ++i) value = value << 8 | mBuffer[mPosition++];
  mWritten = (value & ((1u << row.writtenBits) - 1)) + 1;
  mSkip = (value >> row.writtenBits) & ((1u << row.skipBits) - 1);
  return true;
}

ProcessTileFrequency::Step ProcessTileFrequency::Next()
{
  while (mSkip == 0 && mWritten == 0)
    if (!DecodeActiveTiles()) return END;
  if (mSkip > 0) {
    --mSkip;
    return SKIPPED;
  }
  --mWritten;
  return WRITTEN;
}

}  // namespace service::bmp_processing
