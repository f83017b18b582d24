#pragma once
// hx::PngSignature: the 8 bytes that open a PNG stream. Writing always
// writes cSignature; reading keeps the 8 bytes it found without comparing
// them. Not shared between threads.
#include <cstdint>

namespace hx {

namespace mem {
class MemoryAtomList;
}

class PngSignature {
public:
  static constexpr unsigned char cSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

  virtual ~PngSignature() = default;
  virtual void serialize(mem::MemoryAtomList& out) const;
  // Takes up to 8 bytes from the front (missing ones read as 0).
  virtual void deserialize(mem::MemoryAtomList& in);

  unsigned char bytes[8] = {};
};

}  // namespace hx
