#pragma once
// service::CompressorCache: the zlib streams of a bitmap window content's
// relay, one deflate stream and one inflate stream per compressor id (0 to
// 7; SharedClientControl::GetCompressorId picks the id of an audience). A
// stream's history must be the same at both ends, so a received delta is
// inflated with the decompressor of the id its sender named, and each
// state knows which peers share its history.
//
// Threads: no lock; the content that has it as its base guards it.
// Indices out of 0 to 7 are the caller's fault; the arrays are not checked.
#include "deflate/CompressState.h"

#include <array>
#include <cstdint>
#include <iosfwd>

namespace hx {
class BitArray;
}

namespace service {

class CompressorCache {
public:
  static constexpr int cCompressorIds = 8;

  CompressorCache() = default;
  CompressorCache(const CompressorCache&) = delete;
  CompressorCache& operator=(const CompressorCache&) = delete;

  // Closes all sixteen streams (each counting one reset of its direction).
  void releaseCompressionStates();
  // The peers no longer share the history of any stream.
  void removeClients(const hx::BitArray& peers);

  // The compressor resets of the compressors that are deflating now.
  unsigned GetNumberCompressorReset() const;
  // The decompressor resets of the decompressors that are inflating now.
  unsigned GetNumberDecompressorReset() const;
  // Microseconds the compressors spent deflating, the decompressors
  // inflating.
  std::uint64_t GetTimeCompressingQs() const;
  std::uint64_t GetTimeDecompressingQs() const;

  // Deflate deltas that are sent, by compressor id.
  std::array<hx::CompressState, cCompressorIds> mCompressors;
  // Inflate deltas that are received, by the sender's compressor id.
  std::array<hx::CompressState, cCompressorIds> mDecompressors;
};

// " reset compressor: <n>, reset decompressor: <n>" and a line end, then one
// line per compressor id, one indentation step deeper: "compressor (<id>) "
// and the state's text.
std::ostream& operator<<(std::ostream& os, const CompressorCache& cache);

}  // namespace service
