#include "graphic/IDAT.h"

#include "log/FullLog.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace hx {
namespace {

// The row size in 64 bits, for bounds that must not wrap.
std::uint64_t rowBytes(std::uint64_t width, unsigned colortype, unsigned depth)
{
  return (width * depth * samplesPerPixel(colortype) + 15) / 8;
}

}  // namespace

IDAT::IDAT() : PngChunk("IDAT") {}

IDAT::IDAT(PngChunk& chunk, const SmartPtr<IHDR>& header) : PngChunk("IDAT"), m_header(header)
{
  std::memcpy(m_type, chunk.m_type, sizeof m_type);
  m_crc = chunk.m_crc;
  m_error = chunk.m_error;
  m_image = std::move(chunk.m_data);
  chunk.m_data = mem::MemoryAtomList();
  m_compressed = true;
}

IDAT::~IDAT() = default;

void IDAT::compress() const
{
  // Level 4, window bits 14, memory level 7; one complete zlib stream.
  if (m_deflate.initializeCompressionStates(4) != Z_OK) return;
  mem::MemoryAtomList packed;
  const ErrorID rc = packed.compress(m_deflate.stream, m_image, true, Z_FINISH);
  m_deflate.releaseCompressionStates();
  if (rc != NoError) return;
  m_image = std::move(packed);
  m_compressed = true;
}

ErrorID IDAT::decompress() const
{
  if (!m_compressed) return NoError;
  std::uint64_t limit = kMaxImageBytes;
  if (m_header) limit = std::min<std::uint64_t>(limit, rowBytes(m_header->width, m_header->colortype, m_header->depth) *
                                                            std::uint64_t(m_header->height));
  if (m_inflate.initializeDecompressionStates(15) != Z_OK) return dl_CompressionError;
  const std::uint32_t sourceLength = m_image.size();
  ErrorID rc = m_image.decompress(m_inflate.stream, int(std::min<std::uint32_t>(sourceLength, 0x7FFFFFFF)),
                                  std::uint32_t(limit));
  // zlib names what it found wrong in the data; input left over is otherwise
  // only bytes after the stream's end.
  const bool corrupt = m_inflate.stream->msg != nullptr;
  m_inflate.releaseCompressionStates();
  if (corrupt) return dl_CompressionError;
  m_compressed = false;
  // Bytes after the end of the zlib stream, or image data beyond what the
  // header announces, do not spoil the rows that are there.
  if (rc == sl_DataContentError || (rc == dl_CompressionError && m_image.size() == limit && m_header)) rc = NoError;
  return rc;
}

void IDAT::serialize(mem::MemoryAtomList& out) const
{
  if (!m_compressed) compress();
  writeChunk(out, m_image);
}

void IDAT::deserialize(mem::MemoryAtomList& in)
{
  PngChunk::deserialize(in);
  m_image = std::move(m_data);
  m_data = mem::MemoryAtomList();
  m_compressed = true;
}

bool IDAT::equals(const PngChunk& other) const
{
  const auto* idat = dynamic_cast<const IDAT*>(&other);
  if (!idat) return false;
  decompress();
  idat->decompress();
  return m_image.size() == idat->m_image.size() && mem::MemoryAtomList::compare(m_image, idat->m_image) == 0;
}

std::uint32_t IDAT::getScanLineSize(unsigned width, PNG_COLORTYPE colortype, unsigned depth)
{
  return (width * depth * samplesPerPixel(colortype) + 15) / 8;
}

unsigned char* IDAT::getScanLineBuffer(unsigned size)
{
  m_scanline.resize(size);
  return m_scanline.data();
}

ErrorID IDAT::readScanline(unsigned int* pixels, mem::MemoryAtomList::iterator& at, const IHDR* header,
                           const PLTE* palette)
{
  if (!header) return hx_WrongFormat;
  const std::uint64_t size = rowBytes(header->width, header->colortype, header->depth);
  // A row larger than all the data cannot be there.
  if (size == 0 || size > m_image.size()) return hx_WrongFormat;
  unsigned char* row = getScanLineBuffer(unsigned(size));
  unsigned copied = 0;
  mem::MemoryAtom* atom = at.atom();
  std::uint32_t offset = at.offset();
  while (atom && copied < size) {
    if (offset < atom->mLength) {
      const unsigned n = std::min<std::uint64_t>(atom->mLength - offset, size - copied);
      std::memcpy(row + copied, atom->mData + offset, n);
      copied += n;
      offset += n;
      continue;
    }
    if (!atom->mNext) break;
    atom = atom->mNext.get();
    offset = 0;
  }
  at = mem::MemoryAtomList::iterator(atom, offset);
  if (copied < size) return hx_WrongFormat;
  if (header->interlace != 0) return hx_NotSupportedFormat;
  return copyScanline(pixels, row, header->width, PNG_COLORTYPE(header->colortype), header->depth, palette);
}

ErrorID IDAT::copyScanline(unsigned int* pixels, const unsigned char* row, unsigned count, PNG_COLORTYPE colortype,
                           unsigned depth, const PLTE* palette)
{
  if (row[0] != 0 || depth != 8) return hx_NotSupportedFormat;
  const unsigned char* p = row + 1;
  if (colortype == PNG_INDEXED) {
    if (!palette) return hx_WrongFormat;
    for (unsigned x = 0; x < count; ++x) pixels[x] = palette->colour(p[x]);
    return NoError;
  }
  if (colortype != PNG_TRUECOLOR) return hx_NotSupportedFormat;
  for (unsigned x = 0; x < count; ++x, p += 3)
    pixels[x] = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
  return NoError;
}

}  // namespace hx
