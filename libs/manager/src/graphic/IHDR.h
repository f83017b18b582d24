#pragma once
// hx::IHDR: the PNG image header: width and height (4 bytes each,
// big-endian), then one byte each of bit depth, colour type, compression
// method, filter method and interlace method. A header shorter than 13
// bytes gives m_error hx_WrongFormat (unless the chunk had an error already)
// and leaves the fields 0.
#include "graphic/PngChunk.h"

namespace hx {

class IHDR : public PngChunk {
public:
  IHDR();
  // Takes type, data, CRC and error of a chunk read from a stream, then the
  // fields from its data.
  explicit IHDR(const PngChunk& chunk);

  // The data become the 13 field bytes.
  void serialize(mem::MemoryAtomList& out) const override;
  void deserialize(mem::MemoryAtomList& in) override;
  // As the base, then ", width: ", ", height: ", ", depth: ", ", colortype: ",
  // ", compM: ", ", filter: " and ", interlace: " with the fields.
  void print(std::ostream& os) const override;

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t depth = 0;
  std::uint8_t colortype = 0;
  std::uint8_t compM = 0;
  std::uint8_t filter = 0;
  std::uint8_t interlace = 0;

private:
  void takeFields();
};

}  // namespace hx
