#pragma once
// hx::CompressState: one zlib stream, deflating or inflating, with the peers
// that share the history of a deflate stream and the statistics of what went
// through it.
//
// One-shot callers take their thread's state from CompressStateSingleton and
// reopen the stream before each payload. A broadcaster keeps one deflate
// stream running across many blocks and sends each block, deflated once, to
// every peer whose decoder holds the whole history: per block it asks
// hasSufficientState for the receivers (reopening the stream when that is
// false), reads the stream position, calls updateConnectedClients with the
// receivers and deflates. A stream whose position is 0 is fresh.
//
// The stream position is the stream record's total_out while deflating and
// its total_in while inflating. Fields are public: the compressor cache
// reads the mode, the resets and the timing directly.
//
// Not locked: a state belongs to one thread at a time, the one that made it.
// Deflating while an inflate stream (or no stream) is open, and the reverse,
// fail with dl_CompressionError without touching zlib.
#include "ErrorID.h"
#include "graphic/StatBitArray.h"
#include "time/StopWatchCounter.h"

#include <cstdint>
#include <ctime>
#include <iosfwd>

typedef struct z_stream_s z_stream;

namespace hx {

class BitArray;

namespace mem {
class MemoryAtomList;
}

class CompressState {
public:
  enum StreamMode : std::uint32_t {
    NoStream = 0,
    Deflating = 1,
    Inflating = 2,
  };

  // Every counter, level and time 0, no stream open, no peers.
  CompressState();
  CompressState(const CompressState&) = delete;
  CompressState& operator=(const CompressState&) = delete;
  // Closes an open stream (counted as a reset).
  virtual ~CompressState();

  // Opens a deflate stream at the level (window bits 14, memory level 7).
  // A deflate stream that has produced nothing yet is kept as it is and the
  // level is ignored. Returns zlib's code; a failure is logged and leaves no
  // stream open.
  int initializeCompressionStates(unsigned level);
  // Closes any open stream and opens an inflate stream; zlib's code as above.
  int initializeDecompressionStates(unsigned windowBits);
  // Closes the open stream (one reset of its direction) and forgets all peers.
  void releaseCompressionStates();

  // Replaces the bytes by their deflated form, ended by a sync flush, so the
  // output inflates completely at once.
  ErrorID deflate(mem::MemoryAtomList& inOut);
  // Append the deflated input to out without flushing: part of the output may
  // stay inside zlib until flush.
  ErrorID deflate(mem::MemoryAtomList& out, const mem::MemoryAtomList& in);
  ErrorID deflate(mem::MemoryAtomList& out, const void* block, unsigned length);
  // Replaces the bytes by their inflated form; expectedLength (0xFFFFFFFF for
  // none) only serves the buffer's error line. dl_CompressionError for
  // corrupt input, sl_DataContentError for input left over.
  ErrorID inflate(mem::MemoryAtomList& inOut, unsigned expectedLength);
  // Flushes the deflate stream into out with a zlib flush mode; a full flush
  // (3) or finish (4) then reopens the stream at the configured level
  // (history and peers dropped), even when no stream was open.
  ErrorID flush(mem::MemoryAtomList& out, int flushMode);
  // Switch an open deflate stream to stored blocks (level 0) and back to the
  // configured level, sync-flushing into out first. Nothing happens when no
  // deflate stream is open or the level is already the wanted one.
  ErrorID disableCompression(mem::MemoryAtomList& out);
  ErrorID enableCompression(mem::MemoryAtomList& out);

  // Peer sets: bit number = peer number. A receiver array wider or taller
  // than the connected set first grows both sets to cover it.
  // Whether every receiver can decode the next block: false without a
  // stream, true for a fresh stream, else whether all are connected.
  bool hasSufficientState(const BitArray& receivers);
  // The next block goes to the receivers: on a stream with history, peers
  // that do not get it lose the history; on a fresh one the receivers
  // become the connected set.
  void updateConnectedClients(const BitArray& receivers);
  void removeClients(const BitArray& peers);

  StatBitArray connectedPeers;
  StatBitArray scratchPeers;
  std::int32_t compressorBlocks = 0;
  std::int32_t compressorBytesIn = 0;
  std::int32_t compressorBytesOut = 0;
  std::int32_t decompressorBlocks = 0;
  std::int32_t decompressorBytesIn = 0;
  std::int32_t decompressorBytesOut = 0;
  StreamMode mode = NoStream;
  // Allocated once and reinitialised in place at every opening.
  z_stream* stream;
  std::uint32_t configuredLevel = 0;
  std::uint32_t currentLevel = 0;
  std::int32_t compressorResets = 0;
  std::int32_t decompressorResets = 0;
  std::time_t lastOpened = 0;
  time::StopWatchCounter compressionTiming;
  time::StopWatchCounter decompressionTiming;

private:
  bool isFresh() const;
  // Takes the result of a zlib initialisation: the mode and time on
  // success, else the error line.
  int opened(int rc, StreamMode opening, const char* call);
  // Grows both peer sets to cover the peers' array.
  void growPeers(const BitArray& peers);
  // The peers as an array at least as large as the connected set, so row
  // operations cover every connected peer.
  BitArray coveringConnected(const BitArray& peers) const;
  // Sync-flushes, then sets the level (stored blocks for 0).
  ErrorID switchLevel(mem::MemoryAtomList& out, std::uint32_t level);
  ErrorID requireDeflating() const;
};

// "in: <blocks> blocks with <bytes> bytes, out: <bytes> bytes, <resets>
// resets; decompressor: ..." with the same four figures and a final ";".
std::ostream& operator<<(std::ostream& os, const CompressState& state);

}  // namespace hx
