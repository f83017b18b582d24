// Deflate and inflate of hx::mem::MemoryAtomList through a zlib stream that
// the caller owns (set up with deflateInit2 / inflateInit2 and kept across
// calls, so one stream can span many buffers). Deflate output is produced in
// place in the calling thread's current block and taken into the list
// without a copy; inflate output passes through one 8140-byte buffer a pass.
#include "log/FullLog.h"
#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <zlib.h>

namespace hx::mem {
namespace {

// A current block with this little room left is replaced before deflate
// writes into it, so no pass runs on a sliver.
constexpr unsigned kMinDeflateRoom = 64;
constexpr unsigned kInflateBuffer = kMemoryBlockSize;
constexpr unsigned kScratch = 10;

}  // namespace

hx::ErrorID MemoryAtomList::compress(z_stream* zs, const void* data, unsigned n, bool finish, int flushMode)
{
  zs->next_in = static_cast<Bytef*>(const_cast<void*>(data));
  zs->avail_in = data ? n : 0;
  bool flushPending = finish;
  bool lastPassFull = false;
  while (true) {
    // Deflate may still hold output after a pass that filled its room.
    if (zs->avail_in == 0 && !flushPending && !(n != 0 && lastPassFull)) return hx::NoError;
    MemoryAtom* current = &GetMemoryAtomAllocator();
    if (current->mLength < kMinDeflateRoom) current = &TakeFreshMemoryAtomAllocator();
    const unsigned room = std::min(current->mLength, kMaxSize - mSize);
    if (room == 0) {
      HX_LOG(LogError) << "problems while packaging... (the list is full)";
      return hx::dl_CompressionError;
    }
    zs->next_out = current->mData;
    zs->avail_out = room;
    if (zs->avail_in > 0) {
      const int rc = ::deflate(zs, Z_NO_FLUSH);
      if (rc != Z_OK) {
        HX_LOG(LogError) << "problems while packaging...";
        return hx::dl_CompressionError;
      }
    }
    if (flushPending && zs->avail_in == 0 && zs->avail_out > 0) {
      const int rc = ::deflate(zs, flushMode);
      // Z_BUF_ERROR: the stream was flushed already and has nothing to add.
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return hx::dl_CompressionError;
      if (zs->avail_out > 0 || rc != Z_OK) flushPending = false;
    }
    const unsigned produced = room - zs->avail_out;
    lastPassFull = zs->avail_out == 0;
    // The bytes already lie at the start of the current block's free room.
    push_back(produced);
  }
}

hx::ErrorID MemoryAtomList::compress(z_stream* zs, const MemoryAtomList& src, bool finish, int flushMode)
{
  if (&src == this) {
    const MemoryAtomList view(src);
    return compress(zs, view, finish, flushMode);
  }
  for (const MemoryAtom* a = src.mFirst.get(); a; a = a->mNext.get()) {
    if (a->mLength == 0) continue;
    if (const hx::ErrorID rc = compress(zs, a->mData, a->mLength, false, flushMode); rc != hx::NoError) return rc;
  }
  return finish ? compress(zs, nullptr, 0, true, flushMode) : hx::NoError;
}

hx::ErrorID MemoryAtomList::compress(z_stream* zs, int flushMode)
{
  if (mSize == 0) return hx::NoError;
  const MemoryAtom* lastFilled = nullptr;
  for (const MemoryAtom* a = mFirst.get(); a; a = a->mNext.get())
    if (a->mLength) lastFilled = a;
  MemoryAtomList packed;
  hx::ErrorID rc = hx::NoError;
  for (const MemoryAtom* a = mFirst.get(); a && rc == hx::NoError; a = a->mNext.get()) {
    if (a->mLength == 0) continue;
    rc = packed.compress(zs, a->mData, a->mLength, a == lastFilled, flushMode);
  }
  if (rc == hx::NoError) *this = packed;
  return rc;
}

hx::ErrorID MemoryAtomList::decompress(z_stream* zs, void* out, unsigned outLen, bool finish)
{
  zs->next_out = static_cast<Bytef*>(out);
  zs->avail_out = outLen;
  iterator at = begin();
  unsigned consumed = 0;
  while (true) {
    const bool inputLeft = at.mOffset < at.mAtom->mLength || at.mAtom->mNext;
    if (zs->avail_out == 0 && !(finish && inputLeft)) break;
    at.normalize();
    if (at.mOffset >= at.mAtom->mLength) finish = true;
    zs->next_in = at.mAtom->mData ? at.mAtom->mData + at.mOffset : nullptr;
    zs->avail_in = at.mAtom->mLength - at.mOffset;
    if (zs->avail_out == 0) {
      // Only with finish given by the caller and input left: let inflate
      // take what it still consumes, dropping its output.
      unsigned char scratch[kScratch];
      zs->next_out = scratch;
      zs->avail_out = kScratch;
      const unsigned before = zs->avail_in;
      ::inflate(zs, Z_SYNC_FLUSH);
      consumed += before - zs->avail_in;
      at += before - zs->avail_in;
      zs->avail_out = 0;
      break;
    }
    const unsigned before = zs->avail_in;
    const int rc = ::inflate(zs, finish ? Z_SYNC_FLUSH : Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      HX_LOG(LogError) << "an error (" << rc << ") while decompressing... due to: '" << (zs->msg ? zs->msg : "") << "'";
      return hx::dl_CompressionError;
    }
    const unsigned used = before - zs->avail_in;
    at += used;
    consumed += used;
    if (rc != Z_OK) break;
  }
  pop_front(consumed);
  return hx::NoError;
}

hx::ErrorID MemoryAtomList::decompress(z_stream* zs, int sourceLength, std::uint32_t maxLength)
{
  MemoryAtomList inflated;
  unsigned char buffer[kInflateBuffer];
  hx::ErrorID rc = hx::NoError;
  bool tooLarge = false;
  while (true) {
    // One byte beyond the allowance is asked for near the bound, so that
    // output past it is seen without ever being kept.
    const std::uint32_t allowance = maxLength - inflated.mSize;
    const unsigned room = allowance >= kInflateBuffer ? kInflateBuffer : allowance + 1;
    rc = decompress(zs, buffer, room, false);
    const unsigned produced = room - zs->avail_out;
    if (produced > allowance) {
      inflated.push_back(buffer, allowance);
      tooLarge = true;
      break;
    }
    inflated.push_back(buffer, produced);
    if (rc != hx::NoError || produced < room) break;
  }
  if (tooLarge) {
    HX_LOG(LogError) << "MemoryAtomList::decompress: the inflated data exceeds " << maxLength
                     << " bytes (original length: " << sourceLength << ")";
    rc = hx::dl_CompressionError;
  } else if (mSize > 0) {
    HX_LOG(LogError) << "problem within MemoryAtomList::decompress, " << mSize
                     << " bytes was not consumed! (original length: " << sourceLength << ")";
    // A zlib failure stays the result: the input is corrupt, not merely
    // followed by more bytes after the end of its stream.
    if (rc == hx::NoError) rc = hx::sl_DataContentError;
  }
  *this = inflated;
  return rc;
}

}  // namespace hx::mem
