#include "presentation/JsonBinary.h"

#include "ErrorID.h"
#include "deflate/CompressState.h"
#include "deflate/CompressStateSingleton.h"
#include "mem/MemoryAtomList.h"
#include "presentation/JsonError.h"

#include <zlib.h>

namespace sl {
namespace {

constexpr unsigned kCompressionLevel = 1;
constexpr unsigned kWindowBits = 14;

// Whether the inflate stream has seen the end of its zlib stream: zlib
// answers a call without input with Z_STREAM_END only then.
bool streamEnded(z_stream* zs)
{
  unsigned char none = 0;
  zs->next_in = &none;
  zs->avail_in = 0;
  unsigned char out = 0;
  zs->next_out = &out;
  zs->avail_out = 1;
  return ::inflate(zs, Z_NO_FLUSH) == Z_STREAM_END;
}

}  // namespace

std::string JsonBinary::encode(const hx::mem::MemoryAtomList& block)
{
  // A view: deflating replaces the view's slices, not the block's bytes.
  hx::mem::MemoryAtomList packed(block);
  hx::CompressState* state = hx::CompressStateSingleton::get();
  if (state->initializeCompressionStates(kCompressionLevel) != Z_OK) throw JsonError("could not start deflating a binary value");
  if (packed.compress(state->stream, Z_FINISH) != hx::NoError) throw JsonError("could not deflate a binary value");
  hx::mem::MemoryAtomList text;
  hx::mem::MemoryAtomList::base64(text, packed);
  std::string result;
  text.peek(result);
  return result;
}

hx::mem::MemoryAtomList JsonBinary::decode(const std::string& text, std::uint32_t maxInflated)
{
  if (text.size() > hx::mem::MemoryAtomList::kMaxSize) throw JsonDecodeError("binary value text is too long");
  const hx::mem::MemoryAtomList encoded(text.data(), static_cast<unsigned>(text.size()));
  hx::mem::MemoryAtomList block;
  hx::mem::MemoryAtomList::unbase64(block, encoded);
  // The writer's form of the empty block.
  if (block.empty()) return block;
  const std::uint32_t packedSize = block.size();
  hx::CompressState* state = hx::CompressStateSingleton::get();
  if (state->initializeDecompressionStates(kWindowBits) != Z_OK) throw JsonError("could not start inflating a binary value");
  const hx::ErrorID rc = block.decompress(state->stream, static_cast<int>(packedSize), maxInflated);
  // Input left after the end of a complete stream is logged by decompress
  // and does not spoil the block.
  if (rc != hx::NoError && rc != hx::sl_DataContentError)
    throw JsonDecodeError("binary value is no valid deflate stream or inflates past the allowed size");
  if (!streamEnded(state->stream)) throw JsonDecodeError("binary value holds an incomplete deflate stream");
  return block;
}

}  // namespace sl
