#pragma once
// hx::PngChunk: one chunk of a PNG stream (length, type, data, CRC-32 over
// type and data, all numbers big-endian, as the PNG standard lays them out).
// The bitmap's PNG files and the PNG tiles of the screen codec's web format
// are built from chunks. A chunk of a type this program does not interpret
// stays a plain PngChunk and is written back with its type and data (its CRC
// computed anew).
//
// Reading a chunk never reads past the buffer: a buffer that ends inside
// the chunk (or before its 8 header bytes) gives m_error hx_WrongFormat and
// the chunk takes what is left; a CRC that does not match gives
// dl_ContentMismatch. Chunks are reference counted and shared through
// PngChunkPtr; a chunk belongs to one thread at a time.
#include "ErrorID.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace hx {

// PNG colour types. Samples per pixel: greyscale 1, true colour 3, indexed
// 1, greyscale with alpha 2, true colour with alpha 4; any other value 0.
enum PNG_COLORTYPE : std::uint8_t {
  PNG_GREYSCALE = 0,
  PNG_TRUECOLOR = 2,
  PNG_INDEXED = 3,
  PNG_GREYSCALE_ALPHA = 4,
  PNG_TRUECOLOR_ALPHA = 6,
};
unsigned samplesPerPixel(unsigned colortype);

class PngChunk;
using PngChunkPtr = SmartPtr<PngChunk>;

class PngChunk : public smart_ptr::Obj {
public:
  // A chunk without type (four zero bytes) and data.
  PngChunk();
  // A chunk of the type (four characters) without data.
  explicit PngChunk(const char* type);
  ~PngChunk() override;

  // Appends length, type, the data (shared, not copied) and the CRC.
  virtual void serialize(mem::MemoryAtomList& out) const;
  // Takes one chunk from the front of the buffer (see above).
  virtual void deserialize(mem::MemoryAtomList& in);
  // "chunk: <type>, len: <data length>, crc: 0x<crc in hex>".
  virtual void print(std::ostream& os) const;
  // Equal types and equal m_crc.
  virtual bool equals(const PngChunk& other) const;

  bool isType(const char* type) const;
  std::string type() const { return std::string(m_type, 4); }

  char m_type[4];
  mem::MemoryAtomList m_data;
  // The CRC read with the chunk; 0 for a chunk made for writing.
  std::uint32_t m_crc = 0;
  ErrorID m_error = NoError;

protected:
  // Writes a chunk of this type with the given data.
  void writeChunk(mem::MemoryAtomList& out, const mem::MemoryAtomList& data) const;
  // Takes over type, data (shared), CRC and error of a chunk that was read.
  void copyFrom(const PngChunk& chunk);
};

std::ostream& operator<<(std::ostream& os, const PngChunk& chunk);

}  // namespace hx
