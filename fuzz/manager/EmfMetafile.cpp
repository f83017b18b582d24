// Metafile pictures from peers and files: reading must never take more than
// the buffer holds, a picture read must write back to the same bytes, and
// a file must load whole.
#include "graphic/Emf.h"
#include "mem/MemoryAtomList.h"

#include "BitmapFileFuzzing.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > 1 << 20) return 0;
  hx::mem::MemoryAtomList in(data, static_cast<unsigned>(size));
  hx::Emf e;
  const hx::ErrorID rc = e.deserialize(in);
  if (rc == hx::NoError) {
    const std::size_t used = size - in.size();
    if (used != 4 + std::size_t(e.length())) std::abort();
    hx::mem::MemoryAtomList out;
    e.serialize(out);
    std::string written;
    out.peek(written);
    if (written.size() != used || std::memcmp(written.data(), data, used) != 0) std::abort();
  } else if (in.size() != 0 || e.length() != 0 || e.bytes() != nullptr) {
    std::abort();
  }

  static const std::string path = bitmapfuzz::inputPath(".emf");
  bitmapfuzz::writeInput(path, data, size);
  hx::Emf loaded(path);
  if (loaded.length() != size || (size && std::memcmp(loaded.bytes(), data, size) != 0)) std::abort();
  return 0;
}
