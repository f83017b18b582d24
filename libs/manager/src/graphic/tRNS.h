#pragma once
// hx::tRNS: PNG transparency. For an indexed image up to 256 alpha bytes,
// one per palette entry; for greyscale and true colour images one
// transparent colour, kept here as a pixel value (its red byte for
// greyscale). A data length above 256 gives m_error hx_WrongFormat.
//
// The colour type of its image decides the data written: greyscale 0 and
// the red byte, true colour 0, red, 0, green, 0, blue, indexed the alpha
// bytes, any other none. When read, the 8-bit transparent colour is taken
// from the same places, so a chunk that is read and written back keeps its
// bytes; a tRNS read before any IHDR counts as indexed.
#include "graphic/PngChunk.h"
#include "graphic/RGBQUAD.h"

namespace hx {

class tRNS : public PngChunk {
public:
  tRNS();
  tRNS(PNG_COLORTYPE colortype, const PngChunk& chunk);

  void serialize(mem::MemoryAtomList& out) const override;
  // Reads a chunk and takes its fields for the colour type it has.
  void deserialize(mem::MemoryAtomList& in) override;

  unsigned char alpha[256] = {};
  std::uint32_t count = 0;
  RGBQUAD transparent;
  std::uint8_t colortype = PNG_INDEXED;

private:
  void takeFields();
};

}  // namespace hx
