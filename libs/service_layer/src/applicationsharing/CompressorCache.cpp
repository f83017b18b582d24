#include "applicationsharing/CompressorCache.h"

#include "graphic/BitArray.h"
#include "log/FullLog.h"
#include "log/LogManipulators.h"

#include <ostream>

namespace service {

void CompressorCache::releaseCompressionStates()
{
  for (hx::CompressState& state : mCompressors) state.releaseCompressionStates();
  for (hx::CompressState& state : mDecompressors) state.releaseCompressionStates();
}

void CompressorCache::removeClients(const hx::BitArray& peers)
{
  for (hx::CompressState& state : mCompressors) state.removeClients(peers);
  for (hx::CompressState& state : mDecompressors) state.removeClients(peers);
}

unsigned CompressorCache::GetNumberCompressorReset() const
{
  unsigned resets = 0;
  for (const hx::CompressState& state : mCompressors) {
    if (state.mode == hx::CompressState::Deflating) resets += static_cast<unsigned>(state.compressorResets);
  }
  return resets;
}

unsigned CompressorCache::GetNumberDecompressorReset() const
{
  // Inflating happens in the decompressors only; the compressors' inflate
  // counts are always 0.
  unsigned resets = 0;
  for (const hx::CompressState& state : mDecompressors) {
    if (state.mode == hx::CompressState::Inflating) resets += static_cast<unsigned>(state.decompressorResets);
  }
  return resets;
}

std::uint64_t CompressorCache::GetTimeCompressingQs() const
{
  std::uint64_t total = 0;
  for (const hx::CompressState& state : mCompressors) total += state.compressionTiming.total;
  return total;
}

std::uint64_t CompressorCache::GetTimeDecompressingQs() const
{
  std::uint64_t total = 0;
  for (const hx::CompressState& state : mDecompressors) total += state.decompressionTiming.total;
  return total;
}

std::ostream& operator<<(std::ostream& os, const CompressorCache& cache)
{
  os << " reset compressor: " << cache.GetNumberCompressorReset()
     << ", reset decompressor: " << cache.GetNumberDecompressorReset() << '\n';
  hx::FullLog::incTab(1);
  for (int id = 0; id < CompressorCache::cCompressorIds; ++id) {
    os << hx::tab << "compressor (" << id << ") " << cache.mCompressors[static_cast<std::size_t>(id)] << '\n';
  }
  hx::FullLog::incTab(-1);
  return os;
}

}  // namespace service
