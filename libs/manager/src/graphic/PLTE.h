#pragma once
// hx::PLTE: the PNG palette, up to 256 entries of red, green and blue. A
// data length that is not a multiple of 3, or above 768, gives m_error
// hx_WrongFormat and no entries.
#include "graphic/PngChunk.h"

namespace hx {

class PLTE : public PngChunk {
public:
  static constexpr unsigned kMaxEntries = 256;

  PLTE();
  explicit PLTE(const PngChunk& chunk);

  // The data become the 3 x count entry bytes.
  void serialize(mem::MemoryAtomList& out) const override;
  void deserialize(mem::MemoryAtomList& in) override;

  // Entry i as a pixel value (alpha 0); entries beyond count are black.
  std::uint32_t colour(unsigned i) const
  {
    const unsigned char* e = entries + 3 * (i & 0xFF);
    return (std::uint32_t(e[0]) << 16) | (std::uint32_t(e[1]) << 8) | e[2];
  }

  unsigned char entries[3 * kMaxEntries] = {};
  std::uint32_t count = 0;

private:
  void takeEntries();
};

}  // namespace hx
