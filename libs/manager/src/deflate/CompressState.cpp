#include "deflate/CompressState.h"

#include "graphic/BitArray.h"
#include "log/FullLog.h"
#include "mem/MemoryAtomList.h"
#include "time/Clock.h"
#include "time/StopWatch.h"

#include <algorithm>
#include <ostream>
#include <zlib.h>

namespace hx {
namespace {

constexpr int kWindowBits = 14;
constexpr int kMemoryLevel = 7;

// The counters are signed 32-bit figures that wrap like the original ones
// instead of overflowing.
void add(std::int32_t& counter, std::uint64_t n)
{
  counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + static_cast<std::uint32_t>(n));
}

}  // namespace

CompressState::CompressState() : stream(new z_stream{})
{
  // A stop-watch started at the clock's very first reading (0) counts as not
  // running; starting the clock here keeps the first timed call counted.
  time::time_qs();
}

CompressState::~CompressState()
{
  releaseCompressionStates();
  delete stream;
}

bool CompressState::isFresh() const
{
  return (mode == Deflating && stream->total_out == 0) || (mode == Inflating && stream->total_in == 0);
}

int CompressState::initializeCompressionStates(unsigned level)
{
  // Reopening before every payload costs nothing while nothing was deflated.
  if (mode == Deflating && stream->total_out == 0) return Z_OK;
  releaseCompressionStates();
  stream->zalloc = Z_NULL;
  stream->zfree = Z_NULL;
  stream->opaque = Z_NULL;
  configuredLevel = level;
  currentLevel = level;
  return opened(
      deflateInit2(stream, static_cast<int>(level), Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY),
      Deflating, "deflateInit2");
}

int CompressState::initializeDecompressionStates(unsigned windowBits)
{
  releaseCompressionStates();
  stream->zalloc = Z_NULL;
  stream->zfree = Z_NULL;
  stream->opaque = Z_NULL;
  stream->next_in = Z_NULL;
  stream->avail_in = 0;
  return opened(inflateInit2(stream, static_cast<int>(windowBits)), Inflating, "inflateInit2");
}

int CompressState::opened(int rc, StreamMode opening, const char* call)
{
  if (rc != Z_OK) {
    HX_LOG(LogError) << call << " returned error: " << rc << (stream->msg ? stream->msg : "") << ", close the stack!";
    return rc;
  }
  mode = opening;
  lastOpened = std::time(nullptr);
  return Z_OK;
}

void CompressState::releaseCompressionStates()
{
  if (mode == Inflating) {
    inflateEnd(stream);
    ++decompressorResets;
  } else if (mode == Deflating) {
    deflateEnd(stream);
    ++compressorResets;
  }
  mode = NoStream;
  stream->total_in = 0;
  stream->total_out = 0;
  connectedPeers.Reset();
  scratchPeers.Reset();
}

ErrorID CompressState::requireDeflating() const
{
  if (mode == Deflating) return NoError;
  HX_LOG(LogError) << "problems while packaging... (no deflate stream open)";
  return dl_CompressionError;
}

ErrorID CompressState::deflate(mem::MemoryAtomList& inOut)
{
  ++compressorBlocks;
  add(compressorBytesIn, inOut.size());
  ErrorID rc = requireDeflating();
  if (rc == NoError) {
    time::StopWatch watch(compressionTiming, true);
    rc = inOut.compress(stream, Z_SYNC_FLUSH);
  }
  add(compressorBytesOut, inOut.size());
  return rc;
}

ErrorID CompressState::deflate(mem::MemoryAtomList& out, const mem::MemoryAtomList& in)
{
  ++compressorBlocks;
  add(compressorBytesIn, in.size());
  const std::uint32_t before = out.size();
  ErrorID rc = requireDeflating();
  if (rc == NoError) {
    time::StopWatch watch(compressionTiming, true);
    rc = out.compress(stream, in, false, Z_NO_FLUSH);
  }
  add(compressorBytesOut, out.size() - before);
  return rc;
}

ErrorID CompressState::deflate(mem::MemoryAtomList& out, const void* block, unsigned length)
{
  ++compressorBlocks;
  add(compressorBytesIn, length);
  const std::uint32_t before = out.size();
  ErrorID rc = requireDeflating();
  if (rc == NoError) {
    time::StopWatch watch(compressionTiming, true);
    rc = out.compress(stream, block, length, false, Z_NO_FLUSH);
  }
  add(compressorBytesOut, out.size() - before);
  return rc;
}

