#pragma once
// hx::IDAT: the image data of a PNG stream. What this program writes holds
// exactly one IDAT chunk: the raw rows deflated as one zlib stream (level 4,
// window bits 14, memory level 7, the last block finished). Reading merges
// all IDAT chunks of a stream into the first (see PngBitmap) and inflates
// them, at most to the size the image header announces and never beyond
// kMaxImageBytes.
//
// Rows decode only when unfiltered (filter type 0 on every row), not
// interlaced, of bit depth 8, and of colour type 2 (true colour) or 3
// (indexed, with a palette); pixels come out with alpha 0. Not shared
// between threads.
#include "deflate/CompressState.h"
#include "graphic/IHDR.h"
#include "graphic/PLTE.h"

#include <vector>

namespace hx {

class IDAT : public PngChunk {
public:
  // The most bytes an image's data inflates to: the rows of the largest
  // bitmap in true colour fit.
  static constexpr std::uint32_t kMaxImageBytes = std::uint32_t(1) << 29;

  // Empty, uncompressed image data, no header: fill image() and write.
  IDAT();
  // Takes type, CRC and error of a chunk that was read and moves its data in
  // as compressed image data.
  IDAT(PngChunk& chunk, const SmartPtr<IHDR>& header);
  ~IDAT() override;

  // Deflates the image data when they are not compressed yet, then writes
  // one chunk with them.
  void serialize(mem::MemoryAtomList& out) const override;
  // Reads one chunk; its data become the compressed image data.
  void deserialize(mem::MemoryAtomList& in) override;
  // Another IDAT whose inflated data are the same bytes.
  bool equals(const PngChunk& other) const override;

  // The image data: raw rows before writing and after reading, deflated in
  // between.
  mem::MemoryAtomList& image() { return m_image; }
  const mem::MemoryAtomList& image() const { return m_image; }
  bool isCompressed() const { return m_compressed; }
  // Appends the compressed data of a further IDAT chunk of the same stream.
  void appendCompressed(mem::MemoryAtomList& data) { m_image.push_back(data); }
  // Inflates compressed image data in place (window bits 15). A stream that
  // is not zlib data gives dl_CompressionError; data beyond the announced
  // size are dropped.
  ErrorID decompress() const;

  // The bytes of one row including its filter byte: (width x depth x samples
  // + 15) / 8 in unsigned 32-bit arithmetic.
  static std::uint32_t getScanLineSize(unsigned width, PNG_COLORTYPE colortype, unsigned depth);
  // The row buffer, made on first use and sized to size bytes.
  unsigned char* getScanLineBuffer(unsigned size);
  // Reads one row at the iterator (which moves on by the row's size) and
  // decodes header->width pixels. A row the data do not hold in full gives
  // hx_WrongFormat; filters, interlacing, depths and colour types that are
  // not read give hx_NotSupportedFormat; an indexed image without palette
  // hx_WrongFormat.
  ErrorID readScanline(unsigned int* pixels, mem::MemoryAtomList::iterator& at, const IHDR* header,
                       const PLTE* palette);
  // Decodes a row in memory: its filter byte, then count pixels.
  static ErrorID copyScanline(unsigned int* pixels, const unsigned char* row, unsigned count, PNG_COLORTYPE colortype,
                              unsigned depth, const PLTE* palette);

  SmartPtr<IHDR> m_header;

private:
  void compress() const;

  mutable mem::MemoryAtomList m_image;
  mutable bool m_compressed = false;
  mutable CompressState m_deflate;
  mutable CompressState m_inflate;
  std::vector<unsigned char> m_scanline;
};

}  // namespace hx