ErrorID CompressState::inflate(mem::MemoryAtomList& inOut, unsigned expectedLength)
{
  ++decompressorBlocks;
  add(decompressorBytesIn, inOut.size());
  ErrorID rc = dl_CompressionError;
  if (mode == Inflating) {
    time::StopWatch watch(decompressionTiming, true);
    rc = inOut.decompress(stream, static_cast<int>(expectedLength));
  } else {
    HX_LOG(LogError) << "an error while decompressing... due to: 'no inflate stream open'";
  }
  add(decompressorBytesOut, inOut.size());
  return rc;
}

ErrorID CompressState::flush(mem::MemoryAtomList& out, int flushMode)
{
  const std::uint32_t before = out.size();
  const ErrorID rc = requireDeflating() == NoError ? out.compress(stream, nullptr, 0, true, flushMode)
                                                    : dl_CompressionError;
  add(compressorBytesOut, out.size() - before);
  if (flushMode == Z_FULL_FLUSH || flushMode == Z_FINISH) initializeCompressionStates(configuredLevel);
  return rc;
}

ErrorID CompressState::switchLevel(mem::MemoryAtomList& out, std::uint32_t level)
{
  const std::uint32_t before = out.size();
  ErrorID rc = out.compress(stream, nullptr, 0, true, Z_SYNC_FLUSH);
  if (rc == NoError) {
    // After the sync flush zlib has nothing left to emit; the room only
    // satisfies deflateParams, which insists on an output buffer.
    unsigned char room[64];
    stream->next_out = room;
    stream->avail_out = sizeof room;
    const int zrc = deflateParams(stream, static_cast<int>(level), Z_DEFAULT_STRATEGY);
    out.push_back(room, static_cast<unsigned>(sizeof room - stream->avail_out));
    stream->next_out = Z_NULL;
    stream->avail_out = 0;
    if (zrc == Z_OK) {
      currentLevel = level;
    } else {
      HX_LOG(LogError) << "problems while packaging... (deflateParams returned " << zrc << ")";
      rc = dl_CompressionError;
    }
  }
  add(compressorBytesOut, out.size() - before);
  return rc;
}

ErrorID CompressState::disableCompression(mem::MemoryAtomList& out)
{
  if (mode != Deflating || currentLevel == 0) return NoError;
  return switchLevel(out, 0);
}

ErrorID CompressState::enableCompression(mem::MemoryAtomList& out)
{
  if (mode != Deflating || currentLevel == configuredLevel) return NoError;
  return switchLevel(out, configuredLevel);
}

namespace {
Point covering(const Point& a, const Point& b) { return Point(std::max(a.x, b.x), std::max(a.y, b.y)); }
}  // namespace

void CompressState::growPeers(const BitArray& peers)
{
  // Growing never drops a row or column the connected set already has.
  const Point size = covering(peers.size(), connectedPeers.size());
  if (size == connectedPeers.size()) return;
  connectedPeers.Resize(size);
  scratchPeers.Resize(size);
}

BitArray CompressState::coveringConnected(const BitArray& peers) const
{
  BitArray wide(peers);
  const Point size = covering(peers.size(), connectedPeers.size());
  if (!(size == peers.size())) wide.Resize(size);
  return wide;
}

bool CompressState::hasSufficientState(const BitArray& receivers)
{
  growPeers(receivers);
  if (mode == NoStream) return false;
  if (isFresh()) return true;
  scratchPeers = connectedPeers;
  scratchPeers.AssignUnion(0, receivers, 0, connectedPeers.height());
  return scratchPeers.sumSetPositions() == connectedPeers.sumSetPositions();
}

void CompressState::updateConnectedClients(const BitArray& receivers)
{
  growPeers(receivers);
  if (mode != NoStream && !isFresh()) {
    // A narrower receiver array must still clear the connected peers beyond
    // its width: they do not get this block either.
    connectedPeers.AssignIntersect(0, coveringConnected(receivers), 0, connectedPeers.height());
  } else {
    connectedPeers = receivers;
  }
}

void CompressState::removeClients(const BitArray& peers)
{
  growPeers(peers);
  connectedPeers.AssignSubtract(0, peers, 0, connectedPeers.height());
}

std::ostream& operator<<(std::ostream& os, const CompressState& s)
{
  return os << "in: " << s.compressorBlocks << " blocks with " << s.compressorBytesIn
            << " bytes, out: " << s.compressorBytesOut << " bytes, " << s.compressorResets
            << " resets; decompressor: " << s.decompressorBlocks << " blocks with " << s.decompressorBytesIn
            << " bytes, out: " << s.decompressorBytesOut << " bytes, " << s.decompressorResets << " resets;";
}

}  // namespace hx
